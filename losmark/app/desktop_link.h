#pragma once

#include <QString>

namespace losmark {

// The user's desktop folder (DESKTOP of the XDG user folders, default ~/Desktop).
QString DesktopFolder();

// "Losmark 1.0.desktop" in the desktop folder.
QString DesktopLinkPath(const QString& desktopFolder);

// The desktop entry that starts target: Type=Application, Name, Exec with the path
// quoted as desktop entry files require.
QByteArray DesktopEntryText(const QString& target);

// Writes the entry under a temporary name in the folder and renames it (mode 0755).
// Throws InOutError.
void WriteDesktopLink(const QString& path, const QString& target);

}  // namespace losmark
