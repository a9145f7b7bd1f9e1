/*
 * Writes and deletes the values that start the program with the session; without a registry
 * service the calls do nothing.
 */
#include "losmark/app/autostart.h"

#include "losmark/app/app_context.h"
#include "losmark/app/platform/registry.h"
#include "losmark/app/version.h"

namespace losmark {

QString AutostartValueName() { return QStringLiteral("Losmark ") + ShortVersion(); }

void WriteRunValue(AppContext& ctx) {
  if (ctx.registry) ctx.registry->writeString(QString::fromUtf16(platform::kRunKey), AutostartValueName(), ctx.programPath);
}

void DeleteRunValue(AppContext& ctx) {
  // The name must match the one WriteRunValue used; a value written under another short version
  // stays.
  if (ctx.registry) ctx.registry->deleteValue(QString::fromUtf16(platform::kRunKey), AutostartValueName());
}

void WriteRunOnceValue(AppContext& ctx) {
  if (ctx.registry) {
    ctx.registry->writeString(QString::fromUtf16(platform::kRunOnceKey), AutostartValueName(), ctx.programPath);
  }
}

}  // namespace losmark
