#pragma once

#include <QString>

namespace losmark {

// The program's version data (on Windows its version resource).
struct FileVersionInfo {
  int major, minor, release, build;
};
inline constexpr FileVersionInfo kFileVersion{1, 0, 1, 2};
inline constexpr char kProductName[] = "Losmark";
inline constexpr char kFileDescription[] = "Kennwortgenerator mit Kennwortverwaltung";
inline constexpr char kProductVersion[] = "1.0";

// Mode 1: "major.minor"; any other mode adds ".release.build".
QString GetFileVersionString(const FileVersionInfo& version, int mode);

// "1.0" and "1.0.1.2".
QString ShortVersion();
QString FullVersion();

// "Losmark 1.0 [Build: 1.0.1.2]", the caption of the program's dialogs.
QString BuildCaption();

}  // namespace losmark
