// Partition-table files (.bmt) as the tables load them: the MBR table of 80h, the logical drives
// of its extended partition and the boot manager's list of 81h, each read from the fixed disks,
// then loaded from the input and checked. Finding besides crashes: a load that fails but changed
// the entries (or the modified flag), or whose Ok disagrees with its code. Only the list's load
// may write: the boot manager's settings on the first track of 81h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/bootmgr/boot_track.h"
#include "engine/disk/hdisk.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "fuzz/support/fixture_disks.h"

namespace {

std::vector<std::shared_ptr<dvfuzz::SparseStore>> g_disks;

bool SameEntry(const TTableEntry& a, const TTableEntry& b) {
  return a.Boot == b.Boot && a.MBRPosition == b.MBRPosition && a.First == b.First && a.Last == b.Last &&
         a.ID == b.ID && a.Name == b.Name && a.New == b.New && a.Letter == b.Letter;
}

[[noreturn]] void Finding(const TPartitionTable& table, const std::string& what) {
  std::fprintf(stderr, "\n*** kind-%d table: %s\n", table.Kind, what.c_str());
  std::abort();
}

void LoadAndCheck(TPartitionTable& table, TResult created, const std::string& file) {
  // The fixed disks always read: anything else is a broken harness, not a finding of the input.
  if (created != rc::Ok) {
    std::fprintf(stderr, "the kind-%d table of the fixed disks reads with code %d\n", table.Kind, created);
    std::exit(2);
  }
  const auto entries = table.Entries;
  const bool modified = table.Modified;
  bool ok = false;
  const TResult code = table.LoadFromFile(file, ok);
  if (ok != (code == rc::Ok)) Finding(table, "Ok is " + std::to_string(ok) + " with code " + std::to_string(code));
  if (!ok) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!SameEntry(entries[i], table.Entries[i]))
        Finding(table, "the load failed with code " + std::to_string(code) + " but entry " + std::to_string(i) +
                           " changed");
    if (table.Modified != modified) Finding(table, "the load failed but the table is marked modified");
  }
  table.Check();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dvfuzz::PrepareHarness("table_file");
  g_disks = dvfuzz::InstallFixtureDisks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dvfuzz::RestoreFixtureDisks();
  dvfuzz::ClearHarnessFolder();
  const std::string file = (dvfuzz::HarnessFolder() / "table.bmt").string();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const TDriveInfo first = DriveTable[0], second = DriveTable[1];
  std::uint8_t restart = 0;
  TResult err = rc::Ok;
  auto mbr = TPartitionTable::Create(tablekind::Mbr, first.Drive, first.SectorsPerTrack, first.MaxSector, &restart, err);
  LoadAndCheck(*mbr, err, file);

  auto logical = TExtendedPartitionTable::Create(first.Drive, dvfuzz::kFixtureExtendedFirst,
                                                 dvfuzz::kFixtureExtendedLast, &restart, err);
  LoadAndCheck(*logical, err, file);

  // The list begins after the boot manager's track; its load writes the settings into that track.
  g_disks[1]->AllowWrites({{0, kTrackSectors - 1}});
  auto list = TPartitionTable::Create(tablekind::BootManager, second.Drive, second.SectorsPerTrack + 1u,
                                      second.MaxSector, &restart, err);
  LoadAndCheck(*list, err, file);
  return 0;
}
