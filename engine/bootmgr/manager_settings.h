// The boot manager's password and dummy-partition start of one disk.
#pragma once
#include "engine/bootmgr/boot_menu_types.h"
#include "engine/common/result_codes.h"

TResult ReadBootManagerSettings(const TDriveInfo& drive, TBootManagerSettings& settings);
// Changes only sector 3 bytes 480 to 492 and sector 1 bytes 240 to 255 of the track.
TResult WriteBootManagerSettings(const TDriveInfo& drive, const TBootManagerSettings& settings);
