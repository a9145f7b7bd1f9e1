// The rules that the disk layer and the 16-bit disk library share: CHS conversion and the
// boot manager's sector-3 scrambling. No platform services: both sides link this.
#pragma once
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

TResult CHSToSector(const TDriveInfo& info, const TCHS& chs, std::uint32_t& sector);
TResult SectorToCHS(const TDriveInfo& info, std::uint32_t sector, TCHS& chs);

// Sector-3 rule: the boot manager keeps LBA 3 of a hard disk scrambled with this mask.
inline constexpr std::uint8_t kBootManagerMask = 0x5A;
// Applies the scrambling transform to the image of sector 3 inside a transfer buffer of
// count x BytesPerSector bytes when the rule's condition holds (hard disk, transfer covers LBA 3,
// a whole 512-byte image in the buffer that ends with "Ce").
void ApplySector3Rule(const TDriveInfo& info, std::uint32_t first, std::uint32_t count, void* buffer);
// The transform itself on one 512-byte image (its own inverse).
void ScrambleSector3(std::uint8_t* image);
