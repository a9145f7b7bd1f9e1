// The boot manager's partition list of one disk (sector 1) and its own dummy partition.
#pragma once
#include <cstdint>

#include "engine/bootmgr/boot_menu_types.h"
#include "engine/common/result_codes.h"

inline constexpr std::size_t kOwnPartitionOffset = 240;
inline constexpr std::size_t kListNamesOffset = 256;
inline constexpr std::size_t kListNameSize = 16;

// The result is the code of the last entry decoded (158 of an earlier entry does not
// survive); entries after a decoding failure, and all entries when the read fails, are unused.
TResult ReadBootManagerPartitions(const TDriveInfo& drive, TBootManagerList& list);
// Read-modify-write of sector 1; nothing is written after an encoding error.
TResult WriteBootManagerPartitions(const TDriveInfo& drive, const TBootManagerList& list);
// Bytes 240 to 255 of a sector-1 image: type 00h, or B0h with one sector; else 201.
TResult ReadOwnPartition(const TDriveInfo& drive, const std::uint8_t* sector1, std::uint32_t& start);
