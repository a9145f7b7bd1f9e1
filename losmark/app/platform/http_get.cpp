/*
 * Splits URL into host, port and path, sends one GET over a QTcpSocket and streams the body into
 * file_. onReadyRead feeds reply_, which separates head from body, and onDisconnected judges the
 * finished reply. A started transfer ends in finish, which emits DoneFile or Error, unless the
 * object is destroyed first. A non-null socket_ marks a transfer in progress.
 */
#include "losmark/app/platform/http_get.h"

#include <QTcpSocket>

namespace losmark::platform {

THTTPGet::THTTPGet(QObject* parent) : QObject(parent) {}

THTTPGet::~THTTPGet() {
  if (socket_) {
    // Disconnected first, so that abort cannot call back into an object being destroyed.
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
  // "host:8080/a" gives the name "host" and port 8080. "[::1]" ends in "]", so its last colon is
  // not taken for a port separator.
  if (colon > 0 && !host.endsWith(u']')) {
    bool ok = false;
    const uint value = host.mid(colon + 1).toUInt(&ok);
    if (ok && value > 0 && value < 65536) {
      port = quint16(value);
      name = host.left(colon);
    }
  }
  if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);

  reply_ = THttpReplyReader{};
  file_.setFileName(FileName);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    // Reported from the event loop, as every other outcome.
    QMetaObject::invokeMethod(this, &THTTPGet::Error, Qt::QueuedConnection);
    return;
  }

  // With HTTP/1.0 the server closes the connection after the reply, the event that onDisconnected
  // waits for.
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

void THTTPGet::onReadyRead() {
  if (!socket_) return;
  const QByteArray data = socket_->readAll();
  std::string body;
  const auto state = reply_.Take(std::string_view(data.constData(), std::size_t(data.size())), body);
  if (state == THttpReplyReader::TState::Failed) {
    finish(false);
    return;
  }
  if (state == THttpReplyReader::TState::Head) return;  // the head has not ended yet
  if (!body.empty() && file_.write(body.data(), qint64(body.size())) != qint64(body.size())) {
    finish(false);
    return;
  }
  emit Progress(reply_.ContentLength(), reply_.Received());
}

void THTTPGet::onDisconnected() {
  if (!socket_) return;
  // The last bytes may still be unread at the close; reading them may call finish, so socket_ is
  // tested again.
  if (socket_->bytesAvailable() > 0) onReadyRead();
  if (!socket_) return;
  finish(reply_.Complete());
}

void THTTPGet::finish(bool done) {
  QTcpSocket* socket = socket_;
  // Cleared before the signals, so a handler may call GetFile again. Disconnecting before abort
  // keeps finish from being entered twice, and deleteLater is needed because this can run inside a
  // signal of the socket.
  socket_ = nullptr;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  // Buffered data may fail to reach the file only now, which turns a complete reply into Error.
  const bool written = file_.flush();
  file_.close();
  if (done && written) {
    emit DoneFile(FileName, reply_.Received());
  } else {
    emit Error();
  }
}

}  // namespace losmark::platform
