// Files on the floppies A: and B:. A Linux program has no drive letters, so "A:\NAME" and
// "B:\NAME" name files on the image (or device) that DVWIN_FLOPPIES gives for that letter. The
// floppy's FAT is written by mtools, never by our own code. A file is staged in a private folder
// and put onto the floppy whole.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace floppy {

// The same numbers as the engine's result codes.
inline constexpr int Ok = 0;
inline constexpr int FileMissing = 2;
inline constexpr int NoDrive = 3;        // no floppy for that letter
inline constexpr int WriteFailed = 101;  // also a full floppy
inline constexpr int ReadFailed = 100;

// "A:\DIR\NAME" or "b:/name": the letter (upper case) and the path on the floppy ("DIR/NAME").
bool ParseFloppyPath(std::string_view path, char& letter, std::string& name);
bool IsFloppyPath(std::string_view path);

// Creates or replaces the file with `data`.
int PutFile(const std::string& path, std::string_view data);
// Copies a local file onto the floppy, keeping its modification time (CopyFileA, overwriting).
int PutLocalFile(const std::string& localSource, const std::string& path);
int ReadFile(const std::string& path, std::string& data);
bool FileExists(const std::string& path);
int DeleteFile(const std::string& path);
// The DOS attribute bits read-only, hidden, system and archive (01h, 02h, 04h, 20h).
int SetAttributes(const std::string& path, std::uint32_t attributes);
// The label is written upper case: the engine's own label rule, and what DOS tools expect.
int SetVolumeLabel(const std::string& root, const std::string& label);

// A private folder (0700) for staged files, created on first use; removed at exit. Empty when the
// temporary folder cannot hold one.
std::string StagingFolder();

}  // namespace floppy
