// The logical drives of one extended partition (kind 2), kept in the order of their first sector.
#pragma once
#include "engine/tables/partition_table.h"

class TExtendedPartitionTable : public TPartitionTable {
 public:
  TExtendedPartitionTable(DriveNum drive, std::uint32_t firstSector, std::uint32_t lastSector,
                          std::uint8_t* pModified, TResult& err);

  // Constructs the table and, without error, reads it.
  static std::unique_ptr<TExtendedPartitionTable> Create(DriveNum drive, std::uint32_t firstSector,
                                                         std::uint32_t lastSector, std::uint8_t* pModified,
                                                         TResult& err);

  TResult DeleteEntry(std::uint8_t index) override;
  TResult AddEntry(std::uint8_t index, const TTableEntry& entry) override;
  void GetName(std::string& name) override;
  TResult ReadTable() override;
  // Sorts the entries first, so the chain holds every logical drive.
  TResult WriteTable() override;
  TResult CheckWritable() override;

  virtual TResult SortEntries();
};
