// Creating an empty FAT volume, wiping one, and installing boot code into a FAT boot record.
#pragma once
#include <cstdint>
#include <string_view>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"

enum class TBootCodeKind : std::uint8_t {
  DosWindows = 1,
  FreeDos = 2,
};

// `sector` holds sector Start as read. Type DESTROYED wipes the reserved sectors of a FAT volume.
// A new volume gets Label (normalised; none when empty) before its boot record is written.
TResult FormatFAT(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::uint32_t size,
                  TFileSystem type, std::string_view label = {});
// Changes the buffer (the caller writes it to Start); FAT32 also writes its second sector and backup.
TResult InstallFATBootCode(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, TBootCodeKind kind,
                           TFileSystem type);
