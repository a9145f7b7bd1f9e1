// What a write into a partition may not touch: the other partitions of the disk, as the table
// lists them and as the MBR and the EBR chains on the disk hold them.
#include <algorithm>
#include <vector>

#include "engine/tables/extended_chain.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/primary_table.h"

namespace {

bool Intersects(const TTableEntry& range, std::uint32_t first, std::uint32_t last) {
  return RangesShareSector(range.First, range.Last, first, last);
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

// A partition of one of the disk's stored tables.
struct TStoredPartition {
  std::uint32_t First = 0;
  std::uint32_t Last = 0;
  std::uint8_t ID = 0;
  bool Primary = false;  // from the MBR
};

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
  const bool logical = Kind == tablekind::Extended;
  std::vector<std::uint32_t> chains;  // starts of the chains whose EBRs and drives count
  if (logical) chains.push_back(FirstSector);
  for (std::uint8_t j = 0; j < EntryCount(); ++j) {
    const TTableEntry& other = Entries[j];
    if (j == index || other.ID == 0) continue;
    if (Intersects(range, other.First, other.Last)) return rc::Overlap;
    if (!logical && IsLogicalDriveContainer(other.ID)) chains.push_back(other.First);
  }

  // Until the edited table is written, the disk's tables still hold their partitions: the MBR and
  // this table as last read or written. One that starts where the range does is the partition
  // written into, except in the MBR under logical drives (there it is their extended partition).
  std::vector<TStoredPartition> stored;
  TPrimaryEntries slots;
  const TResult read = ReadPrimaryTable(*Drive, slots);
  if (read != rc::Ok && read != rc::OutOfRange) return read;
  for (const TPartitionEntry& slot : slots)
    if (slot.PartitionID != 0) stored.push_back({slot.StartSector, slot.EndSector, slot.PartitionID, true});
  for (std::uint8_t j = 0; j < EntryCount(); ++j)
    if (DiskEntries[j].ID != 0) stored.push_back({DiskEntries[j].First, DiskEntries[j].Last, DiskEntries[j].ID, false});
  for (const TStoredPartition& p : stored) {
    const bool container = IsLogicalDriveContainer(p.ID) && (p.Primary || !logical);
    if (container) chains.push_back(p.First);
    const bool self = (logical && p.Primary) ? (container && p.First == FirstSector) : p.First == range.First;
    if (!self && Intersects(range, p.First, p.Last)) return rc::Overlap;
  }

  // A chain may reach out of its extended partition; its EBRs and drives count wherever they lie,
  // and where its walk ended on an error, the rest may lie anywhere.
  std::sort(chains.begin(), chains.end());
  chains.erase(std::unique(chains.begin(), chains.end()), chains.end());
  for (const std::uint32_t start : chains) {
    TChainLayout chain;
    ReadChainLayout(*Drive, start, chain);
    if (!chain.Whole || TouchesRecords(range, chain)) return rc::Overlap;
    for (const TPartitionEntry& d : chain.Drives) {
      const bool self = logical && start == FirstSector && d.StartSector == range.First;
      if (!self && Intersects(range, d.StartSector, d.EndSector)) return rc::Overlap;
    }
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
