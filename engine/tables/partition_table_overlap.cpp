// What a write into a partition may not touch: every other owner of the disk's sectors, as the
// disk's readers list them and as the tables edited but not yet saved still hold them.
#include <algorithm>
#include <map>
#include <vector>

#include "engine/tables/disk_picture.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"

bool TPartitionTable::TakesNoFileSystem(const TTableEntry& e) const {
  // Sector 0 is the MBR itself: an entry read from a disk that starts there is never written over.
  return (Kind != tablekind::Extended && IsLogicalDriveContainer(e.ID)) || e.First == 0 || e.First > e.Last;
}

bool TPartitionTable::TakesNoFileSystem(std::uint8_t index) const {
  return ValidIndex(index) && TakesNoFileSystem(Entries[index]);
}

bool TPartitionTable::SizedByChain(std::uint8_t id) const {
  return IsExtendedType(id) || (Kind != tablekind::Extended && IsLogicalDriveContainer(id));
}

TWriteTarget TPartitionTable::TargetAt(const TTableEntry& range) const {
  const bool logical = Kind == tablekind::Extended;
  return {range.First, range.Last, logical, logical ? FirstSector : 0};
}

void TPartitionTable::AddEntriesTo(const std::array<TTableEntry, kMaxTableEntries>& entries, std::uint8_t skip,
                                   TDiskPicture& picture) const {
  for (std::uint8_t j = 0; j < EntryCount(); ++j) {
    const TTableEntry& e = entries[j];
    if (j == skip || e.ID == 0 || e.First > e.Last) continue;
    if (Kind == tablekind::Extended) picture.Add(e.First, e.Last, TOwnerKind::Logical, FirstSector);
    else if (IsLogicalDriveContainer(e.ID)) picture.Add(e.First, e.Last, TOwnerKind::Container, e.First);
    else picture.Add(e.First, e.Last, TOwnerKind::Primary);
  }
}

TResult TPartitionTable::ReadPicture(std::uint8_t index, TDiskPicture& picture) const {
  const TResult read = ReadDiskPicture(*Drive, picture);
  if (read != rc::Ok && read != rc::OutOfRange) return read;
  // Until the edited table is written, the disk's table still holds its partitions as last read
  // or written, and the table's other entries are what it will hold.
  AddEntriesTo(Entries, index, picture);
  AddEntriesTo(DiskEntries, kMaxTableEntries, picture);
  return rc::Ok;
}

TResult TPartitionTable::CheckWriteInto(std::uint8_t index, const TTableEntry& range) const {
  if (TakesNoFileSystem(range)) return rc::InvalidParameter;
  TDiskPicture picture;
  const TResult read = ReadPicture(index, picture);
  if (read != rc::Ok) return read;
  return picture.Conflict(TargetAt(range), range.First, range.Last) ? rc::Overlap : rc::Ok;
}

std::uint32_t TPartitionTable::PictureFreeEnd(std::uint8_t index, const TTableEntry& entry, std::uint32_t limit) const {
  TDiskPicture picture;
  if (ReadPicture(index, picture) != rc::Ok) return entry.Last;
  return std::max(entry.Last, picture.FreeEnd(TargetAt(entry), limit));
}

TResult TPartitionTable::CheckKeepsLogicalDrives(const std::array<TTableEntry, kMaxTableEntries>& entries) const {
  if (Kind == tablekind::Extended) return rc::Ok;
  TDiskPicture picture;
  ReadDiskPicture(*Drive, picture);
  std::map<std::uint32_t, std::vector<TOwnedRange>> chains;  // what each chain lists, by its start
  for (const TOwnedRange& o : picture.Owned)
    if (o.Kind == TOwnerKind::Logical || (o.Kind == TOwnerKind::Record && o.First != 0)) chains[o.Chain].push_back(o);
  for (const auto& [start, owned] : chains) {
    if (std::none_of(owned.begin(), owned.end(), [](const TOwnedRange& o) { return o.Kind == TOwnerKind::Logical; }))
      continue;
    for (std::uint8_t i = 0; i < EntryCount(); ++i) {
      const TTableEntry& e = entries[i];
      const auto touches = [&e](const TOwnedRange& o) { return RangesShareSector(e.First, e.Last, o.First, o.Last); };
      const auto holds = [&e](const TOwnedRange& o) { return e.First <= o.First && o.Last <= e.Last; };
      if (e.ID == 0 || std::none_of(owned.begin(), owned.end(), touches)) continue;
      // Only an extended partition that holds the whole chain keeps the drives.
      if (!IsLogicalDriveContainer(e.ID) || !std::all_of(owned.begin(), owned.end(), holds))
        return rc::TableFileMismatch;
    }
  }
  return rc::Ok;
}
