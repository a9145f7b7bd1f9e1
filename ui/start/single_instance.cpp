#include "ui/start/single_instance.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

QPointer<QWidget> windowToRaise;

constexpr int kConnectTries = 20;
constexpr int kConnectWaitMs = 100;

// A folder only this user can enter: created 0700 or found so, owned by the user, no link.
bool IsPrivateFolder(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

void SetWindowToRaise(QWidget* window) { windowToRaise = window; }
QWidget* WindowToRaise() { return windowToRaise; }

void RaiseRegisteredWindow() {
  QWidget* window = windowToRaise;
  if (!window || !window->isVisible()) return;
  if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->raise();
  window->activateWindow();
}

QString TSingleInstance::RuntimeFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists()) return QString::fromLocal8Bit(runtime);
  const QByteArray own = QDir::tempPath().toLocal8Bit() + "/dvwin-" + QByteArray::number(::getuid());
  ::mkdir(own.constData(), 0700);
  return IsPrivateFolder(own) ? QString::fromLocal8Bit(own) : QString();
}

QString TSingleInstance::LockPath() {
  const QString folder = RuntimeFolder();
  return folder.isEmpty() ? QString() : folder + "/dvwin.lock";
}

QString TSingleInstance::SocketPath() {
  const QString folder = RuntimeFolder();
  return folder.isEmpty() ? QString() : folder + "/dvwin.socket";
}

TSingleInstance::TSingleInstance() {
  const QString lockPath = LockPath();
  // Without a safe folder there is nothing to coordinate with: the copy runs on its own.
  if (lockPath.isEmpty()) return;
  lockFd_ = ::open(lockPath.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) return;
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    first_ = errno != EWOULDBLOCK;
    ::close(lockFd_);
    lockFd_ = -1;
    return;
  }
  // Holding the lock, a socket left by a copy that died is stale.
  const QString socketPath = SocketPath();
  QLocalServer::removeServer(socketPath);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::OnConnection);
  server_->listen(socketPath);
}

TSingleInstance::~TSingleInstance() {
  if (server_) server_->close();
  if (lockFd_ >= 0) ::close(lockFd_);
}

void TSingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
    RaiseRegisteredWindow();
  }
}

void TSingleInstance::RaiseFirstCopy() const {
  // The first copy may have taken the lock a moment ago and not be listening yet.
  for (int i = 0; i < kConnectTries; ++i) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(kConnectWaitMs)) {
      socket.write("raise\n");
      socket.waitForBytesWritten(kConnectWaitMs);
      socket.disconnectFromServer();
      return;
    }
    QThread::msleep(kConnectWaitMs);
  }
}
