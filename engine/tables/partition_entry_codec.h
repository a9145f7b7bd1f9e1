// The 16-byte partition entry of an MBR or EBR and the program's records of it.
#pragma once
#include <array>
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

// One partition as the MBR and chain operations exchange it.
struct TPartitionEntry {
  std::uint8_t Boot = 0;          // 0 or 1
  std::uint32_t StartSector = 0;  // absolute LBA
  std::uint32_t EndSector = 0;    // absolute LBA of the last sector, inclusive
  std::uint8_t PartitionID = 0;   // 0 = empty
};

// Work record of the entry codec.
struct TRawEntry {
  std::uint8_t Boot = 0;
  std::uint8_t ID = 0;
  std::uint32_t Start = 0;     // LBA the start CHS fields denote
  std::uint32_t End = 0;       // LBA the end CHS fields denote
  std::uint32_t RelStart = 0;  // LBA field at bytes 8 to 11
  std::uint32_t Count = 0;     // LBA field at bytes 12 to 15
  std::array<std::uint8_t, 16> Raw{};
};

inline constexpr std::uint8_t kBootManagerDummyId = 0xB0;
inline constexpr std::uint32_t kMaxChsCylinder = 1023;

// Fills Raw.Raw from the other fields. 158 when Start or End has no CHS address on the drive;
// cylinders above 1023 are written as 1023 with their true head and sector.
TResult EncodePartitionEntry(const TDriveInfo& drive, TRawEntry& raw);
// Fills the other fields from Raw.Raw. 158 when a CHS value is out of range or the LBA range
// reaches beyond the disk's last sector (the fields are filled all the same).
TResult DecodePartitionEntry(const TDriveInfo& drive, TRawEntry& raw);

// The three CHS bytes of an entry (head; sector with cylinder bits 8-9; cylinder bits 0-7).
void PackChs(const TCHS& chs, std::uint8_t* bytes);
TCHS UnpackChs(const std::uint8_t* bytes);

// RelStart + Count - 1, worked out in 64 bits: a range past 32 bits gives FFFFFFFFh (beyond any
// disk) rather than a wrapped sector that could pass a later range check.
std::uint32_t LastSectorOf(std::uint32_t relStart, std::uint32_t count);

std::uint32_t GetLE32(const std::uint8_t* p);
void PutLE32(std::uint8_t* p, std::uint32_t value);
