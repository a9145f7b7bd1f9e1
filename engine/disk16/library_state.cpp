/*
 * Works out the hard disks once at load and answers later requests for them from
 * LibraryDriveTable, indexed by drive number minus 80h. StartLibrary has to come first, and it
 * stores the services before the first BIOS call. Floppies are not in the table and are asked anew
 * each time.
 */
#include "engine/disk16/library_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/disk16/geometry.h"
#include "engine/disk16/presence.h"
#include "engine/disk16/real_mode.h"

namespace wdwin {

std::array<TDriveInfo, 8> LibraryDriveTable{};
DriveNum LibraryHighestDisk = drv::None;

bool RunningUnderNT() {
  DpmiRegisters r{};
  r.EAX = 0x1600;
  r = RealInterrupt(0x2F, r);
  const char* os = std::getenv("OS");
  // AL = 0 also occurs under plain DOS, so the OS variable must agree before the load is refused.
  return AL(r) == 0 && os && std::strcmp(os, "Windows_NT") == 0;
}

int StartLibrary(const DpmiServices* services) {
  SetServices(services);
  LibraryDriveTable.fill(TDriveInfo{});
  if (RunningUnderNT()) {
    std::fputs("This program cannot run under Windows NT/2000!\n", stdout);
    std::fflush(stdout);
    return 1;
  }
  LibraryHighestDisk = HighestHardDisk();
  if (LibraryHighestDisk == drv::None) return 0;
  for (DriveNum d = drv::FirstHardDisk; d <= LibraryHighestDisk; ++d) {
    TDriveInfo& info = LibraryDriveTable[d - drv::FirstHardDisk];
    // The first disk that fails ends the load with its code.
    if (TResult r = WorkOutGeometry(d, LibraryHighestDisk, info); r != rc::Ok) return r;
  }
  return 0;
}

void StopLibrary() { LibraryDriveTable.fill(TDriveInfo{}); }

TResult GetDriveInfo(DriveNum drive, TDriveInfo& info) {
  if (drv::IsFloppy(drive)) {
    // The copy keeps the caller's record unchanged when the BIOS refuses the drive.
    TDriveInfo f = info;
    if (GetParam08(drive, f, 1) != rc::Ok) return rc::InvalidDrive;
    f.ExtFlag = 0;
    f.MethodFlag = 0;
    info = f;
    return rc::Ok;
  }
  if (drv::IsHardDisk(drive)) {
    info = LibraryDriveTable[drive - drv::FirstHardDisk];
    return rc::Ok;
  }
  return rc::InvalidDrive;
}

}  // namespace wdwin
