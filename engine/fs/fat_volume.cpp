/*
 * Reads and writes the boot record, the FAT entries, the clusters and the FSInfo record of a FAT
 * volume. A boot record in a buffer is checked against the drive and turned into a geometry, which
 * the FAT and cluster functions then use to find their sectors. FAT access goes through whole
 * units of sectors, so that no entry is cut in two, and transfers run in blocks through one loop.
 * On FAT32, writes to the boot region are followed by a copy to the backup, which is taken from
 * the drive and so must come after them.
 */
#include "engine/fs/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/boot_sector_io.h"
#include "engine/fs/fat_layout.h"
#include "engine/tables/boot_record.h"

namespace {

// Must stay at or below 255, as the transfer functions take the sector count in one byte.
constexpr std::uint32_t kBlockSectors = 100;

bool GeometryDiffers(const TDriveInfo& drive, const TBPB& bpb) {
  return bpb.BytesPerSector != drive.BytesPerSector || bpb.SectorsPerTrack != drive.SectorsPerTrack ||
         bpb.Heads != drive.Heads;
}

bool IsFAT32TypeString(const TSectorBuffer& sector) {
  return std::memcmp(sector.data() + fatofs::TypeString32, FATRules(TFileSystem::FAT32)->TypeString, 8) == 0;
}

bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Sector range (relative to the FAT's start) of a window of whole units.
struct TFATSpan {
  std::uint32_t FirstSector;
  std::uint32_t Sectors;
};

// The first entry must start a unit, which makes the divisions exact. FAT12 entry 1024 with
// 512-byte sectors starts at byte 1536, sector 3 of the FAT. The span is cut at the FAT's end:
// with 4 sectors per FAT this three-sector unit shrinks to 1, so a write cannot run into what
// follows.
TResult UnitSpan(const TFATGeometry& g, std::uint32_t first, std::uint64_t roundedEntries, TFATSpan& span) {
  const std::uint64_t offset = std::uint64_t{first} * g.Bits / 8 / g.BytesPerSector;
  if (offset >= g.SectorsPerFAT) return rc::InvalidParameter;
  const std::uint64_t sectors = roundedEntries * g.Bits / 8 / g.BytesPerSector;
  span.FirstSector = static_cast<std::uint32_t>(offset);
  span.Sectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, g.SectorsPerFAT - offset));
  return rc::Ok;
}

std::uint64_t FATCopySector(TVolumeStart start, const TFATGeometry& g, std::uint32_t copy, std::uint32_t offset) {
  return std::uint64_t{start.Start} + g.ReservedSectors + std::uint64_t{copy} * g.SectorsPerFAT + offset;
}

// Cluster numbers start at 2: with the volume at sector 63, 233 sectors before the data and 4 per
// cluster, cluster 5 lies at 63 + 233 + 3 x 4 = 308. A byte count below a full cluster is allowed
// if it is whole sectors; 0 leads to no transfer.
TResult ClusterSector(TVolumeStart start, const TFATGeometry& g, std::uint32_t cluster, std::uint32_t byteCount,
                      std::uint64_t& sector, std::uint32_t& count) {
  if (!g.IsValidCluster(cluster) || byteCount % g.BytesPerSector != 0 || byteCount > g.ClusterBytes())
    return rc::InvalidParameter;
  sector = start.Start + g.FirstDataSector() + std::uint64_t{cluster - 2} * g.SectorsPerCluster;
  count = byteCount / g.BytesPerSector;
  return rc::Ok;
}

using TBlockTransfer = TResult (*)(const TDriveInfo&, std::uint32_t, void*, std::uint8_t);

TResult TransferInBlocks(const TDriveInfo& drive, std::uint64_t first, std::uint32_t count, std::uint8_t* buffer,
                         TBlockTransfer transfer) {
  // The transfer functions take 32-bit sector numbers, so the last one is checked before the first
  // block goes out and the cast below cannot cut it.
  if (count != 0 && first + count - 1 > 0xFFFFFFFFull) return rc::InvalidParameter;
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t n = std::min(kBlockSectors, count - done);
    const TResult code = transfer(drive, static_cast<std::uint32_t>(first + done),
                                  buffer + std::size_t{done} * drive.BytesPerSector, static_cast<std::uint8_t>(n));
    if (code != rc::Ok) return code;
    done += n;
  }
  return rc::Ok;
}

}  // namespace

// Takes the lowest of three limits: the last data cluster, the last FAT entry and the number just
// below the bad-cluster mark. 1000 clusters and 1536 entries give 1001. A result of 1 means no
// usable cluster, so a scan from 2 up to it is empty.
std::uint32_t TFATGeometry::HighestCluster() const {
  const TFATTypeRules* rules = FATRules(Type);
  if (!rules || FATEntries() < 3) return 1;
  std::uint64_t highest = std::min<std::uint64_t>(ClusterCount + 1, FATEntries() - 1);
  highest = std::min<std::uint64_t>(highest, rules->BadCluster - 1);
  return static_cast<std::uint32_t>(highest);
}

TFSInfoTail MakeFSInfoTail(std::uint32_t freeClusters, std::uint32_t nextFree) {
  TFSInfoTail tail{};
  std::memcpy(tail.data(), "rrAa", 4);
  std::memcpy(tail.data() + 4, &freeClusters, 4);
  std::memcpy(tail.data() + 8, &nextFree, 4);
  return tail;
}

TResult ReadSectors(const TDriveInfo& drive, std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) {
  return TransferInBlocks(drive, first, count, buffer, BlockReadSector);
}

TResult WriteSectors(const TDriveInfo& drive, std::uint64_t first, std::uint32_t count, std::uint8_t* buffer) {
  return TransferInBlocks(drive, first, count, buffer, BlockWriteSector);
}

// A missing signature clears bpb; a geometry mismatch still leaves it filled beside
// InvalidParameter, and GetFATTotalSectors relies on that.
TResult ReadBPB(const TDriveInfo& drive, const TSectorBuffer& sector, TBPB& bpb) {
  if (!IsBootSignature(sector.data())) {
    bpb = TBPB{};
    return rc::NoBootSignature;
  }
  std::memcpy(&bpb, sector.data() + fatofs::Bpb, sizeof bpb);
  return GeometryDiffers(drive, bpb) ? rc::InvalidParameter : rc::Ok;
}

// Stricter than ReadBPB: the hidden sectors must equal FirstSector and there must be no fixed root
// directory. The backup copy and the FSInfo update come through here, so they refuse a record that
// fails either test.
TResult ReadBPB32(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, TBPB32& image) {
  if (!IsBootSignature(sector.data())) {
    image = TBPB32{};
    return rc::NoBootSignature;
  }
  std::memcpy(&image, sector.data() + fatofs::Bpb, sizeof image);
  if (GeometryDiffers(drive, image.Bpb) || image.Bpb.HiddenSectors != start.FirstSector || image.Bpb.RootEntries != 0)
    return rc::InvalidParameter;
  return rc::Ok;
}

TResult ReadExtBPB(const TDriveInfo&, const TSectorBuffer& sector, TFileSystem type, TExtBPB& ext) {
  std::size_t offset;
  if (type == TFileSystem::FAT12 || type == TFileSystem::FAT16) offset = fatofs::ExtBpb16;
  else if (type == TFileSystem::FAT32) offset = fatofs::ExtBpb32;
  else return rc::FileSystemNotSupported;
  if (!IsBootSignature(sector.data())) {
    ext = TExtBPB{};
    return rc::NoBootSignature;
  }
  std::memcpy(&ext, sector.data() + offset, sizeof ext);
  return rc::Ok;
}

// The buffer is changed before the write and stays changed if the write fails. The backup step
// reads the boot region from the drive, so it has to follow WriteBootSector.
TResult WriteBPB(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, const TBPB& bpb) {
  if (!IsBootSignature(sector.data())) return rc::NoBootSignature;
  if (GeometryDiffers(drive, bpb)) return rc::InvalidParameter;
  std::memcpy(sector.data() + fatofs::Bpb, &bpb, sizeof bpb);
  TResult code = WriteBootSector(drive, start.Start, sector);
  if (code == rc::Ok && IsFAT32TypeString(sector)) code = CopyBootRegionToBackup(drive, start, sector);
  return code;
}

TResult WriteBPB32(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, const TBPB32& image) {
  if (!IsBootSignature(sector.data())) return rc::NoBootSignature;
  // Checked before anything is written, since the backup step would refuse such a record only
  // after the boot sector had changed.
  if (GeometryDiffers(drive, image.Bpb) || image.Bpb.HiddenSectors != start.FirstSector) return rc::InvalidParameter;
  std::memcpy(sector.data() + fatofs::Bpb, &image, sizeof image);
  TResult code = WriteBootSector(drive, start.Start, sector);
  if (code == rc::Ok) code = CopyBootRegionToBackup(drive, start, sector);
  return code;
}

void PutExtBPB(TSectorBuffer& sector, TFileSystem type, const TExtBPB& ext) {
  std::memcpy(sector.data() + (type == TFileSystem::FAT32 ? fatofs::ExtBpb32 : fatofs::ExtBpb16), &ext, sizeof ext);
}

// The type string inside ext decides the offset, not the one already in the sector, and must match
// a known string in all 8 characters.
TResult WriteExtBPB(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, const TExtBPB& ext) {
  std::size_t offset;
  if (std::memcmp(ext.FileSystemType, FATRules(TFileSystem::FAT12)->TypeString, 8) == 0 ||
      std::memcmp(ext.FileSystemType, FATRules(TFileSystem::FAT16)->TypeString, 8) == 0)
    offset = fatofs::ExtBpb16;
  else if (std::memcmp(ext.FileSystemType, FATRules(TFileSystem::FAT32)->TypeString, 8) == 0)
    offset = fatofs::ExtBpb32;
  else
    return rc::FileSystemNotSupported;
  if (!IsBootSignature(sector.data())) return rc::NoBootSignature;
  std::memcpy(sector.data() + offset, &ext, sizeof ext);
  TResult code = WriteBootSector(drive, start.Start, sector);
  // The backup must keep agreeing with the boot record, or other systems report the difference.
  if (code == rc::Ok && offset == fatofs::ExtBpb32) code = CopyBootRegionToBackup(drive, start, sector);
  return code;
}

namespace {

// The layout comes from the buffer in both modes; recordFromBuffer decides only whether the copy
// starts with that record or with the boot sector on the drive.
TResult BackUpBootRegion(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                         bool recordFromBuffer) {
  TBPB32 image;
  const TResult code = ReadBPB32(drive, start, sector, image);
  if (code != rc::Ok) return code;
  const std::uint32_t backup = image.BackupBootSector;
  const std::uint32_t reserved = image.Bpb.ReservedSectors;
  // Values that name no backup inside the reserved sectors end the work with Ok, because a volume
  // without a backup is not an error.
  if (backup == 0xFFFF || backup == 0 || backup >= reserved) return rc::Ok;
  // The copy ends where the reserved sectors do: a backup placed late (B above half the reserved
  // count) gets the boot sector and what follows as far as it fits, never the first FAT sectors.
  const std::uint32_t count = std::min(backup, reserved - backup);
  // With the backup at 6 of 32 reserved sectors, sectors 0 to 5 go to 6 to 11; at 20 of 32 only 12
  // fit. As count never exceeds backup, source and copy do not overlap.
  std::vector<std::uint8_t> region(std::size_t{count} * drive.BytesPerSector);
  TResult result = ReadSectors(drive, start.Start, count, region.data());
  if (result == rc::Ok && recordFromBuffer) {
    // The record padded with zeros to a whole sector, as WriteBootSector writes it.
    std::fill(region.begin(), region.begin() + drive.BytesPerSector, 0);
    std::copy_n(sector.begin(), std::min<std::size_t>(sector.size(), drive.BytesPerSector), region.begin());
  }
  if (result == rc::Ok) result = WriteSectors(drive, std::uint64_t{start.Start} + backup, count, region.data());
  return result;
}

}  // namespace

// For a boot record already on the drive: the copy takes the sector from there, so write it first.
TResult CopyBootRegionToBackup(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector) {
  return BackUpBootRegion(drive, start, sector, false);
}

// For a backup that must carry the record in the buffer, whatever the boot sector on the drive
// holds at that moment.
TResult WriteBootRegionBackup(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector) {
  return BackUpBootRegion(drive, start, sector, true);
}

TResult WriteFSInfoTail(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                        const TFSInfoTail& tail) {
  TBPB32 image;
  TResult code = ReadBPB32(drive, start, sector, image);
  if (code != rc::Ok) return code;
  const std::uint32_t where = image.FSInfoSector;
  if (where == 0 || where >= image.Bpb.ReservedSectors) return rc::InvalidParameter;
  std::vector<std::uint8_t> info(std::max<std::size_t>(drive.BytesPerSector, kSectorBufferSize));
  code = ReadSector(drive, start.Start + where, info.data());
  if (code != rc::Ok) return code;
  // The lead signature must be there before the sector is changed. ResizeFAT takes this code to
  // mean that there is no FSInfo record and carries on.
  if (std::memcmp(info.data(), "RRaA", 4) != 0) return rc::FileSystemNotSupported;
  std::memcpy(info.data() + kFSInfoTailOffset, tail.data(), tail.size());
  return WriteSector(drive, start.Start + where, info.data());
}

TResult UpdateFSInfo(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                     const TFSInfoTail& tail, TFileSystem type) {
  TResult code = WriteFSInfoTail(drive, start, sector, tail);
  // The FSInfo sector usually lies in the region that is backed up, so the copy is refreshed after
  // the tail is written.
  if (code == rc::Ok && type != TFileSystem::FAT12 && type != TFileSystem::FAT16)
    code = CopyBootRegionToBackup(drive, start, sector);
  return code;
}

TResult GetFATTotalSectors(const TDriveInfo& drive, const TSectorBuffer& sector, std::uint32_t& total) {
  TBPB bpb;
  const TResult code = ReadBPB(drive, sector, bpb);
  if (code == rc::NoBootSignature) return code;
  total = bpb.TotalSectors16 != 0 ? bpb.TotalSectors16 : bpb.TotalSectors32;
  return code;
}

TResult CheckVolumeInsidePartition(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector) {
  if (start.PartitionSectors == 0) return rc::Ok;
  std::uint32_t total = 0;
  const TResult code = GetFATTotalSectors(drive, sector, total);
  if (code != rc::Ok) return code;
  return total > start.PartitionSectors ? rc::InvalidParameter : rc::Ok;
}

// The geometry is complete only when the result is Ok, as some checks run after part of it is
// filled. The other functions divide by BytesPerSector and UnitEntries and count on the zero
// values being refused here.
TResult GetFATGeometry(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, TFileSystem type,
                       TFATGeometry& g) {
  const TFATTypeRules* rules = FATRules(type);
  if (!rules) return rc::FileSystemNotSupported;
  TBPB bpb;
  TResult code = ReadBPB(drive, sector, bpb);
  if (code != rc::Ok) return code;
  g = TFATGeometry{};
  g.Type = type;
  g.SectorsPerFAT = bpb.SectorsPerFAT16;
  // A zero 16-bit FAT size sends the other types to the FAT32 fields too, while FAT32 always needs
  // them for its root cluster. ReadBPB32 then also applies its hidden-sector and root-entry tests.
  if (type == TFileSystem::FAT32 || g.SectorsPerFAT == 0) {
    TBPB32 image;
    code = ReadBPB32(drive, start, sector, image);
    if (code != rc::Ok) return code;
    if (g.SectorsPerFAT == 0) g.SectorsPerFAT = image.SectorsPerFAT32;
    g.RootCluster = image.RootCluster & kFAT32EntryMask;
  }
  if (bpb.BytesPerSector == 0 || !IsPowerOfTwo(bpb.SectorsPerCluster) || bpb.ReservedSectors == 0 ||
      bpb.NumberOfFATs == 0 || g.SectorsPerFAT == 0)
    return rc::InvalidParameter;
  g.BytesPerSector = bpb.BytesPerSector;
  g.SectorsPerCluster = bpb.SectorsPerCluster;
  g.ReservedSectors = bpb.ReservedSectors;
  g.NumberOfFATs = bpb.NumberOfFATs;
  g.RootSectors = std::uint32_t{bpb.RootEntries} * 32 / bpb.BytesPerSector;
  g.TotalSectors = bpb.TotalSectors16 != 0 ? bpb.TotalSectors16 : bpb.TotalSectors32;
  g.ClusterCount = FATClusterCount(g.TotalSectors, g.ReservedSectors, g.NumberOfFATs, g.SectorsPerFAT,
                                   g.RootSectors, g.SectorsPerCluster);
  g.Bits = rules->Bits;
  // FAT12 entries take 12 bits and can straddle a sector border, but three sectors hold a whole
  // number: 1536 bytes are 1024 entries. One 512-byte sector holds 256 FAT16 or 128 FAT32 entries.
  g.UnitSectors = type == TFileSystem::FAT12 ? 3 : 1;
  g.UnitEntries = g.UnitSectors * g.BytesPerSector * 8 / g.Bits;
  if (g.UnitEntries == 0) return rc::InvalidParameter;
  // The FATs and the fixed root directory must lie inside the volume; the clusters do, as their
  // count comes from the total.
  if (g.FirstDataSector() > g.TotalSectors) return rc::InvalidParameter;
  return rc::Ok;
}

TResult CheckFATLayoutOfType(const TSectorBuffer& sector, TFileSystem type) {
  if (!IsBootSignature(sector.data())) return rc::NoBootSignature;
  TBPB bpb;
  std::memcpy(&bpb, sector.data() + fatofs::Bpb, sizeof bpb);
  const bool fixedRoot = bpb.RootEntries != 0, fat16Size = bpb.SectorsPerFAT16 != 0;
  switch (type) {
    case TFileSystem::FAT12:
    case TFileSystem::FAT16: return fixedRoot && fat16Size ? rc::Ok : rc::InvalidParameter;
    case TFileSystem::FAT32: return !fixedRoot && !fat16Size ? rc::Ok : rc::InvalidParameter;
    default: return rc::FileSystemNotSupported;
  }
}

TResult ReadFATWindow(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g, std::uint32_t first,
                      std::uint32_t entries, std::uint8_t* buffer, std::size_t bufferSize) {
  if (g.UnitEntries == 0 || first % g.UnitEntries != 0) return rc::InvalidParameter;
  // 300 FAT16 entries with 512-byte sectors become 2 units, which are 512 entries or 1024 bytes. A
  // 700-byte buffer holds the 600 bytes asked for but not the units, hence BufferTooSmall; below
  // 600 the code is InvalidParameter.
  const std::uint64_t units = (std::uint64_t{entries} + g.UnitEntries - 1) / g.UnitEntries;
  const std::uint64_t rounded = units * g.UnitEntries;
  if (bufferSize < std::uint64_t{entries} * g.Bits / 8) return rc::InvalidParameter;
  if (bufferSize < rounded * g.Bits / 8) return rc::BufferTooSmall;
  TFATSpan span;
  const TResult code = UnitSpan(g, first, rounded, span);
  if (code != rc::Ok) return code;
  const std::size_t bytes = std::size_t{span.Sectors} * g.BytesPerSector;
  // Past the end of the FAT there is nothing to read, so that part of the buffer is zeroed and
  // holds no stale entries.
  std::fill(buffer + bytes, buffer + rounded * g.Bits / 8, 0);
  return ReadSectors(drive, FATCopySector(start, g, 0, span.FirstSector), span.Sectors, buffer);
}

TResult ReadFATEntry(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g, std::uint32_t cluster,
                     std::uint32_t& value) {
  if (g.UnitEntries == 0 || cluster >= g.FATEntries()) return rc::InvalidParameter;
  // With 512-byte sectors, FAT12 cluster 3000 lies in the unit that starts at 2048, at index 952.
  // Asking for one entry is enough, since ReadFATWindow rounds up to the unit.
  const std::uint32_t first = cluster - cluster % g.UnitEntries;
  std::vector<std::uint8_t> unit(std::size_t{g.UnitSectors} * g.BytesPerSector);
  const TResult code = ReadFATWindow(drive, start, g, first, 1, unit.data(), unit.size());
  if (code == rc::Ok) value = GetFATEntryValue(unit.data(), cluster - first, g.Type);
  return code;
}

TResult WriteFATEntry(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g, std::uint32_t cluster,
                      std::uint32_t value) {
  if (g.UnitEntries == 0 || cluster >= g.FATEntries()) return rc::InvalidParameter;
  const std::uint32_t first = cluster - cluster % g.UnitEntries;
  std::vector<std::uint8_t> unit(std::size_t{g.UnitSectors} * g.BytesPerSector);
  TResult code = ReadFATWindow(drive, start, g, first, 1, unit.data(), unit.size());
  if (code != rc::Ok) return code;
  // Only this entry changes in the unit, but the unit comes from the first copy and goes to each
  // copy, so differing neighbours in the others are replaced too.
  SetFATEntryValue(unit.data(), cluster - first, value, g.Type);
  TFATSpan span;
  code = UnitSpan(g, first, g.UnitEntries, span);
  // Copies are written in order and the first error stops the loop, so the copies after it keep
  // their old contents.
  for (std::uint32_t copy = 0; code == rc::Ok && copy < g.NumberOfFATs; ++copy)
    code = WriteSectors(drive, FATCopySector(start, g, copy, span.FirstSector), span.Sectors, unit.data());
  return code;
}

TResult ReadCluster(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g, std::uint32_t cluster,
                    std::uint32_t byteCount, std::uint8_t* buffer) {
  std::uint64_t sector;
  std::uint32_t count;
  const TResult code = ClusterSector(start, g, cluster, byteCount, sector, count);
  return code != rc::Ok ? code : ReadSectors(drive, sector, count, buffer);
}

TResult WriteCluster(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g, std::uint32_t cluster,
                     std::uint32_t byteCount, std::uint8_t* buffer) {
  std::uint64_t sector;
  std::uint32_t count;
  // A partial byteCount writes the first sectors of the cluster and leaves the rest unchanged.
  const TResult code = ClusterSector(start, g, cluster, byteCount, sector, count);
  return code != rc::Ok ? code : WriteSectors(drive, sector, count, buffer);
}
