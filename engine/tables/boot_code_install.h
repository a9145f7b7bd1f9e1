// Boot code of the MBR and of the EBRs, taken from the program's code resources.
#pragma once
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

inline constexpr const char* kEbrCodeResource = "BEBootstrapAsmCode";
inline constexpr const char* kMbrCodeResource = "BSBootstrapAsmCode";

// Copies the code into Buffer, whose capacity is Size on entry; Size is the code's length on return.
// 6 when the resource is missing, 204 (and Size 0) when it does not fit.
TResult LoadEBRCode(std::uint8_t* buffer, std::uint16_t& size);
TResult LoadMBRCode(std::uint8_t* buffer, std::uint16_t& size);

// Replaces bytes 0 to 445 of the boot-record image with the EBR code (rest of the area zeroed)
// and sets the signature. 15 when the drive is no present hard disk.
TResult PutEBRCode(const TDriveInfo& drive, std::uint8_t* image);

// Read-modify-write of one sector: the EBR code into bytes 0 to 445.
TResult InstallEBRCode(const TDriveInfo& drive, std::uint32_t sector);
// The MBR code into bytes 0 to 431 of sector 0; entries and bytes 432 to 445 stay.
TResult InstallMBRCode(const TDriveInfo& drive);
// Zeroes bytes 0 to 445 of the sector.
TResult ClearBootCode(const TDriveInfo& drive, std::uint32_t sector);
