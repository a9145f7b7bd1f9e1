/*
 * Builds disk messages that name the disk by number only when a second hard disk is present.
 */
#include <algorithm>

#include "engine/common/messages.h"

namespace {

// While this is null, messages are built as if there were a single disk.
DrivePresenceTest drivePresent = nullptr;

constexpr std::size_t kMaxShortString = 255;
constexpr std::uint8_t kFirstHardDisk = 0x80;
constexpr std::uint8_t kSecondHardDisk = 0x81;

// Indexes outside the table are clamped to its ends.
const char* Suffix(int index) { return OrdinalSuffix[std::clamp(index, 0, 7)]; }

}  // namespace

const char* const OrdinalSuffix[8] = {".", ".", ".", ".", ".", ".", ".", "."};

std::string OrdinalText(std::uint8_t n) {
  // Values from 4 up share index 3; 0 gives -1, which Suffix clamps to 0.
  return std::to_string(n) + Suffix(std::min<int>(n, 4) - 1) + " ";
}

void SetDrivePresenceTest(DrivePresenceTest test) { drivePresent = test; }

void FormatDiskMessage(const TDiskMessage& msg, std::uint8_t disk, std::string& result) {
  if (!drivePresent || !drivePresent(kSecondHardDisk)) {
    result = msg.Text + msg.Tail;
    return;
  }
  const int index = disk - kFirstHardDisk;
  // Disk 81h has index 1 and is shown as "2. ". The 255-byte cut applies to text and article
  // alone, so the number always survives.
  result = (msg.Text + msg.Article).substr(0, kMaxShortString) + std::to_string(index + 1) +
           Suffix(index) + " " + msg.DiskWord + msg.Tail;
}
