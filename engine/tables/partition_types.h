// Partition type IDs and their names.
#pragma once
#include <array>
#include <cstdint>
#include <string>

inline constexpr std::size_t kPartitionTypeNameCount = 104;
// "ID: name", ID in two upper-case hex digits; not strictly sorted, E4h appears twice.
extern const std::array<const char*, kPartitionTypeNameCount> PartitionTypeNames;

inline constexpr std::array<std::uint8_t, 2> ExtendedTypes = {0x05, 0x0F};
constexpr bool IsExtendedType(std::uint8_t id) { return id == ExtendedTypes[0] || id == ExtendedTypes[1]; }
// Types whose partition holds a chain of logical drives: ours and 85h of other systems. Formatting
// or copying over such a partition would destroy every drive in it; only ours are opened.
inline constexpr std::array<std::uint8_t, 3> LogicalDriveContainerTypes = {0x05, 0x0F, 0x85};
constexpr bool IsLogicalDriveContainer(std::uint8_t id) {
  return id == LogicalDriveContainerTypes[0] || id == LogicalDriveContainerTypes[1] || id == LogicalDriveContainerTypes[2];
}

// The last row of PartitionTypeNames for the ID, or the two hex digits + ": ???".
std::string PartitionTypeName(std::uint8_t id);
// The ID as two upper-case hexadecimal digits.
std::string HexByte(std::uint8_t id);
