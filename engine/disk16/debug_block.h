// The library's block of the diagnostics file for one hard disk.
#pragma once
#include <string>

#include "engine/disk/drive_types.h"

namespace wdwin {

std::string DebugBlock(DriveNum drive, DriveNum highestDisk);
void AppendDebugBlock(DriveNum drive, DriveNum highestDisk, const std::string& file);

}  // namespace wdwin
