#include "losmark/app/platform/browser.h"

#include <QProcess>
#include <QStandardPaths>

namespace losmark::platform {

QString XdgOpenBrowser::open(const QString& address) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return {};
  // A leading "-" would be read as an option of xdg-open, not as the address.
  if (!address.startsWith(u'-')) QProcess::startDetached(opener, {address});
  return opener;
}

}  // namespace losmark::platform
