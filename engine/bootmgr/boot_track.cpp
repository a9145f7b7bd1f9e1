/*
 * Reads, checks, saves and restores the boot manager's first track and carries the geometry
 * recorded in its sector 1 over to the drive records. Detection rests on the sector marks and the
 * smallest version byte found beside them. At start-up each disk is detected first; only a
 * carrying disk has its record decoded, compared with its own geometry and put back into the drive
 * table. Restoring works the other way from saving, but touches the disk only once the file has
 * been read completely.
 */
#include "engine/bootmgr/boot_track.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "engine/bootmgr/partition_list.h"
#include "engine/common/replace_file.h"
#include "engine/disk/hdisk.h"
#include "engine/tables/partition_entry_codec.h"

namespace {

constexpr std::size_t kGeometryOffset = 496;
constexpr std::uint64_t kMaxStoredCylinders = 0xFFFE;  // step 4 may still add one

std::uint16_t GetLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The upper limits also keep the values within the 16-bit fields that AdoptStoredGeometry narrows
// them to.
bool IsUsableGeometry(const TStoredGeometry& g) {
  return g.Cylinders >= 1 && g.Cylinders <= kMaxStoredCylinders && g.Heads >= 1 && g.Heads <= 255 &&
         g.SectorsPerTrack >= 1 && g.SectorsPerTrack <= 63;
}

// 99 x current < 100 x stored < 101 x current.
bool IsWithinOnePercent(std::uint64_t current, std::uint64_t stored) {
  // Both bounds are strict: for a current value of 1000, stored values from 991 to 1009 pass. The
  // products need 64 bits, as a 32-bit sector number times 101 can overflow.
  return 99 * current < 100 * stored && 100 * stored < 101 * current;
}

// Adds one cylinder when `cylinder` is the first one past the geometry.
void GrowToCylinder(TDriveInfo& drive, std::uint32_t cylinder) {
  if (cylinder != drive.Cylinders || cylinder >= 0xFFFF) return;
  // With 1024 cylinders, 255 heads and 63 sectors the last sector is 16450559; an entry on
  // cylinder 1024 moves it by 16065 to 16466624. If the sum leaves 32 bits, nothing is changed.
  const std::uint64_t max = std::uint64_t{drive.MaxSector} + std::uint64_t{drive.Heads} * drive.SectorsPerTrack;
  if (max > 0xFFFFFFFFull) return;
  drive.Cylinders = static_cast<std::uint16_t>(cylinder + 1);
  drive.MaxSector = static_cast<std::uint32_t>(max);
}

// Looks at the folder first, since a missing folder and a missing file can give the same errno. A
// bare file name has no parent and skips that test.
TResult FileOpenCode(const std::string& fileName, int err) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) return rc::FolderNotOpened;
  if (err == EACCES || err == EPERM) return rc::AccessDenied;
  return rc::FileNotOpened;
}

}  // namespace

bool HasSectorMark(const std::uint8_t* sector) {
  return (sector[510] == 'C' && sector[511] == 'e') || (sector[3] == 'C' && sector[4] == 'e');
}

std::uint8_t TrackDataVersion(const TTrackImage& track) {
  std::uint8_t version = kNoBootManagerVersion;
  for (int n = 1; n <= 3; ++n) {
    const std::uint8_t* sector = TrackSector(track, n);
    if (HasSectorMark(sector) && sector[509] < version) version = sector[509];
  }
  return version;
}

TResult DecodeGeometryRecord(const std::uint8_t* sector1, TStoredGeometry& g) {
  const std::uint8_t* rec = sector1 + kGeometryOffset;
  g = {};
  g.Cylinders = GetLE16(rec);
  g.MaxSector = GetLE32(rec + 2);
  g.Heads = GetLE16(rec + 6);
  if (g.Cylinders == 0 || g.Heads == 0) return rc::NoGeometry;
  // MaxSector is the last sector's number, not the count, so both divisions round down and 1 is
  // added: 16450559 / 1024 = 16064, / 255 = 62, + 1 = 63 sectors per track.
  g.SectorsPerTrack = g.MaxSector / g.Cylinders / g.Heads + 1;
  return rc::Ok;
}

void EncodeGeometryRecord(const TDriveInfo& drive, std::uint8_t* sector1) {
  std::uint8_t* rec = sector1 + kGeometryOffset;
  PutLE16(rec, drive.Cylinders);
  // Only 31 bits are stored. A last sector of 80000000h or more comes back at half its value or
  // less, and the one-percent test in AdoptStoredGeometry then rejects the record.
  PutLE32(rec + 2, drive.MaxSector & 0x7FFFFFFFu);
  PutLE16(rec + 6, drive.Heads);
}

TResult ReadBootTrack(const TDriveInfo& drive, TTrackImage& track) {
  // The track buffer holds 19 sectors of 512 bytes; larger sectors would run past its end.
  if (drive.BytesPerSector != kTrackSectorSize) return rc::InvalidParameter;
  return BlockReadSector(drive, 0, track.data(), kTrackSectors);
}

TResult WriteBootTrack(const TDriveInfo& drive, TTrackImage& track) {
  if (drive.BytesPerSector != kTrackSectorSize) return rc::InvalidParameter;
  return BlockWriteSector(drive, 0, track.data(), kTrackSectors);
}

TResult ReadTrackSector(const TDriveInfo& drive, std::uint32_t lba, TSectorImage& sector) {
  if (drive.BytesPerSector != kTrackSectorSize) return rc::InvalidParameter;
  return ReadSector(drive, lba, sector.data());
}

TResult WriteTrackSector(const TDriveInfo& drive, std::uint32_t lba, TSectorImage& sector) {
  if (drive.BytesPerSector != kTrackSectorSize) return rc::InvalidParameter;
  return WriteSector(drive, lba, sector.data());
}

TResult DetectBootManager(const TDriveInfo& drive, bool& installed, bool& outdated, bool& incompatible) {
  installed = outdated = incompatible = false;
  if (!drv::IsHardDisk(drive.Drive)) return rc::InvalidDrive;
  TTrackImage track{};
  if (TResult r = ReadBootTrack(drive, track)) return r;
  const std::uint8_t version = TrackDataVersion(track);
  installed = version < kNoBootManagerVersion;
  outdated = version < kBootManagerDataVersion;
  return rc::Ok;
}

TResult DetectBootManagerOnDisk(DriveNum disk, TDriveInfo& drive, bool& installed) {
  installed = false;
  if (TResult r = GetDriveInfo(disk, drive)) return r;
  bool outdated = false, incompatible = false;
  return DetectBootManager(drive, installed, outdated, incompatible);
}

TResult SaveBootTrack(const TDriveInfo& drive, const std::string& fileName) {
  if (!drv::IsHardDisk(drive.Drive)) return rc::InvalidDrive;
  TTrackImage track{};
  // The track is read completely before the file is touched, so a failed read leaves an existing
  // file as it was.
  if (TResult r = ReadBootTrack(drive, track)) return r;
  const std::string_view data(reinterpret_cast<const char*>(track.data()), track.size());
  return ReplaceFileContents(fileName, data, /*ownerOnly=*/true);
}

TResult RestoreBootTrack(const TDriveInfo& drive, const std::string& fileName) {
  if (drive.BytesPerSector != kTrackSectorSize) return rc::InvalidParameter;
  // Cleared because the C standard does not require fopen to set errno; an old value could
  // otherwise pick the wrong code.
  errno = 0;
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return FileOpenCode(fileName, errno);

  TResult result = rc::Ok;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(fileName, ec);
  // Rounds down to whole records: a file of 10000 bytes gives 19 and its last 272 bytes are
  // ignored.
  const std::uintmax_t records = ec ? 0 : size / kTrackSectorSize;
  if (ec) {
    result = rc::ReadError;
  } else if (records == 0 || records > drive.SectorsPerTrack || records > kTrackSectors) {
    result = rc::InvalidParameter;
  }
  TTrackImage track{};
  // The cast may cut a large count, but count is used only when the range test above has passed.
  const auto count = static_cast<std::uint8_t>(records);
  if (result == rc::Ok && std::fread(track.data(), kTrackSectorSize, count, f) != count) result = rc::ReadError;
  std::fclose(f);
  if (result != rc::Ok) return result;
  return BlockWriteSector(drive, 0, track.data(), count);
}

TResult AdoptStoredGeometry(TDriveInfo& drive) {
  TSectorImage sector1{};
  if (TResult r = ReadTrackSector(drive, 1, sector1)) return r;
  TStoredGeometry stored;
  if (TResult r = DecodeGeometryRecord(sector1.data(), stored)) return r;

  // A disk that grew under the same heads and sectors keeps its own cylinders.
  if (stored.Heads == drive.Heads && stored.SectorsPerTrack == drive.SectorsPerTrack &&
      drive.Cylinders > stored.Cylinders) {
    // Changes only the copy of sector 1 in memory, not the disk. The decoded record then equals
    // the drive's own geometry, and ReadOwnPartition below gets this changed copy.
    EncodeGeometryRecord(drive, sector1.data());
    DecodeGeometryRecord(sector1.data(), stored);
  }
  if (IsUsableGeometry(stored) && IsWithinOnePercent(drive.MaxSector, stored.MaxSector)) {
    drive.Cylinders = static_cast<std::uint16_t>(stored.Cylinders);
    drive.Heads = static_cast<std::uint16_t>(stored.Heads);
    drive.SectorsPerTrack = static_cast<std::uint16_t>(stored.SectorsPerTrack);
    drive.MaxSector = static_cast<std::uint32_t>(stored.MaxSector);
  }

  // Comes after the geometry is settled, because SectorToCHS converts each start with the heads
  // and sectors now in drive. Cylinders count from 0, so a start on cylinder number Cylinders is
  // the first one past the end.
  TBootManagerList list;
  TResult result = ReadBootManagerPartitions(drive, list);
  for (int i = 0; i < kBootManagerEntries && result == rc::Ok; ++i) {
    TCHS chs;
    result = SectorToCHS(drive, list[i].First, chs);
    if (result == rc::Ok) GrowToCylinder(drive, chs.Cylinder);
  }
  // The own partition is only checked: on the last cylinder it must not change the geometry.
  if (result == rc::Ok) {
    std::uint32_t start = 0;
    result = ReadOwnPartition(drive, sector1.data(), start);
    TCHS chs;
    if (result == rc::Ok) result = SectorToCHS(drive, start, chs);
  }
  return result;
}

void BootManagerUnitStart() {
  if (CheckAdmin() != rc::Ok) return;
  const DriveNum last = LastHardDisk();
  if (!drv::IsHardDisk(last)) return;
  for (int d = drv::FirstHardDisk; d <= last; ++d) {
    TDriveInfo drive;
    bool installed = false;
    // A disk that cannot be examined ends the whole pass; disks handled before it keep their
    // adopted geometry. The function reports nothing to its caller.
    if (DetectBootManagerOnDisk(static_cast<DriveNum>(d), drive, installed) != rc::Ok) return;
    if (!installed) continue;
    AdoptStoredGeometry(drive);  // whatever it changed before a failure is kept
    SetDriveInfo(static_cast<DriveNum>(d), drive);
  }
}
