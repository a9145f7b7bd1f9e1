// The Windows NT device calls the disk layer uses, answered over the device map.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace win {

HANDLE CreateFileA(const std::string& name, std::uint32_t access, std::uint32_t share,
                   std::uint32_t creation, std::uint32_t flags);
bool CloseHandle(HANDLE h);
bool ReadFile(HANDLE h, void* buffer, std::uint32_t bytes, std::uint32_t* done);
bool WriteFile(HANDLE h, const void* buffer, std::uint32_t bytes, std::uint32_t* done);
// Every write so far through the device's store reaches the medium; the handle needs write access.
bool FlushFileBuffers(HANDLE h);
std::uint32_t SetFilePointer(HANDLE h, std::int32_t low, std::int32_t* high, std::uint32_t method);
bool DeviceIoControl(HANDLE h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                     std::uint32_t outSize, std::uint32_t* returned);
std::uint32_t GetLastError();
void SetLastError(std::uint32_t error);

std::uint32_t GetLogicalDrives();
std::uint32_t GetDriveTypeA(const std::string& root);
// Label of the volume at root ("C:\"); false when there is no such volume.
bool GetVolumeInformationA(const std::string& root, std::string& label);

// 1 Windows 95/98, 2 Windows NT; major.minor of the Windows version reported.
int GetPlatformId();
int GetWindowsMajorVersion();
int GetWindowsMinorVersion();

}  // namespace win
