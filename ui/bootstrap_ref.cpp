/*
 * Finds the table shown for a disk and reports the code of its last read, the second step working
 * on the first one's result.
 */
#include "ui/bootstrap_ref.h"

#include "engine/tables/partition_table.h"

TableRef ShownTableCell(const TBootstrap* bootstrap, DriveNum disk) {
  if (!bootstrap || !drv::IsHardDisk(disk)) return nullptr;
  return bootstrap->BMOnDisk[disk - drv::FirstHardDisk] ? bootstrap->BMTableCell(disk) : bootstrap->MBRTableCell(disk);
}

TResult TableReadResult(const TTable* table) {
  if (!table) return rc::InvalidDrive;
  const auto* partitions = dynamic_cast<const TPartitionTable*>(table);
  // A table of any other class keeps no read code and counts as Ok.
  return partitions ? partitions->ReadResult : rc::Ok;
}

TResult ShownTableReadResult(const TBootstrap* bootstrap, DriveNum disk) {
  return TableReadResult(TableOf(ShownTableCell(bootstrap, disk)));
}
