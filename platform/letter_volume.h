// What this machine knows about a drive letter of the device stand-in: the kernel's block device
// for exactly its sectors (a partition of the letter's disk, or the disk itself), where that is
// mounted, and a copy of its sectors for tools that cannot start at an offset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/block_backend.h"

namespace win {

struct LetterVolume {
  char Letter = 'C';
  std::shared_ptr<IBlockBackend> Store;  // the letter's disk
  std::uint64_t StartSector = 0;
  std::uint64_t SectorCount = 0;
  std::string DeviceName;  // kernel name ("sdb1") of a block device with just these sectors; empty over an image
};

inline constexpr const char* kSysClassBlock = "/sys/class/block";

// The letter of the loaded device map; nullopt when it has no such letter.
std::optional<LetterVolume> FindLetterVolume(char letter, const std::string& sysClassBlock = kSysClassBlock);

// The kernel name ("sdb") of the block device at `path` (links followed); empty for anything else.
std::string KernelNameOf(const std::string& path, const std::string& sysClassBlock = kSysClassBlock);

// The kernel name of the block device that holds `count` sectors from `start` of the block device
// named `disk` (a partition of it, or the device itself when the range is all of it); empty when none.
std::string BlockDeviceAt(const std::string& disk, std::uint64_t start, std::uint64_t count,
                          const std::string& sysClassBlock = kSysClassBlock);

// The mount point of the device "MAJOR:MINOR" in the text of a mountinfo file; empty when it is
// not mounted. A mount of the file system's root is preferred to one of a sub-folder.
std::string MountPointIn(const std::string& mountinfo, const std::string& majorMinor);

// Where the block device `deviceName` is mounted (/proc/self/mountinfo); empty when it is not.
std::string MountPointOf(const std::string& deviceName, const std::string& sysClassBlock = kSysClassBlock);

// Copies a letter's sectors into a new file (mode 0600) in steps; blocks of zeros stay holes.
class TRangeCopy {
 public:
  explicit TRangeCopy(const LetterVolume& volume);
  ~TRangeCopy();
  TRangeCopy(const TRangeCopy&) = delete;
  TRangeCopy& operator=(const TRangeCopy&) = delete;
  // Creates the file; false with a message when it exists already or the folder lacks the space.
  bool Open(const std::string& path, std::string& error);
  // Copies up to `bytes` more; false with a message on a read or write failure.
  bool Step(std::size_t bytes, std::string& error);
  bool Done() const { return done_ == total_; }
  int Percent() const { return total_ ? static_cast<int>(done_ * 100 / total_) : 100; }

 private:
  std::shared_ptr<IBlockBackend> store_;
  std::uint64_t offset_ = 0;  // of the range on the disk
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  int fd_ = -1;
};

}  // namespace win
