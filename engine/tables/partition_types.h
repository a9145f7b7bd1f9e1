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

// The last row of PartitionTypeNames for the ID, or the two hex digits + ": ???".
std::string PartitionTypeName(std::uint8_t id);
// The ID as two upper-case hexadecimal digits.
std::string HexByte(std::uint8_t id);
