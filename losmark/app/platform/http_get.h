#pragma once

#include "losmark/core/http_reply.h"

#include <QFile>
#include <QObject>
#include <QString>

class QTcpSocket;

namespace losmark::platform {

// One HTTP/1.0 download into a file, in the main thread: the start returns at once and
// the outcome arrives as an event. Done only for a reply with status 200 whose body has
// exactly the announced Content-Length and whose server then closed the connection;
// every other end is the error event.
class THTTPGet : public QObject {
  Q_OBJECT
 public:
  explicit THTTPGet(QObject* parent = nullptr);
  ~THTTPGet() override;

  QString URL;       // host[:port] + path; a leading "http://" is ignored
  QString FileName;  // created exclusively, mode 0600
  QString AcceptTypes = QStringLiteral("*/*");
  QString Agent = QStringLiteral("UtilMind HTTPGet");
  bool UseCache = false;

  void GetFile();
  // Stops a running download; reports the error event.
  void Abort();
  bool running() const { return socket_ != nullptr; }

 signals:
  void Progress(qint64 totalSize, qint64 received);
  void DoneFile(const QString& fileName, qint64 fileSize);
  void Error();

 private:
  void onConnected();
  void onReadyRead();
  void onDisconnected();
  void finish(bool done);

  QTcpSocket* socket_ = nullptr;
  QFile file_;
  THttpReplyReader reply_;
};

}  // namespace losmark::platform
