// The one door to a partition's contents: which file system it holds, its label, size and drive
// letter, resizing and relabelling, size limits, formatting, boot code, and the partition type IDs.
//
// A volume is addressed by a drive record and a TVolumeStart: Start numbers its first sector in the
// record's own addressing (0 for a locked letter volume), FirstSector is its true first sector on
// the hard disk, which the hidden-sector field, the FAT32 checks and the type ID need.
#pragma once
#include <cstdint>
#include <string>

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
// FAT12/16/32 creates a volume; DESTROYED wipes a FAT volume and leaves anything else alone.
TResult FormatPartition(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type);
// Zeros the volume's first sector and, when it holds a FAT boot record, the reserved sectors that
// record names (in its own sector size), whatever geometry it names; never beyond Size sectors.
TResult ClearVolumeStart(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size);

// 231 for an ID without a file system of ours (fs unchanged).
TResult PartitionIdToFileSystem(std::uint8_t id, TFileSystem& fs);
// The ID for a FAT volume of that type, place and size; 231 for other kinds (id unchanged).
TResult FileSystemToPartitionId(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem fs,
                                std::uint8_t& id);
