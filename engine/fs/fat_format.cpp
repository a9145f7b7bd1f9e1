#include "engine/fs/fat_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/boot_sector_io.h"
#include "engine/fs/bootcode/fat_boot_templates.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_size.h"
#include "engine/fs/fat_volume.h"
#include "engine/tables/boot_record.h"

namespace {

void CopyRange(TSectorBuffer& sector, std::span<const std::uint8_t, 512> from, std::size_t first, std::size_t last) {
  std::copy(from.begin() + first, from.begin() + last + 1, sector.begin() + first);
}

// Only a FAT boot record, or one whose geometry matches the drive, names reserved sectors to clear.
// Clears the reserved sectors the boot record names, but never beyond the volume: a damaged
// reserved count must not reach the next partition. Without a size from the caller or the boot
// record there is no known end, so nothing is cleared.
TResult WipeFAT(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, std::uint32_t size) {
  TBPB bpb;
  const TResult code = ReadBPB(drive, sector, bpb);
  if (code == rc::NoBootSignature) return rc::Ok;
  if (code != rc::Ok && !IsFATType(GetFATType(sector))) return rc::Ok;
  const std::uint32_t total = bpb.TotalSectors16 ? bpb.TotalSectors16 : bpb.TotalSectors32;
  std::uint32_t count = total == 0 && size == 0 ? 0 : bpb.ReservedSectors;
  if (total != 0) count = std::min(count, total);
  if (size != 0) count = std::min(count, size);
  return FillSectors(drive, start.Start, count, 0);
}

TResult WriteNewBootRecord(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::uint32_t size,
                           TFileSystem type) {
  std::fill(sector.begin(), sector.end(), 0);
  SetBootSignature(sector.data());
  TBPB bpb;
  TResult code = BuildBPB(drive, start, type, size, bpb);
  if (code == rc::Ok) code = WriteBPB(drive, start, sector, bpb);
  if (code == rc::Ok && type == TFileSystem::FAT32) {
    TBPB32 image;
    code = BuildBPB32(bpb, type, size, image);
    if (code == rc::Ok) code = WriteBPB32(drive, start, sector, image);
  }
  TExtBPB ext;
  if (code == rc::Ok) code = BuildExtBPB(drive, type, ext);
  if (code == rc::Ok) code = WriteExtBPB(drive, start, sector, ext);
  if (code == rc::Ok && type == TFileSystem::FAT32) {
    TBPB32 image;
    code = ReadBPB32(drive, start, sector, image);
    if (code == rc::Ok) {
      std::vector<std::uint8_t> info(std::max<std::size_t>(drive.BytesPerSector, kSectorBufferSize), 0);
      std::memcpy(info.data(), "RRaA", 4);
      SetBootSignature(info.data());
      code = WriteSector(drive, start.Start + image.FSInfoSector, info.data());
    }
    TFATGeometry g;
    if (code == rc::Ok) code = GetFATGeometry(drive, start, sector, type, g);
    // Cluster 2 will hold the root directory.
    if (code == rc::Ok)
      code = UpdateFSInfo(drive, start, sector,
                          MakeFSInfoTail(static_cast<std::uint32_t>(g.ClusterCount - 1), 2), type);
  }
  if (code == rc::Ok) code = InstallFATBootCode(drive, start, sector, TBootCodeKind::DosWindows, type);
  if (code == rc::Ok) code = WriteBootSector(drive, start.Start, sector);
  return code;
}

TResult ClearFATsAndRoot(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, TFileSystem type) {
  TFATGeometry g;
  TResult code = GetFATGeometry(drive, start, sector, type, g);
  for (std::uint32_t copy = 0; code == rc::Ok && copy < g.NumberOfFATs; ++copy)
    code = FillSectors(drive, static_cast<std::uint32_t>(start.Start + g.ReservedSectors +
                                                         std::uint64_t{copy} * g.SectorsPerFAT),
                       g.SectorsPerFAT, 0);
  const TFATTypeRules* rules = FATRules(type);
  TBPB bpb;
  if (code == rc::Ok) code = ReadBPB(drive, sector, bpb);
  if (code == rc::Ok) code = WriteFATEntry(drive, start, g, 1, rules->EndOfChain);
  if (code == rc::Ok) code = WriteFATEntry(drive, start, g, 0, (rules->EndOfChain & ~0xFFu) | bpb.Media);
  if (code != rc::Ok) return code;
  if (type != TFileSystem::FAT32)
    return FillSectors(drive, static_cast<std::uint32_t>(start.Start + g.RootDirSector()), g.RootSectors, 0);
  std::uint32_t root = 0;
  code = FindFreeCluster(drive, start, g, 2, root);
  std::vector<std::uint8_t> zeros(g.ClusterBytes(), 0);
  if (code == rc::Ok) code = WriteCluster(drive, start, g, root, g.ClusterBytes(), zeros.data());
  if (code == rc::Ok) code = WriteFATEntry(drive, start, g, root, rules->EndOfChain);
  return code;
}

}  // namespace

TResult FormatFAT(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::uint32_t size,
                  TFileSystem type) {
  if (type == TFileSystem::DESTROYED) return WipeFAT(drive, start, sector, size);
  TResult code = CheckFATSize(drive, start, size, type);
  if (code == rc::Ok) code = WriteNewBootRecord(drive, start, sector, size, type);
  if (code == rc::Ok) code = ClearFATsAndRoot(drive, start, sector, type);
  return code;
}

TResult InstallFATBootCode(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, TBootCodeKind kind,
                           TFileSystem type) {
  if (IsFATType(type)) {
    TResult code = CheckFATLayoutOfType(sector, type);
    if (code == rc::Ok) code = CheckVolumeInsidePartition(drive, start, sector);
    if (code != rc::Ok) return code;
  }
  if (kind == TBootCodeKind::DosWindows && (type == TFileSystem::FAT12 || type == TFileSystem::FAT16)) {
    TBPB bpb;
    const TResult code = ReadBPB(drive, sector, bpb);
    if (code != rc::Ok || bpb.ReservedSectors < 1) return code;
    const auto code12or16 = GetFatBootTemplate(type == TFileSystem::FAT12 ? FatBootTemplate::DosFat12
                                                                          : FatBootTemplate::DosFat16);
    CopyRange(sector, code12or16, 0, 10);
    CopyRange(sector, code12or16, 54, 511);
    return rc::Ok;
  }
  if (kind == TBootCodeKind::DosWindows && type == TFileSystem::FAT32) {
    TBPB32 image;
    TResult code = ReadBPB32(drive, start, sector, image);
    if (code != rc::Ok || image.Bpb.ReservedSectors < 3) return code;
    CopyRange(sector, GetFatBootTemplate(FatBootTemplate::DosFat32), 0, 10);
    CopyRange(sector, GetFatBootTemplate(FatBootTemplate::DosFat32), 82, 511);
    code = WriteBootSector(drive, start.Start, sector);
    if (code == rc::Ok) {
      const auto second = GetFatBootTemplate(FatBootTemplate::DosFat32Second);
      std::vector<std::uint8_t> copy(std::max<std::size_t>(drive.BytesPerSector, kSectorBufferSize), 0);
      std::copy(second.begin(), second.end(), copy.begin());
      code = WriteSector(drive, start.Start + 2, copy.data());
    }
    if (code == rc::Ok) code = CopyBootRegionToBackup(drive, start, sector);
    return code;
  }
  if (kind == TBootCodeKind::FreeDos && type == TFileSystem::FAT12) {
    TBPB bpb;
    const TResult code = ReadBPB(drive, sector, bpb);
    if (code != rc::Ok || bpb.ReservedSectors < 1) return code;
    // The volume keeps its own serial number and label (bytes 39 to 53), so that the boot
    // record and the root directory agree.
    const auto freeDos = GetFatBootTemplate(FatBootTemplate::FreeDosFat12);
    CopyRange(sector, freeDos, 0, 10);
    CopyRange(sector, freeDos, 38, 38);
    CopyRange(sector, freeDos, 54, 511);
    return rc::Ok;
  }
  return rc::FileSystemNotSupported;
}
