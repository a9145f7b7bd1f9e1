#include "engine/tables/extended_partition_table.h"

TExtendedPartitionTable::TExtendedPartitionTable(DriveNum drive, std::uint32_t firstSector, std::uint32_t lastSector,
                                                 std::uint8_t* pModified, TResult& err)
    : TPartitionTable(tablekind::Extended, drive, firstSector, lastSector, pModified, err) {}

std::unique_ptr<TExtendedPartitionTable> TExtendedPartitionTable::Create(DriveNum drive, std::uint32_t firstSector,
                                                                         std::uint32_t lastSector,
                                                                         std::uint8_t* pModified, TResult& err) {
  auto table = std::make_unique<TExtendedPartitionTable>(drive, firstSector, lastSector, pModified, err);
  if (err == rc::Ok) err = table->ReadTable();
  return table;
}

// The slots below keep the inherited behaviour until the logical-drive operations are built on them.
TResult TExtendedPartitionTable::DeleteEntry(std::uint8_t index) { return TPartitionTable::DeleteEntry(index); }
TResult TExtendedPartitionTable::AddEntry(std::uint8_t index, const TTableEntry& entry) {
  return TPartitionTable::AddEntry(index, entry);
}
void TExtendedPartitionTable::GetName(std::string& name) { TPartitionTable::GetName(name); }
TResult TExtendedPartitionTable::ReadTable() { return TPartitionTable::ReadTable(); }
TResult TExtendedPartitionTable::SortEntries() { AbstractError(); }
