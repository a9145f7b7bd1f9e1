#include "losmark/app/platform/http_get.h"

#include <QTcpSocket>

namespace losmark::platform {

THTTPGet::THTTPGet(QObject* parent) : QObject(parent) {}

THTTPGet::~THTTPGet() {
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    delete socket_;
  }
}

void THTTPGet::GetFile() {
  if (socket_) return;  // one download at a time
  QString address = URL;
  if (address.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)) address.remove(0, 7);
  const qsizetype slash = address.indexOf(u'/');
  const QString host = slash < 0 ? address : address.left(slash);
  const QString path = slash < 0 ? QStringLiteral("/") : address.mid(slash);
  QString name = host;
  quint16 port = 80;
  const qsizetype colon = host.lastIndexOf(u':');
  if (colon > 0 && !host.endsWith(u']')) {
    bool ok = false;
    const uint value = host.mid(colon + 1).toUInt(&ok);
    if (ok && value > 0 && value < 65536) {
      port = quint16(value);
      name = host.left(colon);
    }
  }
  if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);

  header_.clear();
  headerDone_ = false;
  status_ = 0;
  contentLength_ = -1;
  received_ = 0;
  file_.setFileName(FileName);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    // Reported from the event loop, as every other outcome.
    QMetaObject::invokeMethod(this, &THTTPGet::Error, Qt::QueuedConnection);
    return;
  }

  QByteArray request = "GET " + path.toUtf8() + " HTTP/1.0\r\n";
  request += "Host: " + host.toUtf8() + "\r\n";
  request += "Accept: " + AcceptTypes.toUtf8() + "\r\n";
  request += "User-Agent: " + Agent.toUtf8() + "\r\n";
  if (!UseCache) request += "Pragma: no-cache\r\n";
  request += "\r\n";

  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::connected, this, [this, request] { socket_->write(request); });
  connect(socket_, &QTcpSocket::readyRead, this, &THTTPGet::onReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, &THTTPGet::onDisconnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // the normal end of a reply
    finish(false);
  });
  socket_->connectToHost(name, port);
}

void THTTPGet::Abort() {
  if (socket_) finish(false);
}

bool THTTPGet::parseHeader() {
  qsizetype end = header_.indexOf("\r\n\r\n");
  qsizetype bodyStart = end + 4;
  if (end < 0) {
    end = header_.indexOf("\n\n");
    bodyStart = end + 2;
  }
  if (end < 0) return false;
  const QByteArray body = header_.mid(bodyStart);
  const QList<QByteArray> lines = header_.left(end).split('\n');
  const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
  if (statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/")) status_ = statusLine[1].toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
      bool ok = false;
      const qint64 value = line.mid(colon + 1).trimmed().toLongLong(&ok);
      contentLength_ = ok && value >= 0 ? value : -1;
    }
  }
  headerDone_ = true;
  header_.clear();
  header_ = body;
  return true;
}

void THTTPGet::onReadyRead() {
  if (!socket_) return;
  QByteArray data = socket_->readAll();
  if (!headerDone_) {
    header_ += data;
    if (header_.size() > 65536 && !header_.contains("\n\n") && !header_.contains("\r\n\r\n")) {
      finish(false);
      return;
    }
    if (!parseHeader()) return;
    data = header_;
    header_.clear();
    if (status_ != 200 || contentLength_ < 0) {
      finish(false);
      return;
    }
  }
  if (data.isEmpty()) {
    emit Progress(contentLength_, received_);
    return;
  }
  if (received_ + data.size() > contentLength_ || file_.write(data) != data.size()) {
    finish(false);
    return;
  }
  received_ += data.size();
  emit Progress(contentLength_, received_);
}

void THTTPGet::onDisconnected() {
  if (!socket_) return;
  if (socket_->bytesAvailable() > 0) onReadyRead();
  if (!socket_) return;
  finish(headerDone_ && status_ == 200 && received_ == contentLength_);
}

void THTTPGet::finish(bool done) {
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  const bool written = file_.flush();
  file_.close();
  if (done && written) {
    emit DoneFile(FileName, received_);
  } else {
    emit Error();
  }
}

}  // namespace losmark::platform
