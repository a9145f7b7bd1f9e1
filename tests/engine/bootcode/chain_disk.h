// Disks for the EBR boot code: the code in the MBR's code area, one primary partition and an
// extended partition whose EBRs each hold one logical drive, every boot sector a
// partition_signal.asm that reports its number.
#pragma once
#include <cstdint>
#include <vector>

#include "boot_test_support.h"

namespace bootcode_test {

struct ChainLayout {
  Geometry Geo = kHardDisk;
  std::uint8_t Unit = 0x80;       // the BIOS unit the boot sectors expect in DL
  int Logicals = 4;
  int ActiveLogical = 2;          // index, or -1 for none
  bool ExtendedActive = true;
  bool PrimaryActive = false;
  std::uint8_t ExtendedType = 0x05;
};

// Numbers the boot sectors report: the primary 1, logical drive i 10 + i.
inline constexpr std::uint8_t kPrimaryId = 1;
inline constexpr std::uint8_t LogicalId(int i) { return static_cast<std::uint8_t>(10 + i); }

struct ChainDisk {
  DiskImage Disk;
  std::uint32_t PrimaryStart = 0;
  std::vector<std::uint32_t> Ebrs;      // absolute sectors
  std::vector<std::uint32_t> Logicals;  // absolute first sectors
  std::uint32_t TotalSectors = 0;
};

ChainDisk MakeChainDisk(const ChainLayout& layout);

// Puts the signal boot sector with the given number at lba.
void PutSignalSector(DiskImage& disk, std::uint32_t lba, std::uint8_t id, std::uint8_t unit);

}  // namespace bootcode_test
