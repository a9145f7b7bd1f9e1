#pragma once

#include <QString>

namespace losmark::platform {

// Quotes one program path for the Exec key of a desktop entry: always in double quotes,
// with the characters that the entry format reserves escaped. Empty when the path holds
// a control character, which an Exec line cannot carry.
QString quoteExecArgument(const QString& path);

// File name ("Losmark-1.0.desktop") of the autostart entry for a "Run" value name.
QString autostartFileName(const QString& valueName);

// The whole entry that starts commandPath when the desktop session starts.
QString autostartEntryText(const QString& valueName, const QString& commandPath);

}  // namespace losmark::platform
