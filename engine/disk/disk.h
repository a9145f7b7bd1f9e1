// The facade over the disk layer that tables, command line and windows call.
#pragma once
#include <string>

#include "engine/disk/hdisk.h"

bool DriveExists(DriveNum drive);
DriveNum GetLastHardDisk();
TResult QueryDriveInfo(DriveNum drive, TDriveInfo& info);
TResult GetPartitionDriveLetter(DriveNum drive, std::uint32_t sector, DriveNum& letter);
TResult LockDrive(TDriveInfo& info);
TResult UnlockDrive(TDriveInfo& info);
TResult CheckDiskAccess();
TResult IsDiskAccessBlocked();
// The computed value is stored even when the check fails.
TResult ChsToLba(const TDriveInfo& info, const TCHS& chs, std::uint32_t& sector);
TResult LbaToChs(const TDriveInfo& info, std::uint32_t sector, TCHS& chs);
void GetDriveRoot(DriveNum drive, std::string& root);
DriveNum GetPathDrive(const std::string& path);
