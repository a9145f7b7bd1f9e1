// The one door to a partition's contents: which file system it holds, its label, size and drive
// letter, resizing and relabelling, size limits, formatting, boot code, and the partition type IDs.
//
// A volume is addressed by a drive record and a TVolumeStart: Start numbers its first sector in the
// record's own addressing (0 for a locked letter volume), FirstSector is its true first sector on
// the hard disk, which the hidden-sector field, the FAT32 checks and the type ID need.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"

struct TFSData {
  std::string Label;  // FAT volume label without trailing blanks; empty for other kinds
  TFileSystem FileSystem = TFileSystem::DESTROYED;
  std::uint32_t Size = 0;          // FAT: total sectors of the boot record; extended: used size
  DriveNum DriveLetter = drv::None;  // 41h..59h, F3h when none is known
};

// FAT type from the type string, else EXTENDED for an extended boot record, else UNKNOWN.
TFileSystem DetectFileSystem(const TSectorBuffer& sector);

// A failed read of the first sector returns that read's code with FileSystem as the caller set it.
TResult GetFSData(const TDriveInfo& drive, TVolumeStart start, TFSData& data);
// Brings the partition to the wanted state: DESTROYED wipes a FAT volume, a FAT volume takes the new
// size and label, an extended partition checks the size against its logical drives.
TResult SetFSData(const TDriveInfo& drive, TVolumeStart start, const TFSData& wanted);
TResult GetFSSizeLimits(const TDriveInfo& drive, TVolumeStart start, std::uint32_t& minSize, std::uint32_t& maxSize);
// Kind 1 DOS/Windows boot code for any FAT type, kind 2 the FreeDOS loader (FAT12 only, else 231).
TResult MakeBootable(const TDriveInfo& drive, TVolumeStart start, std::uint8_t kind);
// Ok: FormatPartition with the same arguments would be possible (sizes the formatter refuses: false).
TResult CanFormat(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type, bool& ok);
// FAT12/16/32 creates a volume (with Label, when given); DESTROYED wipes a FAT volume and leaves
// anything else alone.
TResult FormatPartition(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type,
                        std::string_view label = {});
// The bytes at a volume's start where systems look for what makes it theirs: boot records, the
// superblocks of ext2/3/4 (1 KiB), swap (4 KiB) and btrfs (64 KiB).
inline constexpr std::uint32_t kVolumeHeadBytes = 128 * 1024;
// Sectors of the drive that hold a volume's marks, from its first sector as read: 128 KiB and, for
// a FAT boot record, its reserved sectors (counted in the record's own sector size, whatever
// geometry it names), where the FAT32 backup boot record lies.
std::uint64_t VolumeHeadSectors(const TDriveInfo& drive, const TSectorBuffer& first);
// Zeros the volume's head (VolumeHeadSectors, at least atLeast sectors), so that nothing there
// is taken for a volume any more; never beyond Size sectors.
TResult ClearVolumeStart(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, std::uint32_t atLeast = 0);
// Zeros Count sectors from Start: the first sector in a write of its own, flushed, then the rest
// (not flushed: the caller's next barrier follows).
TResult ZeroVolumeHead(const TDriveInfo& drive, TVolumeStart start, std::uint32_t count);

// 231 for an ID without a file system of ours (fs unchanged).
TResult PartitionIdToFileSystem(std::uint8_t id, TFileSystem& fs);
// The ID for a FAT volume of that type, place and size; 231 for other kinds (id unchanged).
TResult FileSystemToPartitionId(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem fs,
                                std::uint8_t& id);
