/*
 * Does the disk work on Windows NT by turning a drive number into a device name, opening it and
 * sending a control code or a transfer. EnumPhysicalDrives must run first, since hard disk names,
 * presence and models depend on the map it fills. A Handle of -1 in a drive record means the
 * device is opened and closed within each call. LockVolumeNT stores an open handle there, which
 * transfers and flushes then share until UnlockVolumeNT closes it.
 */
#include "engine/disk/nt_disk.h"

#include <cstring>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/disk/ide_ioctl.h"
#include "platform/win_device.h"

using namespace win;

// Index is drive - 80h, the value is the number in the device name, and -1 means no disk. The two
// can differ: if device 1 is removable and 0 and 2 are fixed, 81h maps to 2.
std::array<std::int32_t, 8> PhysicalDriveMap = {-1, -1, -1, -1, -1, -1, -1, -1};

namespace {

std::string PhysicalDriveName(std::int32_t n) { return "\\\\.\\PHYSICALDRIVE" + std::to_string(n); }
std::string LetterName(char letter) { return std::string("\\\\.\\") + letter + ":"; }

bool QueryGeometry(HANDLE h, DISK_GEOMETRY& g, std::uint32_t& returned) {
  return DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned);
}

}  // namespace

// Unit 0 and letter 41h give the same device, A:. An empty name means the number has no device
// here, which transfers and flushes turn into InvalidDrive.
std::string DeviceNameNT(DriveNum drive) {
  if (drv::IsHardDisk(drive)) return PhysicalDriveName(PhysicalDriveMap[drive - drv::FirstHardDisk]);
  if (drv::IsLetter(drive)) return LetterName(static_cast<char>(drive));
  if (drv::IsFloppy(drive)) return LetterName(static_cast<char>('A' + drive));
  return {};
}

TResult EnumPhysicalDrives() {
  PhysicalDriveMap.fill(-1);
  int next = 0;
  for (std::int32_t n = 0; next < 8; ++n) {
    HANDLE h = CreateFileA(PhysicalDriveName(n), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    // The first number that cannot be opened is taken as the end of the list. The result is Ok
    // even when nothing was found, so an empty map shows up only as absent drives.
    if (h == INVALID_HANDLE_VALUE) break;
    DISK_GEOMETRY g{};
    std::uint32_t returned = 0;
    // A short answer would leave part of g at zero, so only a full one counts. A disk that is not
    // fixed uses up a device number but no map entry.
    if (QueryGeometry(h, g, returned) && returned == sizeof g && g.MediaType == MEDIA_FIXED)
      PhysicalDriveMap[next++] = n;
    CloseHandle(h);
  }
  return rc::Ok;
}

// Floppies are bits 0 and 1 of the logical drive mask. CD-ROM units and letters give false here;
// letters are tested in IsDrivePresent.
bool ExistsDriveNT(DriveNum drive) {
  if (drv::IsFloppy(drive)) return (GetLogicalDrives() >> drive) & 1;
  if (drv::IsHardDisk(drive)) return PhysicalDriveMap[drive - drv::FirstHardDisk] >= 0;
  return false;
}

// Floppy units are refused, so the retry for A: and B: in GetDriveInfoInt fails here and the first
// error stands. The record is written only after the geometry has been read, so a failure leaves
// it as it was.
TResult GetDriveInfoNT(DriveNum drive, TDriveInfo& info) {
  if (!drv::IsLetter(drive) && !drv::IsHardDisk(drive)) return rc::InvalidDrive;
  HANDLE h = CreateFileA(DeviceNameNT(drive), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY);
  if (h == INVALID_HANDLE_VALUE) return rc::CannotOpen;
  DISK_GEOMETRY g{};
  std::uint32_t returned = 0;
  bool ok = QueryGeometry(h, g, returned);
  CloseHandle(h);
  if (!ok) return rc::GeneralFailure;

  info.Drive = drive;
  // A count beyond the 16-bit field stops at its largest value: its low 16 bits would hide most of the disk.
  info.Cylinders = static_cast<std::uint16_t>(g.Cylinders > 0xFFFF ? 0xFFFF : g.Cylinders);
  info.Heads = static_cast<std::uint16_t>(g.TracksPerCylinder);
  info.SectorsPerTrack = static_cast<std::uint16_t>(g.SectorsPerTrack);
  info.BytesPerSector = static_cast<std::uint16_t>(g.BytesPerSector);
  // Computed from the stored fields rather than from g, so a capped cylinder count and MaxSector
  // agree. 1024 x 255 x 63 gives 16450559.
  info.MaxSector = GeometryMaxSector(info.Cylinders, info.Heads, info.SectorsPerTrack);
  info.SetName("");
  // Any handle in the record is dropped without being closed, so do not pass a record that holds a
  // lock.
  info.Handle = -1;
  if (drv::IsHardDisk(drive)) {
    info.SetName(GetIdeModelNT(drive));
  } else {
    std::string label;
    if (GetVolumeInformationA(std::string(1, static_cast<char>(drive)) + ":\\", label) && !label.empty())
      info.SetName(label);
  }
  return rc::Ok;
}

// The name is optional: any failure, including a device number above 9, gives an empty string and
// the drive is still usable without it.
std::string GetIdeModelNT(DriveNum drive) {
  if (!drv::IsHardDisk(drive)) return {};
  HANDLE h = OpenIdeDevice(PhysicalDriveMap[drive - drv::FirstHardDisk]);
  if (h == INVALID_HANDLE_VALUE) return {};
  SENDCMDOUTPARAMS out{};
  std::uint32_t returned = 0;
  bool ok = SendIdeCommand(h, drive, ATA_IDENTIFY_DEVICE, out, returned);
  CloseHandle(h);
  if (!ok) return {};
  return IdentifyModel(out);
}

// Makes up to three attempts and returns the last one's code. Each attempt opens the device afresh
// unless the record holds a handle from LockVolumeNT. The range is not checked here; Transfer has
// done that.
TResult SectorIONT(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint32_t count, void* buffer) {
  std::string device = DeviceNameNT(info.Drive);
  if (device.empty()) return rc::InvalidDrive;
  const std::uint64_t bytes64 = std::uint64_t(count) * info.BytesPerSector;
  // ReadFile and WriteFile take a 32-bit byte count.
  if (bytes64 > 0xFFFFFFFFu) return rc::InvalidParameter;
  const std::uint32_t bytes = static_cast<std::uint32_t>(bytes64);

  // The rule undoes itself, so this call pairs with the one after the loop. A write sends the
  // changed data and then gets the caller's buffer back; a read has the rule applied to what
  // arrived. A return between the two would leave the buffer changed.
  ApplySector3Rule(info, sector, count, buffer);
  auto* data = static_cast<std::uint8_t*>(buffer);
  TResult result = rc::Ok;
  for (int attempt = 0; attempt < 3; ++attempt) {
    result = rc::Ok;
    HANDLE h = info.Handle;
    if (h == -1) {
      h = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL);
      if (h == INVALID_HANDLE_VALUE) {
        result = rc::CannotOpen;
        continue;
      }
    }
    // Needs 64 bits: sector 8388608 of 512 bytes lies at 4294967296, which splits into high 1 and
    // low 0.
    std::uint64_t offset = std::uint64_t(sector) * info.BytesPerSector;
    std::int32_t high = static_cast<std::int32_t>(offset >> 32);
    // A low half of FFFFFFFFh can be a valid position, so only the error code tells a failed seek.
    // It must be cleared first, or an older error would count as this one's.
    SetLastError(0);
    SetFilePointer(h, static_cast<std::int32_t>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    if (GetLastError() != 0) result = rc::SeekError;
    if (result == rc::Ok) {
      std::uint32_t done = 0;
      if (read) {
        // The caller receives what was read and zeros for the rest, also after a failed read.
        if (!ReadFile(h, data, bytes, &done))
          result = GetLastError() == ERROR_INVALID_PARAMETER ? rc::InvalidParameter : rc::ReadError;
        if (done < bytes) std::memset(data + done, 0, bytes - done);
        if (result == rc::Ok && done < bytes) result = rc::ReadError;
      } else {
        // The device stand-in never changes the data it writes, so no copy is needed.
        if (!WriteFile(h, data, bytes, &done))
          result = GetLastError() == ERROR_INVALID_PARAMETER ? rc::InvalidParameter : rc::WriteError;
        else if (done < bytes)
          result = rc::WriteError;
      }
    }
    // Only a handle opened in this attempt is closed. Closing the record's own would end the
    // volume lock and leave the record with a dead handle.
    if (h != info.Handle) CloseHandle(h);
    if (result == rc::Ok) break;
  }
  ApplySector3Rule(info, sector, count, buffer);
  return result;
}

// Uses the locked handle when there is one, as SectorIONT does, but tries only once.
TResult FlushDriveNT(const TDriveInfo& info) {
  const std::string device = DeviceNameNT(info.Drive);
  if (device.empty()) return rc::InvalidDrive;
  HANDLE h = info.Handle;
  if (h == -1) {
    h = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return rc::CannotOpen;
  }
  const bool ok = FlushFileBuffers(h);
  if (h != info.Handle) CloseHandle(h);
  return ok ? rc::Ok : rc::WriteError;
}

// The lock lasts only while its handle is open, so the handle stays in the record and the caller
// must pass that same record to UnlockVolumeNT. The record must not hold a lock already, because
// its handle is overwritten. After a failure Handle is -1.
TResult LockVolumeNT(TDriveInfo& info) {
  if (!drv::IsLetter(info.Drive)) return rc::InvalidDrive;
  HANDLE h = CreateFileA(DeviceNameNT(info.Drive), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    info.Handle = -1;
    return rc::CannotOpen;
  }
  info.Handle = h;
  std::uint32_t returned = 0;
  if (!DeviceIoControl(h, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned)) {
    CloseHandle(h);
    info.Handle = -1;
    return rc::AccessDenied;
  }
  return rc::Ok;
}

TResult UnlockVolumeNT(TDriveInfo& info) {
  // No handle means this record holds no lock.
  if (info.Handle == -1) return rc::CannotOpen;
  std::uint32_t returned = 0;
  bool ok = DeviceIoControl(info.Handle, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned);
  // The handle is closed either way: a kept handle would hold the volume until the program ends.
  CloseHandle(info.Handle);
  info.Handle = -1;
  return ok ? rc::Ok : rc::DriveNotReady;
}

// Only fixed drives are asked, so removable, network and CD-ROM letters are turned away before
// anything is opened. The partition record is meaningful only when the result is Ok.
TResult GetPartitionInfoNT(DriveNum letter, PARTITION_INFORMATION& partition) {
  std::string root(1, static_cast<char>(letter));
  if (GetDriveTypeA(root + ":") != DRIVE_FIXED) return rc::InvalidDrive;
  HANDLE h = CreateFileA(LetterName(static_cast<char>(letter)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return rc::CannotOpen;
  std::uint32_t returned = 0;
  bool ok = DeviceIoControl(h, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &partition, sizeof partition, &returned);
  CloseHandle(h);
  return ok ? rc::Ok : rc::DriveNotReady;
}

namespace {
// Compares the letter's sector 0 with the disk's sector. Returns the first failing read's code.
TResult SameFirstSector(DriveNum letter, const TDriveInfo& disk, std::uint32_t sector, bool& same) {
  same = false;
  TDriveInfo letterInfo;
  TResult r = GetDriveInfo(letter, letterInfo);
  if (r != rc::Ok) return r;
  std::vector<std::uint8_t> a(std::max<std::size_t>(letterInfo.BytesPerSector, 512) * 2),
      b(std::max<std::size_t>(disk.BytesPerSector, 512) * 2);
  r = ReadSector(letterInfo, 0, a.data());
  if (r != rc::Ok) return r;
  r = ReadSector(disk, sector, b.data());
  if (r != rc::Ok) return r;
  // Sector 0 of a volume is the first sector of its partition, so the contents agree when the
  // letter belongs to this disk. The start number alone cannot show that, as partitions on two
  // disks may both start at sector 63.
  same = std::memcmp(a.data(), b.data(), disk.BytesPerSector) == 0;
  return rc::Ok;
}
}  // namespace

// The first loop finds a letter whose partition starts at the sector and has the same contents;
// the second makes sure no later letter fits as well. If C: starts at 63 on another disk and D: at
// 63 on this one, C: fails the comparison and D: is returned. Ok with None means that no letter,
// or more than one, fits.
TResult GetLDDNumNT(DriveNum drive, std::uint32_t sector, DriveNum& letter) {
  letter = drv::None;
  TDriveInfo disk;
  TResult result = GetDriveInfo(drive, disk);
  if (result != rc::Ok) return result;

  char match = 0;
  for (char c = 'C'; c <= 'X'; ++c) {
    PARTITION_INFORMATION p{};
    if (GetPartitionInfoNT(static_cast<DriveNum>(c), p) != rc::Ok || p.HiddenSectors != sector) continue;
    bool same = false;
    // A letter we cannot verify is skipped: a letter of another disk with the same start must
    // never be taken for this partition.
    if (SameFirstSector(static_cast<DriveNum>(c), disk, sector, same) != rc::Ok || !same) continue;
    match = c;
    break;
  }
  if (!match) return result;

  for (char c = static_cast<char>(match + 1); c <= 'X'; ++c) {
    PARTITION_INFORMATION p{};
    if (GetPartitionInfoNT(static_cast<DriveNum>(c), p) != rc::Ok) break;
    if (p.HiddenSectors != sector) continue;
    bool same = false;
    TResult r = SameFirstSector(static_cast<DriveNum>(c), disk, sector, same);
    // Two letters with equal contents, such as a disk and its copy, cannot be told apart, so
    // neither is returned. The code is then Ok, or that of the failed read.
    if (r != rc::Ok || same) {
      letter = drv::None;  // ambiguous, or not verifiable
      return r;
    }
  }
  letter = static_cast<DriveNum>(match);
  return result;
}

// Windows NT lets only administrators open a physical disk, so opening the first mapped one serves
// as the test. The handle is closed at once, as only the success of the open matters.
TResult CheckAdminNT() {
  HANDLE h = CreateFileA(PhysicalDriveName(PhysicalDriveMap[0]), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return rc::AccessDenied;
  CloseHandle(h);
  TDriveInfo info;
  return GetDriveInfo(drv::FirstHardDisk, info);
}
