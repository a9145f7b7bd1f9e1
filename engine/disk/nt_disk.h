// The Windows NT path of the disk layer: physical drives and volumes opened as files.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "platform/win_types.h"

// For each hard disk 80h..87h the number n of "\\.\PHYSICALDRIVE" + n, -1 when none.
extern std::array<std::int32_t, 8> PhysicalDriveMap;

TResult EnumPhysicalDrives();
bool ExistsDriveNT(DriveNum drive);
TResult GetDriveInfoNT(DriveNum drive, TDriveInfo& info);
std::string GetIdeModelNT(DriveNum drive);
TResult SectorIONT(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint32_t count, void* buffer);
// FlushFileBuffers on the drive's device (the lock handle when the record holds one); a refused
// flush is 101 and is not tried again: the writes it should have kept may be lost already.
TResult FlushDriveNT(const TDriveInfo& info);
TResult LockVolumeNT(TDriveInfo& info);
TResult UnlockVolumeNT(TDriveInfo& info);
TResult GetPartitionInfoNT(DriveNum letter, win::PARTITION_INFORMATION& partition);
TResult GetLDDNumNT(DriveNum drive, std::uint32_t sector, DriveNum& letter);
TResult CheckAdminNT();

// Device name of a drive for transfers ("\\.\PHYSICALDRIVE0", "\\.\C:", "\\.\A:"); empty when none.
std::string DeviceNameNT(DriveNum drive);
