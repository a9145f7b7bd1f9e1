/*
 * Turns the four numbers of the program's version into the texts for captions and for the update
 * check.
 */
#include "losmark/app/version.h"

namespace losmark {

QString GetFileVersionString(const FileVersionInfo& version, int mode) {
  QString text = QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
  // Each arg fills the lowest marker left, so release comes before build.
  if (mode != 1) text += QStringLiteral(".%1.%2").arg(version.release).arg(version.build);
  return text;
}

QString ShortVersion() { return GetFileVersionString(kFileVersion, 1); }
QString FullVersion() { return GetFileVersionString(kFileVersion, 0); }

QString BuildCaption() {
  return QStringLiteral("Losmark ") + ShortVersion() + QStringLiteral(" [Build: ") + FullVersion() + u']';
}

}  // namespace losmark
