// MBR and EBR records as the table reader, the chain walker, the start-up geometry adjustment and
// the table objects (the disk's MBR table, the logical drives of each extended partition) meet
// them. Input: one byte that picks the disk (and with it the geometry), then sector records.
// Reading writes nothing: every write ends the run.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/tables/extended_chain.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/geometry_adjust.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/primary_table.h"
#include "fuzz/support/harness_env.h"

namespace {

// 255/63 ends at the last CHS cylinder, 16/63 reaches far beyond it, 240/63 is an odd head count.
const std::vector<dvfuzz::TDiskGeometry> kDisks = {{1024, 255, 63}, {4000, 16, 63}, {1100, 240, 63}};
std::vector<std::shared_ptr<dvfuzz::SparseStore>> g_disks;

// A table as its creator reads it, then checked (a failed read is what Check reports then).
void ReadAndCheck(TPartitionTable& table, TResult err) {
  if (err != rc::Ok) return;
  table.ReadTable();
  table.Check();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dvfuzz::PrepareHarness("disk_records");
  g_disks = dvfuzz::InstallDisks(kDisks);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  dvfuzz::RestoreDriveTable();
  for (auto& d : g_disks) d->Clear();
  const std::size_t disk = data[0] % g_disks.size();
  dvfuzz::SparseStore& store = *g_disks[disk];
  dvfuzz::ForEachRecord(data + 1, size - 1,
                        [&](std::uint32_t s, const std::uint8_t* b) { store.Place(s % store.Sectors(), b); });

  const TDriveInfo drive = DriveTable[disk];
  std::uint8_t restart = 0;
  TResult err = rc::Ok;
  TPartitionTable mbr(tablekind::Mbr, drive.Drive, drive.SectorsPerTrack, drive.MaxSector, &restart, err);
  ReadAndCheck(mbr, err);

  TPrimaryEntries entries{};
  ReadPrimaryTable(drive, entries);
  for (const TPartitionEntry& e : entries) {
    if (e.PartitionID != 0x05 && e.PartitionID != 0x0F) continue;
    TChainItems items{};
    ReadExtendedChain(drive, e.StartSector, e.EndSector, items);
    TExtendedPartitionTable logical(drive.Drive, e.StartSector, e.EndSector, &restart, err);
    ReadAndCheck(logical, err);
  }
  TDriveInfo copy = drive;
  AdjustGeometry(copy);
  return 0;
}
