// What a disk holds, as every reader of it lists it: the union of what the Linux kernel, sfdisk
// and this program's own reader find in the MBR and in every chain of extended boot records,
// built from the disk for each job. Tables edited but not yet saved are added by their owners.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

enum class TOwnerKind : std::uint8_t {
  Record,     // the MBR, or an EBR that lists a drive or a link
  Primary,    // a partition of the MBR (or of an unsaved table) that holds no chain
  Container,  // an extended partition (05h, 0Fh, 85h): it holds a chain
  Logical,    // a logical drive listed by an EBR
};

struct TOwnedRange {
  std::uint32_t First = 0;
  std::uint32_t Last = 0;  // inclusive
  TOwnerKind Kind = TOwnerKind::Primary;
  // Record and Logical: the first sector of the extended partition whose chain lists them;
  // Container: its own first sector.
  std::uint32_t Chain = 0;
};

// The partition a job writes into, as the picture knows it: the owner that starts at First (the
// MBR's partition there, or, with Chain set, the drive of the chain from Chain there) is the
// target itself; a logical drive's container is its own too.
struct TWriteTarget {
  std::uint32_t First = 0;
  std::uint32_t Last = 0;
  bool Logical = false;
  std::uint32_t Chain = 0;  // with Logical: the extended partition's first sector
};

struct TDiskPicture {
  std::vector<TOwnedRange> Owned;

  void Add(std::uint32_t first, std::uint32_t last, TOwnerKind kind, std::uint32_t chain = 0);
  // The first owner other than the target that shares a sector with First..Last, else nullptr.
  const TOwnedRange* Conflict(const TWriteTarget& target, std::uint32_t first, std::uint32_t last) const;
  // The last sector a target may reach from its first without touching another owner (capped at
  // Limit).
  std::uint32_t FreeEnd(const TWriteTarget& target, std::uint32_t limit) const;
};

// Bound on the EBRs one chain's walk reads.
inline constexpr int kMaxPictureRecords = 128;

// Reads sector 0 and every chain it links into Picture (which is cleared first). Every MBR entry
// with a count (the kernel and sfdisk list one without a type too); every chain of an extended
// entry (05h, 0Fh, 85h), in any slot, walked by its first link (any extended type, any slot) to
// the end, a loop or the bound; in each EBR every entry that is no link and has a count is a
// drive, except one without a type in slot 3 or 4 that lies beyond the linked range or the
// extended partition (junk the kernel skips too); an all-zero sector ends a chain and owns
// nothing. A chain sector whose read fails, or a walk cut by the bound, leaves the extended
// partition's whole range owned. The MBR's read error is the code.
TResult ReadDiskPicture(const TDriveInfo& disk, TDiskPicture& picture);
