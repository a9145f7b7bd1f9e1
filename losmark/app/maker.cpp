/*
 * Builds web addresses from a host that the environment may override on each call.
 */
#include "losmark/app/maker.h"

namespace losmark {

QString MakerWebHost() {
  const QString host = qEnvironmentVariable("LOSMARK_WEB_HOST");
  return host.isEmpty() ? QString::fromLatin1(kMakerHost) : host;
}

QString MakerAddress(const QString& path) { return QStringLiteral("http://") + MakerWebHost() + path; }

}  // namespace losmark
