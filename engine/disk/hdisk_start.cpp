// Start-up and shut-down of the disk layer.
#include <algorithm>
#include <cctype>

#include "engine/common/messages.h"
#include "engine/disk/hdisk.h"
#include "engine/disk/disk_library.h"
#include "engine/disk/nt_disk.h"
#include "platform/device_map.h"

namespace {

// Must run before the presence scan: on Windows NT it builds PhysicalDriveMap, from which
// ExistsDrive answers for hard disks. Any code but Ok ends the start.
TResult PreparePlatform() {
  switch (Platform()) {
    case 2: return EnumPhysicalDrives();
    case 1: return InstallDiskLibrary();
    default: return rc::GeneralFailure;
  }
}

}  // namespace

bool IsDebugParameter(const std::string& p) {
  if (p.size() < 6) return false;
  std::string head = p.substr(0, 6);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 7Fh can have.
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head == "/DEBUG";
}

// Each step relies on the one before: the tables are cleared, the device map is loaded, the
// platform is prepared, presence is scanned, and only then are the records read. On failure the
// code is both shown and returned, with ended set.
int HDiskStart(const std::vector<std::string>& args, bool& ended) {
  ended = false;
  SetDrivePresenceTest(&IsDrivePresent);  // disk messages name the disk only when there are several
  AllowSectorWrites();
  // Cleared so that a second start does not keep drives found by an earlier one.
  DriveTable.fill(TDriveInfo{});
  FloppyPresent.fill(false);
  CDROMPresent.fill(false);
  HardDiskPresent.fill(false);
  PhysicalDriveMap.fill(-1);

  std::string mapError;
  if (!win::ReloadDeviceMap(mapError)) {
    ShowPlainMessage(mapError);
    ShowPlainMessage("Runtime Error " + std::to_string(rc::CannotOpen) + " (HDISK:Initialize)");
    ended = true;
    return rc::CannotOpen;
  }

  if (TResult r = PreparePlatform(); r != rc::Ok) {
    ShowPlainMessage("Runtime Error " + std::to_string(r) + " (HDISK:Initialize)");
    ended = true;
    return r;
  }

  // From here on IsDrivePresent answers from these tables; ExistsDrive is what asks the platform.
  for (DriveNum d = drv::FloppyA; d <= drv::FloppyB; ++d) FloppyPresent[d] = ExistsDrive(d);
  for (DriveNum d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d)
    HardDiskPresent[d - drv::FirstHardDisk] = ExistsDrive(d);
  for (DriveNum d = drv::FirstCdrom; d <= drv::LastCdrom; ++d) CDROMPresent[d - drv::FirstCdrom] = ExistsDrive(d);

  for (DriveNum d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d) {
    if (!HardDiskPresent[d - drv::FirstHardDisk]) continue;
    TDriveInfo& info = DriveTable[d - drv::FirstHardDisk];
    // GetDriveInfo would only hand back the empty table record here, so the device itself is
    // asked. One present disk that cannot be read ends the start.
    if (TResult r = GetDriveInfoInt(d, info); r != rc::Ok) {
      ShowPlainMessage("Runtime Error " + std::to_string(r) + " on DriveNum " + std::to_string(d) +
                       " (HDISK:GetDriveInfoInt)");
      ended = true;
      return r;
    }
  }

  // args[0] is the program itself. Whatever follows the six characters goes to the report:
  // "/debugABC" passes "ABC".
  if (args.size() > 1 && IsDebugParameter(args[1])) {
    ended = true;
    return WriteDebugReport(args[1].substr(6)) ? 0 : rc::FileNotOpened;
  }
  return 0;
}

void HDiskStop() {
  // Also after a failed start: a library file may have been written without being loaded.
  RemoveDiskLibrary();
  win::SetDeviceMapOverride(std::nullopt);
}
