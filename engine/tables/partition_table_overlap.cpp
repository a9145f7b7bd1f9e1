// What a write into a partition may not touch: the other partitions of the disk, as the table
// lists them and as the MBR and the EBR chains on the disk hold them.
#include <algorithm>
#include <vector>

#include "engine/tables/extended_chain.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/primary_table.h"

namespace {

bool Intersects(std::uint32_t first, std::uint32_t last, std::uint32_t otherFirst, std::uint32_t otherLast) {
  return first <= otherLast && otherFirst <= last;
}

bool Intersects(const TTableEntry& range, std::uint32_t first, std::uint32_t last) {
  return Intersects(range.First, range.Last, std::min(first, last), std::max(first, last));
}

bool TouchesRecords(const TTableEntry& range, const TChainLayout& chain) {
  return std::any_of(chain.Records.begin(), chain.Records.end(),
                     [&range](std::uint32_t sector) { return Intersects(range, sector, sector); });
}

bool TouchesDrives(const TTableEntry& range, const TChainLayout& chain) {
  return std::any_of(chain.Drives.begin(), chain.Drives.end(),
                     [&range](const TPartitionEntry& d) { return Intersects(range, d.StartSector, d.EndSector); });
}

bool Holds(const TTableEntry& range, const TChainLayout& chain) {
  const auto inside = [&range](std::uint32_t first, std::uint32_t last) {
    return range.First <= first && last <= range.Last;
  };
  return std::all_of(chain.Records.begin(), chain.Records.end(), [&](std::uint32_t s) { return inside(s, s); }) &&
         std::all_of(chain.Drives.begin(), chain.Drives.end(),
                     [&](const TPartitionEntry& d) { return inside(d.StartSector, d.EndSector); });
}

}  // namespace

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

TResult TPartitionTable::CheckWriteInto(std::uint8_t index, const TTableEntry& range) const {
  if (TakesNoFileSystem(range)) return rc::InvalidParameter;
  for (std::uint8_t j = 0; j < EntryCount(); ++j) {
    const TTableEntry& other = Entries[j];
    if (j == index || other.ID == 0) continue;
    if (Intersects(range, other.First, other.Last)) return rc::Overlap;
    // A chain may reach out of its extended partition; its EBRs and drives count wherever they lie.
    if (Kind != tablekind::Extended && IsLogicalDriveContainer(other.ID)) {
      TChainLayout chain;
      ReadChainLayout(*Drive, other.First, chain);
      if (TouchesRecords(range, chain) || TouchesDrives(range, chain)) return rc::Overlap;
    }
  }
  if (Kind != tablekind::Extended) return rc::Ok;

  // Logical drives: the table lists the drives (as the user left them), the disk the rest.
  TPrimaryEntries slots;
  const TResult read = ReadPrimaryTable(*Drive, slots);
  if (read != rc::Ok && read != rc::OutOfRange) return read;
  for (const TPartitionEntry& slot : slots) {
    if (slot.PartitionID == 0) continue;
    if (slot.StartSector != FirstSector) {
      if (Intersects(range, slot.StartSector, slot.EndSector)) return rc::Overlap;
      continue;
    }
    TChainLayout chain;
    ReadChainLayout(*Drive, FirstSector, chain);
    if (TouchesRecords(range, chain)) return rc::Overlap;
  }
  return rc::Ok;
}

TResult TPartitionTable::CheckKeepsLogicalDrives(const std::array<TTableEntry, kMaxTableEntries>& entries) const {
  if (Kind == tablekind::Extended) return rc::Ok;
  std::vector<std::uint32_t> starts;
  TPrimaryEntries slots;
  ReadPrimaryTable(*Drive, slots);
  for (const TPartitionEntry& slot : slots)
    if (IsLogicalDriveContainer(slot.PartitionID)) starts.push_back(slot.StartSector);
  for (std::uint8_t j = 0; j < EntryCount(); ++j)
    if (IsLogicalDriveContainer(DiskEntries[j].ID)) starts.push_back(DiskEntries[j].First);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

  for (const std::uint32_t start : starts) {
    TChainLayout chain;
    ReadChainLayout(*Drive, start, chain);
    if (chain.Drives.empty()) continue;
    for (std::uint8_t i = 0; i < EntryCount(); ++i) {
      const TTableEntry& e = entries[i];
      if (e.ID == 0 || !(TouchesRecords(e, chain) || TouchesDrives(e, chain))) continue;
      // Only an extended partition that holds the whole chain keeps the drives.
      if (!IsLogicalDriveContainer(e.ID) || !Holds(e, chain)) return rc::TableFileMismatch;
    }
  }
  return rc::Ok;
}
