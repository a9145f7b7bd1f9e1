// Extended partitions as the file-system functions see them: the first sector is an extended boot
// record, and the size the logical drives occupy is the smallest size the partition may take.
#pragma once
#include <cstdint>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"

// Entry 1 used, boot flags of entries 1 and 2 are 00h or 80h, entries 3 and 4 empty, 55h AAh.
bool IsExtendedBootRecord(const TSectorBuffer& sector);

// Last is the extended partition's last sector: the chain is read within Start to Last, so a
// logical drive reaching out of the partition gives 158 (a caller that knows only the start passes
// the disk's MaxSector).
// Used: from Start to the last sector of the last logical drive (at least Start itself);
// Available: from Start to the end of the disk. The chain read's code; the sizes are computed
// from whatever drives it delivered.
TResult GetExtendedSizes(const TDriveInfo& drive, std::uint32_t start, std::uint32_t last, std::uint32_t& used,
                         std::uint32_t& available);
TResult GetExtendedUsedSize(const TDriveInfo& drive, std::uint32_t start, std::uint32_t last, std::uint32_t& used);
// 201 when the logical drives would not fit into newSize sectors, else the chain read's code.
TResult CheckExtendedSize(const TDriveInfo& drive, std::uint32_t start, std::uint32_t last, std::uint32_t newSize);
