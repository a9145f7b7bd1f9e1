#include "losmark/app/platform/single_instance.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace losmark::platform {

namespace {

// The fallback folder lies in a shared place, so it must be ours and private.
bool isPrivateFolder(const QByteArray& path) {
  struct stat st{};
  if (lstat(path.constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

FileLockSingleInstance::FileLockSingleInstance(const QString& name) : name_(name) {}

FileLockSingleInstance::~FileLockSingleInstance() {
  if (fd_ >= 0) close(fd_);
}

QString FileLockSingleInstance::runtimeFolder() {
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg))) return QString::fromLocal8Bit(xdg);
  const QByteArray fallback = QFile::encodeName(QDir::tempPath()) + "/losmark-" + QByteArray::number(geteuid());
  mkdir(fallback.constData(), 0700);
  if (!isPrivateFolder(fallback)) return {};
  return QFile::decodeName(fallback);
}

bool FileLockSingleInstance::claim() {
  if (fd_ >= 0) return true;
  const QString folder = runtimeFolder();
  // Without a usable folder there is nothing to lock; running beats refusing to start.
  if (folder.isEmpty()) return true;
  const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
  // O_CLOEXEC: a browser started by the program must not inherit the lock.
  const int fd = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

}  // namespace losmark::platform
