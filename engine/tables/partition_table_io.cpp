// Reading the entries from the disk and writing them back: the MBR (kind 0), the boot manager's
// list (kind 1) and the chain of extended boot records (kind 2).
#include <algorithm>

#include "engine/bootmgr/partition_list.h"
#include "engine/disk/disk.h"
#include "engine/fs/fs_dispatch.h"
#include "engine/tables/extended_chain.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/primary_table.h"

void TPartitionTable::StoreReadEntry(std::uint8_t index, std::uint8_t boot, std::uint8_t position, std::uint32_t first,
                                     std::uint32_t last, std::uint8_t id, const std::string& name) {
  TTableEntry& e = Entries[index];
  e = TTableEntry{};
  if (id == 0) return;
  e.Boot = boot;
  e.MBRPosition = position;
  e.First = first;
  e.Last = last;
  e.ID = id;
  e.Name = name.substr(0, kTableEntryNameLength);
  // An extended partition has neither label nor letter; describing it would walk its chain.
  if (IsExtendedType(id)) return;
  TFSData data;
  const bool described = GetFSData(*Drive, TVolumeStart(first), data) == rc::Ok;
  if (described && !data.Label.empty()) e.Name = data.Label.substr(0, kTableEntryNameLength);
  // Describing a volume already looked its letter up; the letters are not scanned twice.
  DriveNum letter = drv::None;
  if (described) e.Letter = data.DriveLetter;
  else if (GetPartitionDriveLetter(Drive->Drive, first, letter) == rc::Ok) e.Letter = letter;
}

TResult TPartitionTable::ReadEntries() {
  switch (Kind) {
    case tablekind::Mbr: {
      TPrimaryEntries slots;
      const TResult code = ReadPrimaryTable(*Drive, slots);
      if (code != rc::Ok) return code;
      for (std::uint8_t i = 0; i < kMaxTableEntries; ++i) {
        if (i >= slots.size()) {
          ClearEntry(i);
          continue;
        }
        const TPartitionEntry& s = slots[i];
        StoreReadEntry(i, s.Boot, i, s.StartSector, s.EndSector, s.PartitionID, {});
      }
      return rc::Ok;
    }
    case tablekind::BootManager: {
      TBootManagerList list;
      const TResult code = ReadBootManagerPartitions(*Drive, list);
      if (code != rc::Ok) return code;
      for (std::uint8_t i = 0; i < kMaxTableEntries; ++i) {
        const TBootManagerEntry& s = list[i];
        StoreReadEntry(i, s.Boot, s.Flags, s.First, s.Last, s.ID, s.Name);
      }
      return rc::Ok;
    }
    case tablekind::Extended: {
      TChainItems items;
      const TResult code = ReadExtendedChain(*Drive, FirstSector, LastSector, items);
      // The drives found before an error are shown, so that a chain read in part never looks
      // empty; the read code still refuses every edit and save.
      for (std::uint8_t i = 0; i < kMaxTableEntries; ++i) {
        const TPartitionEntry& s = items[i];
        StoreReadEntry(i, s.Boot, 0, s.StartSector, s.EndSector, s.PartitionID, {});
      }
      return code;
    }
    default: return rc::NotSupportedByTable;
  }
}

TResult TPartitionTable::ReadTable() {
  // On any failure the entries stay as they were (a chain's keep the drives found); the table is
  // then not taken for the disk's.
  const TResult code = ReadEntries();
  ReadResult = code;
  if (code == rc::Ok) DiskEntries = Entries;
  Modified = false;
  return code;
}

TResult TPartitionTable::WriteEntries() {
  // A table that could not be read may only clear the disk's table, never rewrite it from
  // entries the disk does not hold.
  if (ReadResult != rc::Ok && UsedCount() != 0) return ReadResult;
  // No entry is written over the MBR; one read there is written back as it was, so that disks
  // laid out so can still be activated or retyped.
  for (std::uint8_t i = 0; i < EntryCount(); ++i) {
    const TTableEntry& e = Entries[i];
    if (e.ID == 0 || e.First != 0) continue;
    const bool asRead = std::any_of(DiskEntries.begin(), DiskEntries.begin() + EntryCount(),
                                    [&e](const TTableEntry& d) { return d.ID != 0 && d.First == 0 && d.Last == e.Last; });
    if (!asRead) return rc::InvalidParameter;
  }
  switch (Kind) {
    case tablekind::Mbr: {
      TPrimaryEntries slots;
      for (std::size_t i = 0; i < slots.size(); ++i) {
        const TTableEntry& e = Entries[i];
        if (e.ID != 0) slots[i] = TPartitionEntry{e.Boot, e.First, e.Last, e.ID};
      }
      return WritePrimaryTable(*Drive, slots);
    }
    case tablekind::BootManager: {
      TBootManagerList list;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const TTableEntry& e = Entries[i];
        if (e.ID != 0) list[i] = TBootManagerEntry{e.Boot, e.MBRPosition, e.First, e.Last, e.ID, e.Name};
      }
      return WriteBootManagerPartitions(*Drive, list);
    }
    case tablekind::Extended: {
      TChainItems items;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const TTableEntry& e = Entries[i];
        if (e.ID != 0) items[i] = TPartitionEntry{e.Boot, e.First, e.Last, e.ID};
      }
      return WriteExtendedChain(*Drive, FirstSector, LastSector, items);
    }
    default: return rc::NotSupportedByTable;
  }
}

TResult TPartitionTable::WriteTable() {
  TResult code = WriteEntries();
  // Reported as written only once it is on the disk.
  if (code == rc::Ok) code = FlushDrive(*Drive);
  if (code != rc::Ok) return code;
  Modified = false;
  ReadResult = rc::Ok;
  DiskEntries = Entries;
  if (PModified) *PModified = 1;
  return rc::Ok;
}

TResult TPartitionTable::CheckWritable() {
  TResult code = Check();
  if (code != rc::Ok) return code;
  const TSectorWritesHeld held;
  code = WriteEntries();
  // The writer got as far as its first write: everything it checks holds.
  return code == rc::WriteProtected && held.WriteTried() ? rc::Ok : code;
}

TResult TPartitionTable::CheckWritableWith(std::uint8_t index, const TTableEntry& entry) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  const auto kept = Entries;
  Entries[index] = entry;
  const TResult code = CheckWritable();
  Entries = kept;
  return code;
}
