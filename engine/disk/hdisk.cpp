#include "engine/disk/hdisk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/common/system_services.h"
#include "engine/disk/nt_disk.h"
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

// The Windows 95/98 path needs the 16-bit disk library, which this build does not carry:
// every call that would reach it answers as a missing library does.
bool ExistsDrive(DriveNum drive) {
  switch (Platform()) {
    case kPlatformNT: return ExistsDriveNT(drive);
    default: return false;
  }
}

bool IsDrivePresent(DriveNum drive) {
  if (drv::IsFloppy(drive)) return FloppyPresent[drive];
  if (drv::IsCdrom(drive)) return CDROMPresent[drive - drv::FirstCdrom];
  if (drv::IsHardDisk(drive)) return HardDiskPresent[drive - drv::FirstHardDisk];
  if (drv::IsLetter(drive)) return (win::GetLogicalDrives() >> (drive - drv::LetterA)) & 1;
  return false;
}

DriveNum LastHardDisk() {
  DriveNum last = drv::None;
  for (DriveNum d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d)
    if (IsDrivePresent(d)) last = d;
  return last;
}

TResult GetDriveInfoInt(DriveNum drive, TDriveInfo& info) {
  TResult r;
  switch (Platform()) {
    case kPlatformNT: r = GetDriveInfoNT(drive, info); break;
    default: return rc::GeneralFailure;
  }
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

TResult GetDriveInfo(DriveNum drive, TDriveInfo& info) {
  if (drv::IsFloppy(drive) || drv::IsLetter(drive)) return GetDriveInfoInt(drive, info);
  if (drv::IsHardDisk(drive)) {
    info = DriveTable[drive - drv::FirstHardDisk];
    return rc::Ok;
  }
  return rc::InvalidDrive;
}

TResult SetDriveInfo(DriveNum drive, const TDriveInfo& info) {
  if (drv::IsHardDisk(drive)) DriveTable[drive - drv::FirstHardDisk] = info;
  return rc::Ok;
}

TResult CHSToSector(const TDriveInfo& info, const TCHS& chs, std::uint32_t& sector) {
  sector = chs.Sector == 0 ? 0
                           : static_cast<std::uint32_t>((chs.Cylinder * info.Heads + chs.Head) * info.SectorsPerTrack +
                                                        chs.Sector - 1);
  if (std::uint64_t(chs.Cylinder) > std::uint64_t(info.Cylinders) + 1 || chs.Head >= info.Heads || chs.Sector == 0 ||
      chs.Sector > info.SectorsPerTrack)
    return rc::OutOfRange;
  return rc::Ok;
}

TResult SectorToCHS(const TDriveInfo& info, std::uint32_t sector, TCHS& chs) {
  if (info.Heads == 0 || info.SectorsPerTrack == 0) return rc::NoGeometry;
  std::uint32_t perCylinder = std::uint32_t(info.Heads) * info.SectorsPerTrack;
  chs.Cylinder = sector / perCylinder;
  chs.Head = (sector % perCylinder) / info.SectorsPerTrack;
  chs.Sector = (sector % perCylinder) % info.SectorsPerTrack + 1;
  if (std::uint64_t(chs.Cylinder) > std::uint64_t(info.Cylinders) + 1) return rc::OutOfRange;
  return rc::Ok;
}

namespace {
TResult Transfer(bool read, const TDriveInfo& info, std::uint32_t sector, void* buffer, std::uint32_t count) {
  if (count == 0) return rc::Ok;
  // 64-bit, so that Sector + Count - 1 never wraps past the check.
  if (std::uint64_t(sector) + count - 1 > info.MaxSector) return rc::OutOfRange;
  switch (Platform()) {
    case kPlatformNT: return SectorIONT(read, info, sector, count, buffer);
    case kPlatformWin9x:
      if (drv::IsFloppy(info.Drive) || drv::IsHardDisk(info.Drive) || drv::IsLetter(info.Drive))
        return rc::GeneralFailure;
      return rc::InvalidDrive;
    default: return rc::GeneralFailure;
  }
}
}  // namespace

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

TResult LockVolume(TDriveInfo& info) {
  switch (Platform()) {
    case kPlatformNT: return LockVolumeNT(info);
    default: return rc::GeneralFailure;
  }
}

TResult UnlockVolume(TDriveInfo& info) {
  switch (Platform()) {
    case kPlatformNT: return UnlockVolumeNT(info);
    default: return rc::GeneralFailure;
  }
}

TResult GetLDDNum(DriveNum drive, std::uint32_t sector, DriveNum& letter) {
  letter = drv::None;
  switch (Platform()) {
    case kPlatformNT: return GetLDDNumNT(drive, sector, letter);
    default: return rc::GeneralFailure;
  }
}

TResult CheckAdmin() {
  switch (Platform()) {
    case kPlatformNT: return CheckAdminNT();
    case kPlatformWin9x: return rc::Ok;
    default: return rc::GeneralFailure;
  }
}

TResult DiskAccessBlocked() { return rc::Ok; }

void ScrambleSector3(std::uint8_t* image) {
  for (int i = 0; i <= 508; ++i) image[i] = static_cast<std::uint8_t>(image[i] ^ (i & 0xFF) ^ kBootManagerMask);
}

void ApplySector3Rule(const TDriveInfo& info, std::uint32_t first, std::uint32_t count, void* buffer) {
  if (!drv::IsHardDisk(info.Drive) || count == 0 || first > 3 || std::uint64_t(first) + count - 1 < 3) return;
  auto* image = static_cast<std::uint8_t*>(buffer) + std::size_t(3 - first) * info.BytesPerSector;
  if (image[510] == 0x43 && image[511] == 0x65) ScrambleSector3(image);
}
