#include "engine/fs/fs_dispatch.h"

#include <algorithm>

#include "engine/disk/hdisk.h"
#include "engine/fs/boot_sector_io.h"
#include "engine/fs/fat_format.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_size.h"
#include "engine/fs/fat_volume.h"
#include "engine/fs/fs_extended.h"

namespace {

bool EndsBeyondDrive(const TDriveInfo& drive, std::uint32_t start, std::uint32_t size) {
  return std::uint64_t{start} + size > std::uint64_t{drive.MaxSector} + 1;
}

// The state of a volume from its first sector as read.
TResult DescribeVolume(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, TFSData& data) {
  data.Label.clear();
  data.Size = 0;
  data.DriveLetter = drv::None;
  data.FileSystem = DetectFileSystem(sector);
  // Only the start is known here; the tables, which know the partition's end, bound the chain by it.
  if (data.FileSystem == TFileSystem::EXTENDED)
    return GetExtendedUsedSize(drive, start.Start, drive.MaxSector, data.Size);
  if (!IsFATType(data.FileSystem)) return rc::FileSystemNotSupported;
  TResult code = GetFATTotalSectors(drive, sector, data.Size);
  if (code == rc::Ok) code = GetFATVolumeLabel(drive, start, sector, data.Label);
  // A letter volume's own record cannot tell its letter; only the hard disk's can.
  if (code == rc::Ok && !drv::IsLetter(drive.Drive)) code = GetLDDNum(drive.Drive, start.FirstSector, data.DriveLetter);
  return code;
}

}  // namespace

TFileSystem DetectFileSystem(const TSectorBuffer& sector) {
  const TFileSystem fat = GetFATType(sector);
  if (fat != TFileSystem::UNKNOWN) return fat;
  return IsExtendedBootRecord(sector) ? TFileSystem::EXTENDED : TFileSystem::UNKNOWN;
}

TResult GetFSData(const TDriveInfo& drive, TVolumeStart start, TFSData& data) {
  data.Label.clear();
  data.Size = 0;
  TSectorBuffer sector{};
  const TResult code = ReadBootSector(drive, start.Start, sector);
  if (code != rc::Ok) return code;
  return DescribeVolume(drive, start, sector, data);
}

TResult SetFSData(const TDriveInfo& drive, TVolumeStart start, const TFSData& wanted) {
  TSectorBuffer sector{};
  TResult code = ReadBootSector(drive, start.Start, sector);
  // Nothing is wiped or changed on the strength of a sector that could not be read.
  if (code != rc::Ok) return code;
  TFSData present;
  code = DescribeVolume(drive, start, sector, present);
  if (code == rc::Ok && wanted.FileSystem != present.FileSystem) code = rc::FileSystemNotSupported;
  if (code == rc::Ok && EndsBeyondDrive(drive, start.Start, wanted.Size)) code = rc::InvalidParameter;

  switch (wanted.FileSystem) {
    case TFileSystem::DESTROYED:
      // The user asked to destroy the volume: the kinds need not agree. The partition's size
      // bounds the wipe, not only the (possibly damaged) boot record.
      return FormatFAT(drive, start, sector, wanted.Size, TFileSystem::DESTROYED);
    case TFileSystem::EXTENDED:
      // The size itself lives in the partition table; here it is only checked.
      if (code == rc::Ok && wanted.Size != present.Size)
        code = CheckExtendedSize(drive, start.Start, drive.MaxSector, wanted.Size);
      return code;
    case TFileSystem::FAT12:
    case TFileSystem::FAT16:
    case TFileSystem::FAT32:
      if (code == rc::Ok && wanted.Size != present.Size) code = ResizeFAT(drive, start, sector, wanted.Size);
      if (code == rc::Ok && wanted.Label != present.Label) code = SetFATVolumeLabel(drive, start, sector, wanted.Label);
      return code;
    default: return rc::FileSystemNotSupported;
  }
}

TResult GetFSSizeLimits(const TDriveInfo& drive, TVolumeStart start, std::uint32_t& minSize, std::uint32_t& maxSize) {
  minSize = 0;
  maxSize = 0;
  TSectorBuffer sector{};
  TResult code = ReadBootSector(drive, start.Start, sector);
  if (code != rc::Ok) return code;
  const TFileSystem fs = DetectFileSystem(sector);
  if (fs == TFileSystem::EXTENDED) return GetExtendedSizes(drive, start.Start, drive.MaxSector, minSize, maxSize);
  if (!IsFATType(fs)) return rc::FileSystemNotSupported;
  return GetFATSizeLimits(drive, start, sector, minSize, maxSize, fs);
}

TResult MakeBootable(const TDriveInfo& drive, TVolumeStart start, std::uint8_t kind) {
  TSectorBuffer sector{};
  TResult code = ReadBootSector(drive, start.Start, sector);
  TFSData data;
  if (code == rc::Ok) code = DescribeVolume(drive, start, sector, data);
  // The FreeDOS loader exists for FAT12 only: on any other volume it would not start, so it is
  // refused (231) and nothing is written.
  if (code == rc::Ok)
    code = IsFATType(data.FileSystem)
               ? InstallFATBootCode(drive, start, sector, static_cast<TBootCodeKind>(kind), data.FileSystem)
               : rc::FileSystemNotSupported;
  if (code == rc::Ok) code = WriteBootSector(drive, start.Start, sector);
  return code;
}

TResult CanFormat(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type, bool& ok) {
  ok = false;
  if (EndsBeyondDrive(drive, start.Start, size)) return rc::InvalidParameter;
  TSectorBuffer sector{};
  const TResult code = ReadBootSector(drive, start.Start, sector);
  if (code != rc::Ok) return code;
  if (type == TFileSystem::DESTROYED) {
    ok = IsFATType(GetFATType(sector));
    return rc::Ok;
  }
  if (!IsFATType(type)) return rc::FileSystemNotSupported;
  return CheckFATFormat(drive, start, size, type, ok);
}

TResult FormatPartition(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type,
                        std::string_view label) {
  if (EndsBeyondDrive(drive, start.Start, size)) return rc::InvalidParameter;
  TSectorBuffer sector{};
  const TResult code = ReadBootSector(drive, start.Start, sector);
  if (code != rc::Ok) return code;
  if (type == TFileSystem::DESTROYED)
    return IsFATType(GetFATType(sector)) ? FormatFAT(drive, start, sector, size, type) : rc::Ok;
  if (!IsFATType(type)) return rc::FileSystemNotSupported;
  return FormatFAT(drive, start, sector, size, type, label);
}

std::uint64_t VolumeHeadSectors(const TDriveInfo& drive, const TSectorBuffer& first) {
  const std::uint32_t own = drive.BytesPerSector ? drive.BytesPerSector : 512;
  std::uint64_t count = (kVolumeHeadBytes + own - 1) / own;
  if (IsFATType(GetFATType(first))) {
    TBPB bpb;
    ReadBPB(drive, first, bpb);
    const std::uint32_t bytes = bpb.BytesPerSector;
    const bool plausible = bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
    count = std::max<std::uint64_t>(count, (std::uint64_t{bpb.ReservedSectors} * (plausible ? bytes : own) + own - 1) / own);
  }
  return count;
}

TResult ClearVolumeStart(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, std::uint32_t atLeast) {
  if (size == 0) return rc::Ok;
  if (EndsBeyondDrive(drive, start.Start, size)) return rc::InvalidParameter;
  TSectorBuffer sector{};
  const TResult code = ReadBootSector(drive, start.Start, sector);
  if (code != rc::Ok) return code;
  const std::uint64_t count = std::max<std::uint64_t>(atLeast, VolumeHeadSectors(drive, sector));
  return ZeroVolumeHead(drive, start, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, size)));
}

TResult ZeroVolumeHead(const TDriveInfo& drive, TVolumeStart start, std::uint32_t count) {
  if (count == 0) return rc::Ok;
  // The boot record goes alone and first: a power loss that kept the later sectors and dropped
  // it would leave the old record over a zeroed FSInfo, FAT start or backup.
  TResult code = FillSectors(drive, start.Start, 1, 0);
  if (code == rc::Ok && count > 1) code = FlushDrive(drive);
  if (code == rc::Ok) code = FillSectors(drive, start.Start + 1, count - 1, 0);
  return code;
}

TResult PartitionIdToFileSystem(std::uint8_t id, TFileSystem& fs) {
  switch (id) {
    case 0x01: fs = TFileSystem::FAT12; return rc::Ok;
    case 0x04:
    case 0x06:
    case 0x0E: fs = TFileSystem::FAT16; return rc::Ok;
    case 0x05:
    case 0x0F: fs = TFileSystem::EXTENDED; return rc::Ok;
    case 0x0B:
    case 0x0C: fs = TFileSystem::FAT32; return rc::Ok;
    default: return rc::FileSystemNotSupported;
  }
}

TResult FileSystemToPartitionId(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem fs,
                                std::uint8_t& id) {
  if (!IsFATType(fs)) return rc::FileSystemNotSupported;
  return GetFATPartitionId(drive, start, size, id, fs);
}
