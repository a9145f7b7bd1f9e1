/*
 * Hands the address to the context's browser, or returns an empty path without one.
 */
#include "losmark/app/open_in_browser.h"

#include "losmark/app/app_context.h"
#include "losmark/app/platform/browser.h"

namespace losmark {

QString OpenInBrowser(AppContext& ctx, const QString& address) {
  return ctx.browser ? ctx.browser->open(address) : QString();
}

}  // namespace losmark
