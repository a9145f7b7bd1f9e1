/*
 * Routes each disk request by Platform() to the Windows NT functions or to their Windows 95/98
 * counterparts, and refuses it on any other platform. Hard disk records are served from a table
 * filled at start, while letters and floppies are asked anew. Sector reads and writes all meet in
 * Transfer, which runs the write guard, the write stop and the range check before any platform
 * code touches the disk.
 */
#include "engine/disk/hdisk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/common/system_services.h"
#include "engine/disk/nt_disk.h"
#include "engine/disk/win9x_disk.h"
#include "engine/disk/write_guard.h"
#include "platform/win_device.h"

std::array<TDriveInfo, 8> DriveTable{};
std::array<bool, 2> FloppyPresent{};
std::array<bool, 4> CDROMPresent{};
std::array<bool, 8> HardDiskPresent{};

namespace {
constexpr int kPlatformWin9x = 1;
constexpr int kPlatformNT = 2;
}  // namespace

int Platform() { return win::GetPlatformId(); }

bool ExistsDrive(DriveNum drive) {
  switch (Platform()) {
    case kPlatformNT: return ExistsDriveNT(drive);
    case kPlatformWin9x: return ThunkExistsDrive(drive);
    default: return false;
  }
}

// Units and hard disks are answered from the tables filled at start, so a later change goes
// unnoticed. A letter is looked up live in the system's bit mask, where bit 0 is A:, so 43h tests
// bit 2.
bool IsDrivePresent(DriveNum drive) {
  if (drv::IsFloppy(drive)) return FloppyPresent[drive];
  if (drv::IsCdrom(drive)) return CDROMPresent[drive - drv::FirstCdrom];
  if (drv::IsHardDisk(drive)) return HardDiskPresent[drive - drv::FirstHardDisk];
  if (drv::IsLetter(drive)) return (win::GetLogicalDrives() >> (drive - drv::LetterA)) & 1;
  return false;
}

DriveNum LastHardDisk() {
  DriveNum last = drv::None;
  // The scan runs to the end instead of stopping at a gap: with 80h and 82h present the answer is
  // 82h. With no hard disk it stays None.
  for (DriveNum d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d)
    if (IsDrivePresent(d)) last = d;
  return last;
}

TResult GetDriveInfoInt(DriveNum drive, TDriveInfo& info) {
  TResult r;
  switch (Platform()) {
    case kPlatformNT: r = GetDriveInfoNT(drive, info); break;
    case kPlatformWin9x:
      if (drv::IsLetter(drive)) r = GetVolumeInfo9x(drive, info);
      else if (drv::IsFloppy(drive) || drv::IsHardDisk(drive)) r = ThunkGetDriveInfo(drive, info);
      else r = rc::InvalidDrive;
      break;
    default: return rc::GeneralFailure;
  }
  // The retry passes 0 or 1, which is no letter, so the recursion ends after one level. It works
  // on a copy, and when it fails too the caller gets the first error, not the second.
  if (r != rc::Ok && (drive == drv::LetterA || drive == drv::LetterA + 1)) {
    // A: and B: may be floppy units rather than volumes; ask again for the unit.
    TDriveInfo unit = info;
    TResult r2 = GetDriveInfoInt(static_cast<DriveNum>(drive - drv::LetterA), unit);
    if (r2 == rc::Ok) {
      info = unit;
      return rc::Ok;
    }
  }
  return r;
}

// A hard disk is answered from DriveTable without touching the device, and with Ok even when the
// drive is absent, so callers that care must ask IsDrivePresent. GetDriveInfoInt is the one that
// asks the device.
TResult GetDriveInfo(DriveNum drive, TDriveInfo& info) {
  if (drv::IsFloppy(drive) || drv::IsLetter(drive)) return GetDriveInfoInt(drive, info);
  if (drv::IsHardDisk(drive)) {
    info = DriveTable[drive - drv::FirstHardDisk];
    return rc::Ok;
  }
  return rc::InvalidDrive;
}

// Changes the record that later GetDriveInfo calls return for a hard disk. Other drive numbers
// have no stored record; they are ignored and still give Ok.
TResult SetDriveInfo(DriveNum drive, const TDriveInfo& info) {
  if (drv::IsHardDisk(drive)) DriveTable[drive - drv::FirstHardDisk] = info;
  return rc::Ok;
}

namespace {
bool sectorWritesStopped = false;
bool sectorWritesHeld = false;
bool heldWriteTried = false;

// The order of the checks matters. The guard comes first, so a write it refuses returns the
// guard's code and is not noted as tried. Buffer size is not checked here; the caller must supply
// count whole sectors.
TResult Transfer(bool read, const TDriveInfo& info, std::uint32_t sector, void* buffer, std::uint32_t count) {
  if (count == 0) return rc::Ok;
  if (!read) {
    const TResult allowed = GuardSectorWrite(info, sector, count);
    if (allowed != rc::Ok) return allowed;
  }
  if (!read && sectorWritesHeld) heldWriteTried = true;
  if (!read && (sectorWritesStopped || sectorWritesHeld)) return rc::WriteProtected;
  // 64-bit, so that Sector + Count - 1 never wraps past the check.
  if (std::uint64_t(sector) + count - 1 > info.MaxSector) return rc::OutOfRange;
  switch (Platform()) {
    case kPlatformNT: return SectorIONT(read, info, sector, count, buffer);
    case kPlatformWin9x:
      if (drv::IsFloppy(info.Drive) || drv::IsHardDisk(info.Drive)) return ThunkBlockIO(read, info, sector, count, buffer);
      if (drv::IsLetter(info.Drive)) return VWin32AbsoluteIO(read, info, sector, count, buffer);
      return rc::InvalidDrive;
    default: return rc::GeneralFailure;
  }
}
}  // namespace

void StopSectorWrites() { sectorWritesStopped = true; }
void AllowSectorWrites() { sectorWritesStopped = false; }

// Saves the outer state so that holds can nest, and clears the note so that WriteTried() speaks
// only of writes made under this hold.
TSectorWritesHeld::TSectorWritesHeld() : wasHeld_(sectorWritesHeld), wasTried_(heldWriteTried) {
  sectorWritesHeld = true;
  heldWriteTried = false;
}
// Writes stay held until the outermost hold ends. A write tried under an inner hold is also
// reported to the outer one. Holds must therefore end in reverse order of their creation, as local
// variables do.
TSectorWritesHeld::~TSectorWritesHeld() {
  sectorWritesHeld = wasHeld_;
  heldWriteTried = wasTried_ || heldWriteTried;
}
bool TSectorWritesHeld::WriteTried() const { return heldWriteTried; }

TResult ReadSector(const TDriveInfo& info, std::uint32_t sector, void* buffer) {
  return Transfer(true, info, sector, buffer, 1);
}
TResult BlockReadSector(const TDriveInfo& info, std::uint32_t sector, void* buffer, std::uint8_t count) {
  return Transfer(true, info, sector, buffer, count);
}
TResult WriteSector(const TDriveInfo& info, std::uint32_t sector, void* buffer) {
  return Transfer(false, info, sector, buffer, 1);
}
TResult BlockWriteSector(const TDriveInfo& info, std::uint32_t sector, void* buffer, std::uint8_t count) {
  return Transfer(false, info, sector, buffer, count);
}

// The whole range is checked first, so a fill that runs past the end writes nothing. For 250
// sectors it writes two blocks of 100, then 50 from first + 200. An error in a later block leaves
// the earlier ones written.
TResult FillSectors(const TDriveInfo& info, std::uint32_t first, std::uint32_t count, std::uint8_t value) {
  if (count == 0) return rc::Ok;
  if (std::uint64_t(first) + count - 1 > info.MaxSector) return rc::InvalidParameter;
  constexpr std::uint32_t kBlock = 100;
  std::vector<std::uint8_t> block(std::size_t(kBlock) * info.BytesPerSector, value);
  std::uint32_t blocks = count / kBlock;
  // A write hands its buffer back as it was (the sector-3 rule undoes itself), so one fill serves all blocks.
  for (std::uint32_t i = 0; i < blocks; ++i) {
    TResult r = Transfer(false, info, first + i * kBlock, block.data(), kBlock);
    if (r != rc::Ok) return r;
    ProcessMessages();
  }
  if (std::uint32_t rest = count % kBlock) return Transfer(false, info, first + blocks * kBlock, block.data(), rest);
  return rc::Ok;
}

TResult FlushDrive(const TDriveInfo& info) {
  switch (Platform()) {
    case kPlatformNT: return FlushDriveNT(info);
    case kPlatformWin9x:
      if (drv::IsFloppy(info.Drive) || drv::IsHardDisk(info.Drive)) return rc::Ok;
      if (drv::IsLetter(info.Drive)) return FlushVolume9x(info);
      return rc::InvalidDrive;
    default: return rc::GeneralFailure;
  }
}

TResult LockVolume(TDriveInfo& info) {
  switch (Platform()) {
    case kPlatformNT: return LockVolumeNT(info);
    case kPlatformWin9x: return drv::IsLetter(info.Drive) ? LockVolume9x(info) : rc::InvalidDrive;
    default: return rc::GeneralFailure;
  }
}

TResult UnlockVolume(TDriveInfo& info) {
  switch (Platform()) {
    case kPlatformNT: return UnlockVolumeNT(info);
    case kPlatformWin9x: return drv::IsLetter(info.Drive) ? UnlockVolume9x(info) : rc::InvalidDrive;
    default: return rc::GeneralFailure;
  }
}

TResult GetLDDNum(DriveNum drive, std::uint32_t sector, DriveNum& letter) {
  // Set before the platform is chosen, so an early failure does not leave the caller with an old
  // letter.
  letter = drv::None;
  switch (Platform()) {
    case kPlatformNT: return GetLDDNumNT(drive, sector, letter);
    case kPlatformWin9x: return drv::IsHardDisk(drive) ? GetLDDNum9x(drive, sector, letter) : rc::InvalidDrive;
    default: return rc::GeneralFailure;
  }
}

TResult CheckAdmin() {
  switch (Platform()) {
    case kPlatformNT: return CheckAdminNT();
    // Windows 95/98 have no administrator rights to test for.
    case kPlatformWin9x: return rc::Ok;
    default: return rc::GeneralFailure;
  }
}

TResult DiskAccessBlocked() { return rc::Ok; }
