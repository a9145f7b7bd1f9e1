#include "losmark/app/platform/autostart_entry.h"

namespace losmark::platform {

QString quoteExecArgument(const QString& path) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : path) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return {};
    // Inside quotes these four need a backslash; then the whole value is a desktop-entry
    // string, where a backslash itself is written twice.
    if (c == u'"' || c == u'`' || c == u'$') {
      quoted += QStringLiteral("\\\\");
    } else if (c == u'\\') {
      quoted += QStringLiteral("\\\\\\");
    } else if (c == u'%') {
      quoted += u'%';  // field codes: a literal percent sign is "%%"
    }
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

QString autostartFileName(const QString& valueName) {
  QString name;
  for (const QChar c : valueName) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                       c == u'.' || c == u'_' || c == u'-';
    name += plain ? c : QChar(u'-');
  }
  if (name.isEmpty()) name = QStringLiteral("losmark");
  return name + QStringLiteral(".desktop");
}

QString autostartEntryText(const QString& valueName, const QString& commandPath) {
  const QString exec = quoteExecArgument(commandPath);
  if (exec.isEmpty()) return {};
  QString safeName = valueName;
  safeName.replace(u'\n', u' ').replace(u'\r', u' ');
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=%1\n"
                        "Exec=%2\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n")
      .arg(safeName, exec);
}

}  // namespace losmark::platform
