// Reading the entries from the disk and writing them back: the MBR (kind 0), the boot manager's
// list (kind 1) and the chain of extended boot records (kind 2).
#include <algorithm>

#include "engine/bootmgr/boot_track.h"
#include "engine/bootmgr/partition_list.h"
#include "engine/disk/disk.h"
#include "engine/disk/write_guard.h"
#include "engine/tables/disk_picture.h"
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
      if (code != rc::Ok) return code;
      for (std::uint8_t i = 0; i < kMaxTableEntries; ++i) {
        const TPartitionEntry& s = items[i];
        StoreReadEntry(i, s.Boot, 0, s.StartSector, s.EndSector, s.PartitionID, {});
      }
      return rc::Ok;
    }
    default: return rc::NotSupportedByTable;
  }
}

TResult TPartitionTable::ReadTable() {
  // On any failure the entries stay as they were; the table is then not taken for the disk's.
  const TResult code = ReadEntries();
  ReadResult = code;
  if (code == rc::Ok) DiskEntries = Entries;
  Modified = false;
  return code;
}

namespace {

TChainItems ChainItemsOf(const std::array<TTableEntry, kMaxTableEntries>& entries) {
  TChainItems items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TTableEntry& e = entries[i];
    if (e.ID != 0) items[i] = TPartitionEntry{e.Boot, e.First, e.Last, e.ID};
  }
  return items;
}

}  // namespace

void TPartitionTable::AllowTableSectors(TWriteScope& scope) const {
  switch (Kind) {
    case tablekind::Mbr: scope.Allow(Drive->Drive, 0, 0); break;
    case tablekind::BootManager: scope.Allow(Drive->Drive, 0, kTrackSectors - 1); break;
    case tablekind::Extended:
      for (const std::uint32_t sector : ChainRecordSectors(*Drive, FirstSector, ChainItemsOf(Entries)))
        scope.Allow(Drive->Drive, sector, sector);
      break;
    default: break;
  }
}

TResult TPartitionTable::CheckChainPlace(const TChainItems& items, const std::vector<std::uint32_t>& records) const {
  // The chain is written into the extended partition as the edited disk table gives it; while that
  // table is not saved, a partition it dropped is still on the disk there and would take the EBRs.
  TDiskPicture picture;
  const TResult read = ReadDiskPicture(*Drive, picture);
  if (read != rc::Ok && read != rc::OutOfRange) return read;
  const auto own = [this](const TOwnedRange& o) {
    return o.Chain == FirstSector && o.First != 0 &&
           (o.Kind == TOwnerKind::Container || o.Kind == TOwnerKind::Logical ||
            (o.Kind == TOwnerKind::Record && o.First == o.Last));
  };
  const auto taken = [&](std::uint32_t first, std::uint32_t last) {
    return std::any_of(picture.Owned.begin(), picture.Owned.end(), [&](const TOwnedRange& o) {
      return !own(o) && RangesShareSector(first, last, o.First, o.Last);
    });
  };
  for (const std::uint32_t sector : records)
    if (taken(sector, sector)) return rc::DiskTableUnsaved;
  for (const TPartitionEntry& item : items) {
    if (item.PartitionID == 0) break;
    if (taken(item.StartSector, item.EndSector)) return rc::DiskTableUnsaved;
  }
  return rc::Ok;
}

TResult TPartitionTable::WriteEntries() {
  // A table that could not be read may only clear the disk's table, never rewrite it from
  // entries the disk does not hold; a chain it could not read is never rewritten at all, since
  // an empty chain would drop the drives it holds.
  if (ReadResult != rc::Ok && (UsedCount() != 0 || Kind == tablekind::Extended)) return ReadResult;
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
      const TChainItems items = ChainItemsOf(Entries);
      return WriteExtendedChain(*Drive, FirstSector, LastSector, items,
                                [&](const std::vector<std::uint32_t>& records) { return CheckChainPlace(items, records); });
    }
    default: return rc::NotSupportedByTable;
  }
}

TResult TPartitionTable::WriteTable() {
  TResult code = rc::Ok;
  {
    TWriteScope scope;
    AllowTableSectors(scope);
    code = WriteEntries();
  }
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
  if (ReadResult != rc::Ok) return ReadResult;
  const TSectorWritesHeld held;
  const TResult code = WriteEntries();
  // The writer got as far as its first write: everything it checks holds.
  return code == rc::WriteProtected && held.WriteTried() ? rc::Ok : code;
}

TResult TPartitionTable::CheckWritableWith(std::uint8_t index, const TTableEntry& entry) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  const auto kept = Entries;
  Entries[index] = entry;
  // Only the job's own entry is judged against the others: another entry's fault that the
  // writer takes (one at cylinder 0, head 0, two that overlap each other) is not the job's.
  TResult code = ReadResult != rc::Ok ? ReadResult : CheckEntryAmong(Entries, index);
  if (code == rc::Ok) code = CheckWritable();
  Entries = kept;
  return code;
}
