// The first sector of a volume moved through a one-sector buffer of 512 bytes, whatever the
// drive's own sector size (a larger sector is cut to its first 512 bytes, a write pads with zeros).
#pragma once
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"

TResult ReadBootSector(const TDriveInfo& drive, std::uint32_t sector, TSectorBuffer& buffer);
TResult WriteBootSector(const TDriveInfo& drive, std::uint32_t sector, const TSectorBuffer& buffer);
