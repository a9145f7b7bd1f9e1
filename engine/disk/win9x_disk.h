// The Windows 95/98 path of the disk layer: calls of the 16-bit disk library through the flat
// thunk, the VWIN32 requests for drive letters and the model names through SMARTVSD.
#pragma once
#include <cstdint>
#include <string>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "platform/win_types.h"

bool ThunkExistsDrive(DriveNum drive);
TResult ThunkGetDriveInfo(DriveNum drive, TDriveInfo& info);
TResult ThunkBlockIO(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint32_t count, void* buffer);
TResult GetLDDNum9x(DriveNum drive, std::uint32_t sector, DriveNum& letter);
// Appends the library's block to the file; nothing for a name longer than 255 characters.
void ThunkDebugDriveInfo(DriveNum drive, const std::string& fileName);

TResult VWin32Ioctl(win::DIOC_REGISTERS& regs);
TResult GetDriveMapInfo9x(DriveNum letter, std::uint8_t (&info)[16]);
TResult GetVolumeInfo9x(DriveNum letter, TDriveInfo& info);
TResult VWin32AbsoluteIO(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint32_t count, void* buffer);
// DOS drive reset 710Dh with CX = 1 (flush the buffers and cache of the letter); 101 when refused.
TResult FlushVolume9x(const TDriveInfo& info);
TResult LockVolume9x(TDriveInfo& info);
TResult UnlockVolume9x(TDriveInfo& info);
std::string GetIdeModel9x(DriveNum drive);
