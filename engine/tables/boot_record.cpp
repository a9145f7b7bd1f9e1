/*
 * Tests and sets the 55h AAh signature in a raw sector, recognises a sector filled with one value,
 * and allocates zeroed transfer buffers.
 */
#include "engine/tables/boot_record.h"

#include <algorithm>

bool IsBootSignature(const std::uint8_t* sector) {
  return sector[kSignatureOffset] == 0x55 && sector[kSignatureOffset + 1] == 0xAA;
}

void SetBootSignature(std::uint8_t* sector) {
  sector[kSignatureOffset] = 0x55;
  sector[kSignatureOffset + 1] = 0xAA;
}

bool IsUniformSector(const std::uint8_t* sector) {
  return std::all_of(sector, sector + kBootRecordSize, [&](std::uint8_t b) { return b == sector[0]; });
}

// BytesPerSector 0 still gives 512 bytes; 4096 gives 4096.
std::vector<std::uint8_t> MakeSectorBuffer(const TDriveInfo& drive) {
  return std::vector<std::uint8_t>(std::max<std::size_t>(kBootRecordSize, drive.BytesPerSector), 0);
}
