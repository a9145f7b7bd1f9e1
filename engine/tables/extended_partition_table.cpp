/*
 * Keeps a table's entries sorted by first sector with the unused slots at the end: each override
 * hands its work to TPartitionTable and sorts around it. Reading, adding and deleting sort after
 * the base has succeeded, so an index held from before may name another drive afterwards. Writing
 * sorts beforehand, and the writability check does so only for the length of the check.
 */
#include "engine/tables/extended_partition_table.h"

#include <utility>

#include "engine/common/messages.h"

TExtendedPartitionTable::TExtendedPartitionTable(DriveNum drive, std::uint32_t firstSector, std::uint32_t lastSector,
                                                 std::uint8_t* pModified, TResult& err)
    : TPartitionTable(tablekind::Extended, drive, firstSector, lastSector, pModified, err) {}

std::unique_ptr<TExtendedPartitionTable> TExtendedPartitionTable::Create(DriveNum drive, std::uint32_t firstSector,
                                                                         std::uint32_t lastSector,
                                                                         std::uint8_t* pModified, TResult& err) {
  // The table is returned even when err is set, so err has to be tested, not the pointer.
  auto table = std::make_unique<TExtendedPartitionTable>(drive, firstSector, lastSector, pModified, err);
  if (err == rc::Ok) err = table->ReadTable();
  return table;
}

TResult TExtendedPartitionTable::DeleteEntry(std::uint8_t index) {
  const TResult code = TPartitionTable::DeleteEntry(index);
  // Closes the gap: with starts 63, 16128 and 32256, deleting index 1 brings the drive at 32256
  // from index 2 to index 1.
  if (code == rc::Ok) SortEntries();
  return code;
}

TResult TExtendedPartitionTable::AddEntry(std::uint8_t index, const TTableEntry& entry) {
  const TResult code = TPartitionTable::AddEntry(index, entry);
  if (code == rc::Ok) SortEntries();
  return code;
}

void TExtendedPartitionTable::GetName(std::string& name) {
  FormatDiskMessage({"Erweiterte Partitionstabelle", " ", "Festplatte", ""}, Drive->Drive, name);
}

TResult TExtendedPartitionTable::ReadTable() {
  const TResult code = TPartitionTable::ReadTable();
  if (code == rc::Ok) SortEntries();
  return code;
}

TResult TExtendedPartitionTable::WriteTable() {
  // The chain ends at the first unused entry: sorted, no drive is left out behind a gap.
  if (ReadResult == rc::Ok) SortEntries();
  return TPartitionTable::WriteTable();
}

TResult TExtendedPartitionTable::CheckWritable() {
  // Judged in the order the write will give the entries; the table itself stays as it is.
  const auto kept = Entries;
  if (ReadResult == rc::Ok) SortEntries();
  const TResult code = TPartitionTable::CheckWritable();
  // Put back on success and failure alike, so the indexes a caller holds still fit.
  Entries = kept;
  return code;
}

TResult TExtendedPartitionTable::SortEntries() {
  for (int pass = 0; pass < 15; ++pass)
    for (std::size_t i = 0; i + 1 < kMaxTableEntries; ++i) {
      TTableEntry& a = Entries[i];
      TTableEntry& b = Entries[i + 1];
      // Unused slots sink and equal starts are not swapped. Starts 500, unused, 100 become 500,
      // 100, unused in the first pass and 100, 500, unused in the second.
      if (a.ID == 0 || (b.ID != 0 && a.First > b.First)) std::swap(a, b);
    }
  return rc::Ok;
}
