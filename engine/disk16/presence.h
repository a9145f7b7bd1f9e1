// Which floppies, CD-ROM boot devices and hard disks the BIOS offers.
#pragma once
#include "engine/disk/drive_types.h"

namespace wdwin {

bool ExistsDrive(DriveNum drive);
// The highest present hard disk, F3h when none.
DriveNum HighestHardDisk();
// Number of IPL entries of type 3 (CD-ROM) that the BIOS boot services (BBS) report; 0 on any failure.
int CountBootCdroms();

}  // namespace wdwin
