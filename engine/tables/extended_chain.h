// The chain of extended boot records (EBR) that lists the logical drives of an extended partition.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/tables/partition_entry_codec.h"

inline constexpr int kMaxLogicalDrives = 15;
// Bound on the EBRs one walk reads (a leading EBR plus 15 drives is the longest legal chain).
inline constexpr int kMaxChainRecords = 32;

using TChainItems = std::array<TPartitionEntry, kMaxLogicalDrives>;

// Both operations take the extended partition's first and last sector; a caller that knows only
// the start passes the disk's MaxSector as the last.

// Writes the used items (those before the first unused one) as a chain from extStart: each EBR at
// head 0, sector 1 of the cylinder its partition starts in, a leading EBR at extStart when the first
// one is not there. Every EBR is placed, read and encoded before the first write; a placement that
// would destroy data (sector 0, outside the extended partition, inside a logical partition, two
// EBRs on one sector), like a drive reaching out of the extended partition, is refused with 201 and
// nothing is written.
// PlaceCheck, when given, judges the EBR sectors of the plan once the placement rules hold; its
// non-zero code refuses the write as well.
using TChainPlaceCheck = std::function<TResult(const std::vector<std::uint32_t>& records)>;
TResult WriteExtendedChain(const TDriveInfo& drive, std::uint32_t extStart, std::uint32_t extLast,
                           const TChainItems& items, const TChainPlaceCheck& placeCheck = {});

// One entry of an EBR with its absolute start.
struct TEbrEntry {
  std::uint8_t Boot = 0;
  std::uint8_t ID = 0;
  TCHS StartChs;
  TCHS EndChs;
  std::uint64_t Start = 0;
  std::uint32_t Count = 0;
};

// An EBR's entries as the Linux kernel and sfdisk read them, whatever their order: the link is
// the first entry with an extended type (05h, 0Fh, 85h) and a count; every other entry with a
// count is a drive, except one without a type in entry 3 or 4, which the kernel takes only inside
// the range it was linked with and the extended partition. A drive counts from the EBR's sector
// At, a link from ExtStart. The signature is not asked for.
struct TEbrSlots {
  std::vector<TEbrEntry> Drives;   // in slot order
  std::vector<TEbrEntry> Untyped;  // entries 3 and 4 with a count and no type
  TEbrEntry Link;                  // ID 0 when none
};
TEbrSlots ParseEbrSlots(const std::uint8_t* sector, std::uint64_t at, std::uint64_t extStart);

// The sectors the writer puts the chain's EBRs on, in chain order (none without a geometry).
std::vector<std::uint32_t> ChainRecordSectors(const TDriveInfo& drive, std::uint32_t extStart, const TChainItems& items);

// Reads the chain into the items (used ones first, in chain order), each EBR as the Linux kernel
// and sfdisk read it: its link is the first entry with a count and an extended type (05h, 0Fh,
// 85h), in any slot; its drive the first other entry with a type and a count. Entries 3 and 4
// without a type or a count own nothing. An extended partition whose first sector holds no valid
// EBR reads as empty with 0; a zeroed sector reached through a link ends the chain with 0. 157 for
// a link that is no cylinder start, lies outside the extended partition or closes a loop, for an
// invalid EBR reached through a link, and for an EBR that lists more than one drive (its first is
// returned); 158 for a drive that reaches out of the extended partition (or beyond 32 bits); 154
// for a partition on the next EBR's sector; 201 for more than 15 drives; read errors with their
// own code. The items found before an error are returned.
TResult ReadExtendedChain(const TDriveInfo& drive, std::uint32_t extStart, std::uint32_t extLast,
                          TChainItems& items);
