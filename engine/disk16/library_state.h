// The library's own drive table, filled when it loads, and its start and stop.
#pragma once
#include <array>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "platform/dpmi_services.h"

namespace wdwin {

extern std::array<TDriveInfo, 8> LibraryDriveTable;
extern DriveNum LibraryHighestDisk;

// The load: refuses Windows NT (a message on standard output), then works out the geometry of
// every disk from 80h up to the highest present one. 0, or the code that fails the load.
int StartLibrary(const DpmiServices* services);
void StopLibrary();

// The Windows NT test: no enhanced mode reported and OS=Windows_NT.
bool RunningUnderNT();

TResult GetDriveInfo(DriveNum drive, TDriveInfo& info);

}  // namespace wdwin
