#include "engine/fs/fat_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/boot_sector_io.h"
#include "engine/fs/bootcode/fat_boot_templates.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_size.h"
#include "engine/fs/fat_volume.h"
#include "engine/fs/fs_dispatch.h"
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
  TResult result = ZeroVolumeHead(drive, start, count);
  if (result == rc::Ok && count != 0) result = FlushDrive(drive);
  return result;
}

// The boot-code template's ranges into the buffer, nothing written; `put` stays false when the
// volume has too few reserved sectors for the code (no error).
TResult PutBootCode(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, TBootCodeKind kind,
                    TFileSystem type, bool& put) {
  put = false;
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
    put = true;
    return rc::Ok;
  }
  if (kind == TBootCodeKind::DosWindows && type == TFileSystem::FAT32) {
    TBPB32 image;
    const TResult code = ReadBPB32(drive, start, sector, image);
    if (code != rc::Ok || image.Bpb.ReservedSectors < 3) return code;
    CopyRange(sector, GetFatBootTemplate(FatBootTemplate::DosFat32), 0, 10);
    CopyRange(sector, GetFatBootTemplate(FatBootTemplate::DosFat32), 82, 511);
    put = true;
    return rc::Ok;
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
    put = true;
    return rc::Ok;
  }
  return rc::FileSystemNotSupported;
}

TResult WriteSecondFAT32BootSector(const TDriveInfo& drive, TVolumeStart start) {
  const auto second = GetFatBootTemplate(FatBootTemplate::DosFat32Second);
  std::vector<std::uint8_t> copy(std::max<std::size_t>(drive.BytesPerSector, kSectorBufferSize), 0);
  std::copy(second.begin(), second.end(), copy.begin());
  return WriteSector(drive, start.Start + 2, copy.data());
}

// The new boot record in the buffer and its layout; nothing is written.
TResult BuildNewBootRecord(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::uint32_t size,
                           TFileSystem type, TFATGeometry& g) {
  std::fill(sector.begin(), sector.end(), 0);
  SetBootSignature(sector.data());
  TBPB bpb;
  TResult code = BuildBPB(drive, start, type, size, bpb);
  if (code == rc::Ok) std::memcpy(sector.data() + fatofs::Bpb, &bpb, sizeof bpb);
  if (code == rc::Ok && type == TFileSystem::FAT32) {
    TBPB32 image;
    code = BuildBPB32(bpb, type, size, image);
    if (code == rc::Ok) std::memcpy(sector.data() + fatofs::Bpb, &image, sizeof image);
  }
  TExtBPB ext;
  if (code == rc::Ok) code = BuildExtBPB(drive, type, ext);
  if (code == rc::Ok) PutExtBPB(sector, type, ext);
  bool put = false;
  if (code == rc::Ok) code = PutBootCode(drive, start, sector, TBootCodeKind::DosWindows, type, put);
  if (code == rc::Ok) code = GetFATGeometry(drive, start, sector, type, g);
  return code;
}

// FSInfo (cluster 2 will hold the root directory), the second boot sector and the backup of the
// boot region, all before the boot record itself.
TResult WriteFAT32BootRegion(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                             const TFATGeometry& g) {
  TBPB32 image;
  TResult code = ReadBPB32(drive, start, sector, image);
  if (code != rc::Ok) return code;
  std::vector<std::uint8_t> info(std::max<std::size_t>(drive.BytesPerSector, kSectorBufferSize), 0);
  std::memcpy(info.data(), "RRaA", 4);
  const TFSInfoTail tail = MakeFSInfoTail(static_cast<std::uint32_t>(g.ClusterCount - 1), 2);
  std::copy(tail.begin(), tail.end(), info.begin() + kFSInfoTailOffset);
  SetBootSignature(info.data());
  code = WriteSector(drive, start.Start + image.FSInfoSector, info.data());
  if (code == rc::Ok) code = WriteSecondFAT32BootSector(drive, start);
  if (code == rc::Ok) code = WriteBootRegionBackup(drive, start, sector);
  return code;
}

TResult ClearFATsAndRoot(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                         const TFATGeometry& g, TFileSystem type) {
  TResult code = rc::Ok;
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
                  TFileSystem type, std::string_view label) {
  if (type == TFileSystem::DESTROYED) return WipeFAT(drive, start, sector, size);
  // A format cut off at any write leaves nothing that looks like a volume: the old boot record
  // (with its FAT32 backup and other systems' marks) goes first, the new one is written last.
  TResult code = CheckFATSize(drive, start, size, type);
  TFATGeometry g;
  if (code == rc::Ok) code = BuildNewBootRecord(drive, start, sector, size, type, g);
  // Write barriers keep that order on the disk across a power loss: the cleared head, the FATs and
  // the root, and on FAT32 the boot region with its backup record are each durable before the next.
  if (code == rc::Ok) code = ClearVolumeStart(drive, start, size);
  if (code == rc::Ok) code = FlushDrive(drive);
  if (code == rc::Ok) code = ClearFATsAndRoot(drive, start, sector, g, type);
  // The label is part of the volume: its entry lies in the root before the record names it.
  if (code == rc::Ok) code = LabelNewFATVolume(drive, start, sector, type, label);
  if (code == rc::Ok) code = FlushDrive(drive);
  if (code == rc::Ok && type == TFileSystem::FAT32) {
    code = WriteFAT32BootRegion(drive, start, sector, g);
    if (code == rc::Ok) code = FlushDrive(drive);
  }
  if (code == rc::Ok) code = WriteBootSector(drive, start.Start, sector);
  // Success is reported only for a volume that is on the disk.
  if (code == rc::Ok) code = FlushDrive(drive);
  return code;
}

TResult InstallFATBootCode(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, TBootCodeKind kind,
                           TFileSystem type) {
  bool put = false;
  TResult code = PutBootCode(drive, start, sector, kind, type, put);
  if (code != rc::Ok || !put || kind != TBootCodeKind::DosWindows || type != TFileSystem::FAT32) return code;
  // FAT32 writes its own sectors: the record, the second boot sector and the backup.
  code = WriteBootSector(drive, start.Start, sector);
  if (code == rc::Ok) code = WriteSecondFAT32BootSector(drive, start);
  if (code == rc::Ok) code = CopyBootRegionToBackup(drive, start, sector);
  return code;
}
