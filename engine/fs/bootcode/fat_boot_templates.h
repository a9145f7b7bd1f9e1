// The 512-byte boot-sector templates whose code the formatter copies into a FAT boot record.
#pragma once
#include <cstdint>
#include <span>

enum class FatBootTemplate {
  DosFat12,        // kind 1, FAT12: bytes 0-10 and 54-511 are used
  DosFat16,        // kind 1, FAT16: bytes 0-10 and 54-511
  DosFat32,        // kind 1, FAT32: bytes 0-10 and 82-511
  DosFat32Second,  // kind 1, FAT32: whole sector, written as reserved sector 2
  FreeDosFat12,    // kind 2, FAT12: bytes 0-10 and 38-511 except 39-42
};

// Every template carries 55h AAh at 510.
std::span<const std::uint8_t, 512> GetFatBootTemplate(FatBootTemplate which);
