// Files of a library the program writes and loads: a private folder of the user inside the
// temporary folder, files created exclusively and held with a lock while loaded.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace win {

// "$TMPDIR" (else the system's temporary folder) + "/dvwin-" + uid, with a trailing '/'. Created
// with mode 0700 when missing; empty when it is a link, not the user's, open to others, no folder
// or cannot be made. Then `refusal`, when given, names the folder and the reason.
std::string PrivateTempFolder(std::string* refusal = nullptr);
bool FileExists(const std::string& path);
// True when another open file (of this or another running copy) holds the file's lock.
bool FileLocked(const std::string& path);
// Deletes a file that no running copy holds; false when it is locked or cannot be deleted.
bool DeleteUnlockedFile(const std::string& path);

// A file created anew (exclusively, never through a link, mode 0600) and locked until Release.
class LockedFile {
 public:
  enum class Result { Ok, Exists, Failed };
  Result Create(const std::string& path);
  bool Write(std::span<const std::uint8_t> bytes);
  void Release();  // closes the file, which drops the lock
  ~LockedFile() { Release(); }

 private:
  int fd_ = -1;
};

}  // namespace win
