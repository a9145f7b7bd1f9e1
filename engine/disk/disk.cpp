/*
 * Passes drive queries, locking and address conversion straight to the disk layer, so its result
 * codes and output parameters reach the caller unchanged. Only the two conversions between drive
 * numbers and path text have logic of their own.
 */
#include "engine/disk/disk.h"

bool DriveExists(DriveNum drive) { return IsDrivePresent(drive); }
DriveNum GetLastHardDisk() { return LastHardDisk(); }
TResult QueryDriveInfo(DriveNum drive, TDriveInfo& info) { return GetDriveInfo(drive, info); }
TResult GetPartitionDriveLetter(DriveNum drive, std::uint32_t sector, DriveNum& letter) {
  return GetLDDNum(drive, sector, letter);
}
TResult LockDrive(TDriveInfo& info) { return LockVolume(info); }
TResult UnlockDrive(TDriveInfo& info) { return UnlockVolume(info); }
TResult CheckDiskAccess() { return CheckAdmin(); }
TResult IsDiskAccessBlocked() { return DiskAccessBlocked(); }
TResult ChsToLba(const TDriveInfo& info, const TCHS& chs, std::uint32_t& sector) { return CHSToSector(info, chs, sector); }
TResult LbaToChs(const TDriveInfo& info, std::uint32_t sector, TCHS& chs) { return SectorToCHS(info, sector, chs); }

// Unit 0 gives "A:\" and letter 43h gives "C:\". CD-ROM units and hard disks have no root, so for
// them the string comes back empty.
void GetDriveRoot(DriveNum drive, std::string& root) {
  root.clear();
  if (drv::IsFloppy(drive)) root = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  else if (drv::IsLetter(drive)) root = std::string(1, static_cast<char>(drive)) + ":\\";
}

// Looks only at the part up to the last backslash or colon: "C:\DIR\F.TXT" is cut to "C:\DIR\" and
// gives 43h. A bare file name, a relative folder in lower case or a lower-case letter gives None.
DriveNum GetPathDrive(const std::string& path) {
  auto cut = path.find_last_of("\\:");
  std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  auto first = dir.find_first_not_of(' ');
  dir = first == std::string::npos ? std::string() : dir.substr(first);
  if (dir.empty()) return drv::None;
  if (dir[0] >= 'A' && dir[0] <= 'Z') return static_cast<DriveNum>(dir[0]);
  return drv::None;
}
