// Sector transfers with INT 13h: CHS calls split at track ends, or the extended calls.
#pragma once
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

namespace wdwin {

TResult BlockIO(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint8_t* buffer, std::uint32_t count);

}  // namespace wdwin
