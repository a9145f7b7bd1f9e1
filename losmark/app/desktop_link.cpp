/*
 * Builds the desktop entry that starts the program and puts it on the desktop. WriteDesktopLink
 * takes the finished path, gets the text from DesktopEntryText and turns file errors into
 * InOutError.
 */
#include "losmark/app/desktop_link.h"

#include "losmark/app/version.h"
#include "losmark/core/errors.h"

#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

namespace losmark {

QString DesktopFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

QString DesktopLinkPath(const QString& desktopFolder) {
  return desktopFolder + QStringLiteral("/Losmark ") + ShortVersion() + QStringLiteral(".desktop");
}

QByteArray DesktopEntryText(const QString& target) {
  // Inside the quotes of Exec, " ` $ and \ take a backslash; the value as a whole then
  // doubles every backslash, and % is written %%.
  QString quoted;
  for (const QChar c : target) {
    // For example, a$b becomes a\$b here and a\\$b after the doubling below.
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  QString exec = u'"' + quoted + u'"';
  exec.replace(u'\\', QStringLiteral("\\\\"));
  exec.replace(u'%', QStringLiteral("%%"));
  // Must follow the doubling, or the backslash of \n would itself be doubled.
  exec.replace(u'\n', QStringLiteral("\\n"));
  exec.replace(u'\r', QStringLiteral("\\r"));
  const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Losmark ") + ShortVersion() +
                       QStringLiteral("\nExec=") + exec + u'\n';
  return text.toUtf8();
}

void WriteDesktopLink(const QString& path, const QString& target) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw InOutError(errno ? errno : EIO);
  const QByteArray text = DesktopEntryText(target);
  // Only commit() puts the new file in place; a failure before it leaves an existing link
  // untouched. EIO stands in when errno is 0.
  if (file.write(text) != text.size() || !file.commit()) throw InOutError(errno ? errno : EIO);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther);
}

}  // namespace losmark
