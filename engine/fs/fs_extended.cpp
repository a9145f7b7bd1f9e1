/*
 * Recognises an extended boot record from its bytes alone and measures the space its logical
 * drives take. GetExtendedSizes makes the single chain walk, and the used-size query and the
 * resize check build on its result. Nothing here writes to the disk.
 */
#include "engine/fs/fs_extended.h"

#include <algorithm>

#include "engine/tables/boot_record.h"
#include "engine/tables/extended_chain.h"

namespace {

// Saturates instead of wrapping: start 0 with MaxSector FFFFFFFFh gives 2^32 sectors, which a bare
// cast would turn into 0.
std::uint32_t ClampToSectorCount(std::uint64_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFu)); }

}  // namespace

bool IsExtendedBootRecord(const TSectorBuffer& sector) {
  const auto first = sector.begin() + EntryOffset(0);
  const bool firstUsed = std::any_of(first, first + kPartitionEntrySize, [](std::uint8_t b) { return b != 0; });
  const auto bootFlagOk = [](std::uint8_t b) { return b == 0x00 || b == 0x80; };
  const bool restEmpty = std::all_of(sector.begin() + EntryOffset(2), sector.begin() + kSignatureOffset,
                                     [](std::uint8_t b) { return b == 0; });
  return firstUsed && bootFlagOk(sector[EntryOffset(0)]) && bootFlagOk(sector[EntryOffset(1)]) && restEmpty &&
         IsBootSignature(sector.data());
}

TResult GetExtendedSizes(const TDriveInfo& drive, std::uint32_t start, std::uint32_t last, std::uint32_t& used,
                         std::uint32_t& available) {
  TChainItems items{};
  const TResult code = ReadExtendedChain(drive, start, last, items);
  // Starting at `start` makes an empty chain count as 1 sector; with start 1000 and the furthest
  // drive ending at 4999, used is 4000.
  std::uint64_t end = start;
  for (const TPartitionEntry& item : items)
    if (item.PartitionID != 0) end = std::max<std::uint64_t>(end, item.EndSector);
  used = ClampToSectorCount(end - start + 1);
  available = start > drive.MaxSector ? 0 : ClampToSectorCount(std::uint64_t{drive.MaxSector} - start + 1);
  return code;
}

TResult GetExtendedUsedSize(const TDriveInfo& drive, std::uint32_t start, std::uint32_t last, std::uint32_t& used) {
  std::uint32_t available = 0;
  return GetExtendedSizes(drive, start, last, used, available);
}

TResult CheckExtendedSize(const TDriveInfo& drive, std::uint32_t start, std::uint32_t last, std::uint32_t newSize) {
  std::uint32_t used = 0;
  const TResult code = GetExtendedUsedSize(drive, start, last, used);
  // A size that is too small outranks a failed chain read, whose code is returned only when
  // newSize covers the drives found.
  return newSize < used ? rc::InvalidParameter : code;
}
