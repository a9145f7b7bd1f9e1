// The four entries of a disk's MBR.
#pragma once
#include <array>

#include "engine/tables/partition_entry_codec.h"

using TPrimaryEntries = std::array<TPartitionEntry, 4>;

// Read-modify-write of sector 0: only the four entry slots change (a missing signature is set).
// Nothing is written when an entry does not encode or ends before it starts (201).
TResult WritePrimaryTable(const TDriveInfo& drive, const TPrimaryEntries& entries);
// The LBA fields are authoritative, the CHS fields only validated. 158 (an entry beyond the disk
// or with CHS values out of range) still fills every entry; 15 for a drive that is no hard disk.
TResult ReadPrimaryTable(const TDriveInfo& drive, TPrimaryEntries& entries);

// Count of the sectors First to Last; false when Last < First or the count needs 33 bits.
bool SectorCount(std::uint64_t first, std::uint64_t last, std::uint32_t& count);
