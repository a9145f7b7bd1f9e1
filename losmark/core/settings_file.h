#pragma once
// The settings file "losmark.ini" next to the program: the settings text with
// every byte XORed with one constant byte, nothing else (no header, no
// checksum). The program folder is passed in, so tests can use their own.

#include <filesystem>
#include <string>
#include <string_view>

#include "losmark/core/settings_ini.h"

namespace losmark {

inline constexpr unsigned char SettingsScrambleByte = 0xA5;
inline constexpr const char* SettingsFileName = "losmark.ini";

std::filesystem::path SettingsFilePath(const std::filesystem::path& programFolder);

// Each byte XORed with SettingsScrambleByte; the two are the same transformation.
std::string ScrambleText(std::string_view text);
std::string UnscrambleText(std::string_view text);

// The whole file; false (and text empty) when it is missing, unreadable or empty.
bool LoadFileToString(const std::filesystem::path& path, std::string& text);

// With create the file is first created (mode 0600) or emptied; then the
// text is written from the file's start. True when something was written.
bool SaveStringToFile(const std::filesystem::path& path, std::string_view text, bool create);

// Creates the file (mode 0600) or empties it; false when that fails.
bool CreateOrEmptyFile(const std::filesystem::path& path);

// Start: the object gets the parse of the unscrambled file; a missing, empty
// or unreadable file leaves it empty.
void LoadSettingsFile(const std::filesystem::path& programFolder, TSettingsIni& ini);

// Exit: the scrambled settings text replaces the file through a temporary
// file in the same folder (mode 0600) renamed over it (over a symbolic
// link's target, beside it); where that folder takes no new file, the file
// is written in place. An empty object leaves no file, or an empty one where
// the folder does not allow removing it. Throws InOutError; a failed rename
// leaves the file as it was.
void SaveSettingsFile(const TSettingsIni& ini, const std::filesystem::path& programFolder);

}  // namespace losmark
