#include "engine/disk/write_guard.h"

#include <algorithm>

#include "platform/device_map.h"

namespace {

TWriteScope* innermost = nullptr;

// Where a drive's sectors lie: the hard disk and the offset there; false for a drive that is no
// hard disk and lies on none (a floppy, or a letter the device map does not know).
bool OnHardDisk(const TDriveInfo& info, DriveNum& disk, std::uint64_t& offset) {
  offset = 0;
  if (drv::IsHardDisk(info.Drive)) {
    disk = info.Drive;
    return true;
  }
  if (!drv::IsLetter(info.Drive)) return false;
  for (const win::LetterDevice& letter : win::CurrentDeviceMap().Letters) {
    if (static_cast<DriveNum>(letter.Letter) != info.Drive) continue;
    disk = static_cast<DriveNum>(drv::FirstHardDisk + letter.Disk);
    offset = letter.StartSector;
    return true;
  }
  return false;
}

bool ScopeAllows(const TWriteScope& scope, DriveNum disk, std::uint64_t first, std::uint64_t last) {
  // Ranges allowed one after the other cover a write together.
  std::uint64_t next = first;
  bool progressed = true;
  while (next <= last && progressed) {
    progressed = false;
    for (const TWriteScope::TRange& r : scope.Allowed()) {
      if (r.Disk != disk || r.First > next || r.Last < next) continue;
      next = std::uint64_t{r.Last} + 1;
      progressed = true;
    }
  }
  return next > last;
}

}  // namespace

TWriteScope::TWriteScope() : outer_(innermost) { innermost = this; }

TWriteScope::~TWriteScope() { innermost = outer_; }

void TWriteScope::Allow(DriveNum disk, std::uint32_t first, std::uint32_t last) {
  if (first <= last) allowed_.push_back({disk, first, last});
}

TResult GuardSectorWrite(const TDriveInfo& info, std::uint32_t sector, std::uint32_t count) {
  if (!innermost || count == 0) return rc::Ok;
  DriveNum disk = drv::None;
  std::uint64_t offset = 0;
  if (!OnHardDisk(info, disk, offset)) return rc::Overlap;
  const std::uint64_t first = offset + sector;
  const std::uint64_t last = first + count - 1;
  for (const TWriteScope* scope = innermost; scope; scope = scope->Outer())
    if (!ScopeAllows(*scope, disk, first, last)) return rc::Overlap;
  return rc::Ok;
}
