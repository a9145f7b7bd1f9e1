/*
 * Ties a drive letter of the device map to the kernel block device that covers exactly its
 * sectors, looks up where such a device is mounted, and copies a letter's range into a file. The
 * lookup runs from the letter to its disk's store, from the store's path to a kernel name, and
 * from there to a partition or the whole disk, with an empty string passed on whenever a step
 * finds nothing. Copying is separate: one successful Open, then Step until Done, with done_ as the
 * only record of progress.
 */
#include "platform/letter_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/device_map.h"
#include "platform/folder_entries.h"

namespace win {

namespace fs = std::filesystem;

namespace {

std::string ReadWord(const fs::path& file) {
  std::ifstream in(file);
  std::string word;
  in >> word;
  return word;
}

// The value counts only when the result is true; a missing file and text that is no number both
// give false.
bool ReadNumber(const fs::path& file, std::uint64_t& value) {
  std::ifstream in(file);
  return static_cast<bool>(in >> value);
}

// mountinfo writes space, tab, newline and backslash as "\ooo".
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // All three digits must lie inside the string, so a backslash near its end is copied as it is.
    // "my\040disk" becomes "my disk", as octal 040 is 32, a space.
    const bool octal = s[i] == '\\' && i + 3 < s.size() &&
                       std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                   s.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                                   [](char c) { return c >= '0' && c <= '7'; });
    if (octal) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
      // With the loop's own increment this passes the backslash and its three digits.
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::string KernelNameOf(const std::string& path, const std::string& sysClassBlock) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  // Devices are matched by number, not by name, so any node or link to the device works: 8:17
  // finds the entry whose "dev" file reads "8:17".
  const std::string number = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  for (const fs::path& entry : FolderEntries(sysClassBlock))
    if (ReadWord(entry / "dev") == number) return entry.filename().string();
  return {};
}

std::string BlockDeviceAt(const std::string& disk, std::uint64_t start, std::uint64_t count,
                          const std::string& sysClassBlock) {
  if (disk.empty() || count == 0) return {};
  const fs::path dir = fs::path(sysClassBlock) / disk;
  std::error_code ec;
  // Partitions are folders of their disk's folder with a "partition" file; sysfs counts in
  // 512-byte units whatever the device's sector size.
  for (const fs::path& entry : FolderEntries(dir)) {
    std::uint64_t first = 0, size = 0;
    if (!fs::exists(entry / "partition", ec)) continue;
    // Both ends must agree. A partition that merely contains the range would put the letter's
    // sector 0 at the wrong place.
    if (ReadNumber(entry / "start", first) && ReadNumber(entry / "size", size) && first == start && size == count)
      return entry.filename().string();
  }
  std::uint64_t size = 0;
  if (start == 0 && ReadNumber(dir / "size", size) && size == count) return disk;
  return {};
}

std::string MountPointIn(const std::string& mountinfo, const std::string& majorMinor) {
  std::istringstream lines(mountinfo);
  std::string line, found;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string id, parent, number, root, mountPoint;
    if (!(fields >> id >> parent >> number >> root >> mountPoint) || number != majorMinor) continue;
    // A mount of the whole file system ends the search. One whose root is a sub-folder is only
    // remembered, the first of them winning, in case no better line follows.
    if (root == "/") return Unescape(mountPoint);
    if (found.empty()) found = Unescape(mountPoint);
  }
  return found;
}

std::string MountPointOf(const std::string& deviceName, const std::string& sysClassBlock) {
  if (deviceName.empty()) return {};
  const std::string number = ReadWord(fs::path(sysClassBlock) / deviceName / "dev");
  if (number.empty()) return {};
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  return MountPointIn(text.str(), number);
}

std::optional<LetterVolume> FindLetterVolume(char letter, const std::string& sysClassBlock) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const DeviceMap& map = CurrentDeviceMap();
  for (const LetterDevice& l : map.Letters) {
    if (l.Letter != wanted || l.Disk < 0 || static_cast<std::size_t>(l.Disk) >= map.Disks.size()) continue;
    LetterVolume volume;
    volume.Letter = wanted;
    volume.Store = map.Disks[l.Disk].Store;
    volume.StartSector = l.StartSector;
    volume.SectorCount = l.SectorCount;
    // A store whose path is no block device gives an empty kernel name, which BlockDeviceAt
    // answers with an empty name; the volume is still returned and can be read through Store.
    if (volume.Store)
      volume.DeviceName = BlockDeviceAt(KernelNameOf(volume.Store->Path(), sysClassBlock), l.StartSector,
                                        l.SectorCount, sysClassBlock);
    return volume;
  }
  return std::nullopt;
}

TRangeCopy::TRangeCopy(const LetterVolume& volume)
    : store_(volume.Store), offset_(volume.StartSector * 512), total_(volume.SectorCount * 512) {}

TRangeCopy::~TRangeCopy() {
  if (fd_ >= 0) ::close(fd_);
}

bool TRangeCopy::Open(const std::string& path, std::string& error) {
  if (!store_) {
    error = "no disk";
    return false;
  }
  std::error_code ec;
  // The path needs a folder part, since the free space is asked of its parent folder.
  const fs::space_info space = fs::space(fs::path(path).parent_path(), ec);
  // Counted as if nothing were a hole: the copy must not fill the folder's file system.
  if (ec || space.available < total_) {
    error = ec ? ec.message() : "not enough free space in " + fs::path(path).parent_path().string();
    return false;
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // The file gets its full length at once, so blocks that Step skips read back as zeros, even at
  // the very end.
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(total_)) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool TRangeCopy::Step(std::size_t bytes, std::string& error) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<char> buffer(kBlock);
  const std::vector<char> zeros(kBlock, 0);
  // done_ never passes total_, so the difference cannot wrap; once all is copied, Step does
  // nothing and succeeds.
  std::uint64_t left = std::min<std::uint64_t>(bytes, total_ - done_);
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
    std::size_t got = 0;
    std::uint32_t err = 0;
    // A read may return less than asked, and the rest is read in the next round. Zero bytes count
    // as an error, or the loop would never end.
    if (!store_->Read(offset_ + done_, buffer.data(), n, got, err) || got == 0) {
      error = "read error " + std::to_string(err) + " at sector " + std::to_string((offset_ + done_) / 512);
      return false;
    }
    if (std::memcmp(buffer.data(), zeros.data(), got) != 0) {
      std::size_t written = 0;
      while (written < got) {
        const ssize_t w = ::pwrite(fd_, buffer.data() + written, got - written, static_cast<off_t>(done_ + written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          // A write of zero bytes sets no errno, so a full disk is reported for it.
          error = std::strerror(w < 0 ? errno : ENOSPC);
          return false;
        }
        written += static_cast<std::size_t>(w);
      }
    }
    // Counted only after the whole block is written, so a block that failed is read again if Step
    // is called once more.
    done_ += got;
    left -= got;
  }
  return true;
}

}  // namespace win
