// How FAT12, FAT16 and FAT32 volumes are laid out and recognised: constants per FAT type, type ID,
// cluster and FAT size, and every field of a new boot record. Pure computation, no sector I/O.
#pragma once
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"

struct TFATTypeRules {
  std::uint32_t Bits;            // bits per FAT entry
  std::uint32_t MaxClusters;     // largest cluster count the program creates
  std::uint32_t MinClusters;     // smallest cluster count that still reads as this type
  std::uint32_t LastUsedFloor;   // floor of the last used cluster (minimum size keeps N = floor + 1)
  std::uint32_t BadCluster;
  std::uint32_t EndOfChain;
  std::uint32_t RootSectors;     // fixed root directory sectors (FAT12 on a floppy: 14)
  const char* TypeString;        // 8 characters
};

// Rules of a FAT type; nullptr for any other value.
const TFATTypeRules* FATRules(TFileSystem type);

inline constexpr std::uint32_t kFATFreeValue = 0;
inline constexpr std::uint32_t kFAT32EntryMask = 0x0FFFFFFF;
inline constexpr std::uint32_t kFAT12MinClusterBytes = 4096;
inline constexpr std::uint32_t kCHSBoundary = 0xFB0400;  // 1024 x 255 x 63 sectors

// Floppies for the layout rules: the BIOS floppies and the letters A: and B:.
constexpr bool IsFloppyDrive(DriveNum d) { return d == 0x00 || d == 0x01 || d == 0x41 || d == 0x42; }

// A MiB and a GiB in sectors of the given size (0 when the size is 0).
std::uint32_t SectorsPerMiB(std::uint32_t bytesPerSector);
std::uint32_t SectorsPerGiB(std::uint32_t bytesPerSector);

// FAT type from the type string of a boot record (55h AAh required); UNKNOWN otherwise.
TFileSystem GetFATType(const TSectorBuffer& sector);

TResult GetFATPartitionId(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, std::uint8_t& id,
                          TFileSystem type);
// 0, 201 (beyond the drive or outside the type's size range) or 231 (no FAT type).
TResult CheckFATSize(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type);
TResult GetSectorsPerCluster(const TDriveInfo& drive, std::uint32_t bytesPerSector, std::uint32_t size,
                             std::uint8_t& sectorsPerCluster, TFileSystem type);
TResult GetMediaByte(const TDriveInfo& drive, std::uint8_t& media);
// Smallest FAT that has an entry for every data cluster plus entries 0 and 1; 0 for no FAT type.
std::uint32_t CalcSectorsPerFAT(TFileSystem type, std::uint32_t total, std::uint32_t reserved,
                                std::uint32_t rootSectors, std::uint32_t sectorsPerCluster,
                                std::uint32_t bytesPerSector, std::uint32_t fats);
// Data clusters of a volume: (total - reserved - FATs x F - root) div SPC, 0 when nothing is left.
std::uint64_t FATClusterCount(std::uint64_t total, std::uint64_t reserved, std::uint64_t fats, std::uint64_t fatSize,
                              std::uint64_t rootSectors, std::uint64_t sectorsPerCluster);
// True when a volume of this type may hold that many clusters.
bool IsClusterCountOfType(std::uint64_t clusters, TFileSystem type);

TResult BuildBPB(const TDriveInfo& drive, TVolumeStart start, TFileSystem type, std::uint32_t size, TBPB& bpb);
TResult BuildBPB32(const TBPB& bpb, TFileSystem type, std::uint32_t size, TBPB32& image);
TResult BuildExtBPB(const TDriveInfo& drive, TFileSystem type, TExtBPB& ext);
// Ok tells whether a format of this size and type is possible; refused sizes give Ok = false and 0.
TResult CheckFATFormat(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type, bool& ok);

// The generator of volume serial numbers: seeded from the clock on first use, or by a test.
void SeedFATSerials(std::uint32_t seed);
std::uint32_t NextFATSerial();

// One FAT entry inside a buffer that starts at an even entry (FAT32 values are masked to 28 bits).
std::uint32_t GetFATEntryValue(const std::uint8_t* fat, std::uint32_t index, TFileSystem type);
// Keeps the other FAT12 entry of the same three bytes and the top four bits of a FAT32 entry.
void SetFATEntryValue(std::uint8_t* fat, std::uint32_t index, std::uint32_t value, TFileSystem type);
