// The drive letter of a partition, through DOS's drive map information.
#pragma once
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

namespace wdwin {

TResult GetLDDNum(DriveNum drive, std::uint32_t sector, DriveNum& letter);

}  // namespace wdwin
