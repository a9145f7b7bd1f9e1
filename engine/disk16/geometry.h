// Hard-disk geometry from the BIOS sources: function 08h, function 48h and the fixed-disk
// parameter tables, and the checks that choose between them.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

namespace wdwin {

inline constexpr std::uint32_t kLargeDisk = 0xFC0000;

// a lies between 0.99 x b and 1.01 x b.
bool WithinOnePercent(std::uint64_t a, std::uint64_t b);

// Function 41h: the extensions are usable for this disk.
bool CheckBiosExt(DriveNum drive);

// Function 08h. `extraCylinders` is 1 for floppies, 2 for hard disks (the BIOS keeps one back).
TResult GetParam08(DriveNum drive, TDriveInfo& info, int extraCylinders);

struct Fn48Result {
  TResult Code = rc::GeneralFailure;
  std::vector<std::uint8_t> Raw;  // the result buffer, 42h bytes
  std::uint16_t Flags = 0;
  std::uint32_t Cylinders = 0, Heads = 0, SectorsPerTrack = 0;
  std::uint64_t Total = 0;
  std::uint16_t BytesPerSector = 0;
};
Fn48Result GetDPB(DriveNum drive);

// The extended-parameter check ("DriveInfo48Valid"): 0, 1 (function 48h refused) or 201.
TResult CheckDriveInfo48(DriveNum drive);
// The extended-parameter method ("GetDriveInfo48").
TResult GetDriveInfo48(DriveNum drive, TDriveInfo& info);

// The fixed-disk parameter table of 80h to 83h ("GetHDPT"); `highestDisk` is the highest present hard disk.
TResult GetHDPT(DriveNum drive, DriveNum highestDisk, std::array<std::uint8_t, 16>& table);
// The table method: logical geometry, raised by the physical one and by function 48h.
TResult TableMethod(DriveNum drive, const std::array<std::uint8_t, 16>& table, TDriveInfo& info);
// The table check ("ParamHDPTValid").
TResult CheckHDPT(DriveNum drive, DriveNum highestDisk);

// The record of one hard disk as the library's load works it out.
TResult WorkOutGeometry(DriveNum drive, DriveNum highestDisk, TDriveInfo& info);

}  // namespace wdwin
