/*
 * Produces a shell script that removes the program after it has ended, since the script outlives
 * the process whose id it is given. The path is derived from the program's own, the text is fixed,
 * and the writer stores it as a file its owner can execute.
 */
#include "losmark/app/uninstall_script.h"

#include "losmark/core/errors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace losmark {

QString UninstallScriptPath(const QString& programPath) {
  const QFileInfo info(programPath);
  QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  // "losmark.exe" becomes "losmark.sh". A name without a dot, or with only a leading one such as
  // ".losmark", is kept whole and gets ".sh" appended.
  if (dot > 0) name.truncate(dot);
  return info.path() + u'/' + name + QStringLiteral(".sh");
}

QByteArray UninstallScriptText() {
  return QByteArrayLiteral(
      "#!/bin/sh\n"
      "# Removes the Losmark program file once the program has ended, then this script.\n"
      "# Arguments: the program file, this script, the process id of the program.\n"
      "program=$1\n"
      "script=$2\n"
      "pid=$3\n"
      "tries=0\n"
      "while kill -0 \"$pid\" 2>/dev/null && [ \"$tries\" -lt 30 ]; do\n"
      "  sleep 1\n"
      "  tries=$((tries + 1))\n"
      "done\n"
      "tries=0\n"
      "while [ -e \"$program\" ] && [ \"$tries\" -lt 10 ]; do\n"
      "  rm -f -- \"$program\" || sleep 1\n"
      "  tries=$((tries + 1))\n"
      "done\n"
      "rm -f -- \"$script\"\n");
}

void WriteUninstallScript(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const QByteArray text = UninstallScriptText();
  // An existing file is emptied and reused, but a symbolic link at this path makes the open fail.
  // Mode 0700 applies only to a newly created file.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) throw InOutError(errno);
  qsizetype done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
    // A write may be interrupted or take only part of the text; the loop resumes at done. A result
    // of 0 becomes EIO so that it cannot loop forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may change errno.
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      throw InOutError(code);
    }
    done += n;
  }
  if (::close(fd) != 0) throw InOutError(errno);
}

}  // namespace losmark
