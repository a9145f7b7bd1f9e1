// Layout of a boot record (MBR or EBR) and the helpers on whole sectors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/disk/drive_types.h"

inline constexpr std::size_t kBootRecordSize = 512;
inline constexpr std::size_t kBootCodeSize = 446;   // bytes 0 to 445 (EBR code area)
inline constexpr std::size_t kMbrCodeSize = 432;    // bytes 0 to 431 (MBR code area)
inline constexpr std::size_t kPartitionEntrySize = 16;
inline constexpr std::size_t kSignatureOffset = 510;

// Byte offset of entry slot 0 to 3.
constexpr std::size_t EntryOffset(int slot) { return 446 + kPartitionEntrySize * static_cast<std::size_t>(slot); }

// Bytes 510 and 511 are 55h AAh.
bool IsBootSignature(const std::uint8_t* sector);
void SetBootSignature(std::uint8_t* sector);
// All 512 bytes equal the first one.
bool IsUniformSector(const std::uint8_t* sector);

// A transfer buffer of one sector of the drive (never smaller than a boot record).
std::vector<std::uint8_t> MakeSectorBuffer(const TDriveInfo& drive);
