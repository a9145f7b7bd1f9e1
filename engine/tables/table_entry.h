// Table kinds, the entry record shared by every partition table, and the holder cells.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/disk/drive_types.h"

namespace tablekind {
inline constexpr std::uint8_t Mbr = 0;          // a disk's MBR table
inline constexpr std::uint8_t BootManager = 1;  // the boot manager's partition list of a disk
inline constexpr std::uint8_t Extended = 2;     // the logical drives of an extended partition
inline constexpr std::uint8_t Profiles = 3;     // the boot-profile table
}  // namespace tablekind

// Entries per table kind; every loop over a table's entries runs to this count - 1.
inline constexpr std::array<std::uint8_t, 4> EntriesPerKind = {4, 15, 15, 15};
inline constexpr std::size_t kMaxTableEntries = 15;

// One partition entry of a table; the windows copy it whole.
struct TTableEntry {
  std::uint8_t Boot = 0;         // 1 = active
  std::uint8_t MBRPosition = 0;  // kind 0: MBR slot 0-3; kind 1: the boot manager's two flag bits; kind 2: 0
  std::uint32_t First = 0;       // first sector (LBA)
  std::uint32_t Last = 0;        // last sector (LBA, inclusive)
  std::uint8_t ID = 0;           // partition type, 0 = unused
  std::string Name;              // up to 16 characters: volume label or the boot manager's name
  std::uint8_t New = 0;          // 1 = created here and not formatted yet
  std::uint8_t Letter = drv::None;  // drive letter 41h-59h, F3h = none
};
inline constexpr std::size_t kTableEntryNameLength = 16;

// Whether two sector ranges (last sectors inclusive) share a sector. A range that ends before it
// starts, as an entry of 0 sectors does, owns none.
constexpr bool RangesShareSector(std::uint64_t first, std::uint64_t last, std::uint64_t otherFirst,
                                 std::uint64_t otherLast) {
  return first <= last && otherFirst <= otherLast && first <= otherLast && otherFirst <= last;
}

class TTable;
// The variable that holds a table object; its owner creates and frees the object in it.
using TTableHolder = std::unique_ptr<TTable>;
// Holder cell: windows and other tables keep the cell and look into it at every use, so the owner
// can replace the table (after a first track was restored) behind their backs.
using TableRef = TTableHolder*;

inline TTable* TableOf(TableRef ref) { return ref ? ref->get() : nullptr; }
