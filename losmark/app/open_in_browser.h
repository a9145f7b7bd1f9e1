#pragma once

#include <QString>

namespace losmark {

struct AppContext;

// Opens an address (web address or local file) in the web browser; returns the
// browser's path, empty when there is none.
QString OpenInBrowser(AppContext& ctx, const QString& address);

}  // namespace losmark
