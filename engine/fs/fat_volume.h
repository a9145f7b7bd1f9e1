// Access to an existing FAT volume: boot record, FSInfo record, FAT entries and clusters.
// `sector` is always the caller's buffer holding the volume's first sector as read.
#pragma once
#include <array>
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"

// The layout of a volume as its boot record describes it (sector numbers relative to Start).
struct TFATGeometry {
  TFileSystem Type = TFileSystem::UNKNOWN;
  std::uint32_t BytesPerSector = 0;
  std::uint32_t SectorsPerCluster = 0;
  std::uint32_t ReservedSectors = 0;
  std::uint32_t NumberOfFATs = 0;
  std::uint32_t RootSectors = 0;
  std::uint32_t SectorsPerFAT = 0;  // F
  std::uint32_t TotalSectors = 0;
  std::uint32_t RootCluster = 0;    // FAT32 only
  std::uint64_t ClusterCount = 0;   // N
  std::uint32_t Bits = 0;           // per FAT entry
  std::uint32_t UnitSectors = 0;    // 3 on FAT12, else 1
  std::uint32_t UnitEntries = 0;

  std::uint64_t RootDirSector() const { return ReservedSectors + std::uint64_t{NumberOfFATs} * SectorsPerFAT; }
  std::uint64_t FirstDataSector() const { return RootDirSector() + RootSectors; }
  // Entries the FAT has room for (clusters 0 and 1 included).
  std::uint64_t FATEntries() const { return std::uint64_t{SectorsPerFAT} * BytesPerSector * 8 / Bits; }
  // Highest valid cluster: N + 1, or less when the FAT is too small for N clusters.
  std::uint32_t HighestCluster() const;
  std::uint32_t ClusterBytes() const { return SectorsPerCluster * BytesPerSector; }
  bool IsValidCluster(std::uint64_t cluster) const { return cluster >= 2 && cluster <= HighestCluster(); }
};

// The FSInfo fields at 484..507: "rrAa", free count, next free, 12 zero bytes.
using TFSInfoTail = std::array<std::uint8_t, 24>;
inline constexpr std::size_t kFSInfoTailOffset = 484;
TFSInfoTail MakeFSInfoTail(std::uint32_t freeClusters, std::uint32_t nextFree);
inline constexpr std::uint32_t kFSInfoUnknown = 0xFFFFFFFF;

// Boot record.
TResult ReadBPB(const TDriveInfo& drive, const TSectorBuffer& sector, TBPB& bpb);
TResult ReadBPB32(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, TBPB32& image);
TResult ReadExtBPB(const TDriveInfo& drive, const TSectorBuffer& sector, TFileSystem type, TExtBPB& ext);
TResult WriteBPB(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, const TBPB& bpb);
TResult WriteBPB32(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, const TBPB32& image);
// Writes sector Start; on FAT32 also refreshes the backup boot region.
TResult WriteExtBPB(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, const TExtBPB& ext);
// The extended block into the record in memory, at the place of the type; nothing is written.
void PutExtBPB(TSectorBuffer& sector, TFileSystem type, const TExtBPB& ext);
// Copies the sectors before the backup to it, as many as fit between the backup and the end of the
// reserved sectors; nothing when there is none or it lies outside the reserved sectors.
TResult CopyBootRegionToBackup(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector);
// The same with the boot record taken from `sector`, not from the disk: a new volume's backup is
// written before its boot record.
TResult WriteBootRegionBackup(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector);
TResult UpdateFSInfo(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                     const TFSInfoTail& tail, TFileSystem type);
// UpdateFSInfo without the backup: for a boot record still in memory, whose backup follows.
TResult WriteFSInfoTail(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                        const TFSInfoTail& tail);
// Total is set even when the geometry check gives 201.
TResult GetFATTotalSectors(const TDriveInfo& drive, const TSectorBuffer& sector, std::uint32_t& total);
// 201 when the boot record claims more sectors than the partition around it holds (where that is
// known): its layout would place directories and clusters in the next partition.
TResult CheckVolumeInsidePartition(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector);

// Layout from the boot record; 201 on a geometry mismatch, fields that describe no volume, or FATs
// and root directory that reach beyond its total sectors.
TResult GetFATGeometry(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, TFileSystem type,
                       TFATGeometry& geometry);

// 201 when the boot record's layout contradicts the type its type string names: FAT12 and FAT16 keep
// a fixed root directory and a 16-bit FAT size, FAT32 neither. Reading goes by the type string
// alone; what writes by it checks this first, or it would put FAT12/16 fields over FAT32 ones.
TResult CheckFATLayoutOfType(const TSectorBuffer& sector, TFileSystem type);

// FAT entries (201 for an entry outside the FAT).
TResult ReadFATEntry(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& geometry,
                     std::uint32_t cluster, std::uint32_t& value);
TResult WriteFATEntry(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& geometry,
                      std::uint32_t cluster, std::uint32_t value);
// Reads or writes a window of whole FAT units of the first FAT (writes go to every copy).
// `first` must be a unit boundary; the buffer holds `entries` rounded up to whole units.
TResult ReadFATWindow(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& geometry,
                      std::uint32_t first, std::uint32_t entries, std::uint8_t* buffer, std::size_t bufferSize);

// Clusters 2 to N + 1 only; byteCount is a multiple of the sector size.
TResult ReadCluster(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& geometry,
                    std::uint32_t cluster, std::uint32_t byteCount, std::uint8_t* buffer);
TResult WriteCluster(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& geometry,
                     std::uint32_t cluster, std::uint32_t byteCount, std::uint8_t* buffer);

// Multi-sector transfers of any length, in blocks of 100 sectors.
TResult ReadSectors(const TDriveInfo& drive, std::uint64_t first, std::uint32_t count, std::uint8_t* buffer);
TResult WriteSectors(const TDriveInfo& drive, std::uint64_t first, std::uint32_t count, std::uint8_t* buffer);
