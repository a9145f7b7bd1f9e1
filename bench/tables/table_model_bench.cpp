// Starts the disk model as the program does and frees it: the disk layer with its geometry
// adjustments, TBootstrap over every disk of DVWIN_DISKS, and one logical-drive table per
// extended partition (as opening the logical-drive windows does). Prints what it read, so the
// script can check that the work was done: "disks D drives N labels L".
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/bootmgr/boot_track.h"
#include "engine/disk/hdisk.h"
#include "engine/tables/bootstrap.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/geometry_adjust.h"
#include "engine/tables/partition_types.h"

int main() {
  bool ended = false;
  if (HDiskStart({"table_model_bench"}, ended) != 0 || ended) {
    std::fprintf(stderr, "set DVWIN_DISKS to the benchmark images\n");
    return 1;
  }
  MbrUnitStart();
  BootManagerUnitStart();

  int disks = 0, drives = 0, labels = 0;
  TResult err = rc::Ok;
  {
    TBootstrap bootstrap(err);
    if (err != rc::Ok) {
      std::fprintf(stderr, "TBootstrap: code %d\n", err);
      return 1;
    }
    std::vector<std::unique_ptr<TExtendedPartitionTable>> logical;
    for (DriveNum d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d) {
      auto* mbr = dynamic_cast<TPartitionTable*>(TableOf(bootstrap.MBRTableCell(d)));
      if (!mbr) continue;
      ++disks;
      for (std::uint8_t i = 0; i < mbr->EntryCount(); ++i) {
        const TTableEntry& e = mbr->Entries[i];
        if (!IsExtendedType(e.ID)) continue;
        TResult code = rc::Ok;
        logical.push_back(TExtendedPartitionTable::Create(d, e.First, e.Last, &bootstrap.RestartNeeded, code));
        if (code != rc::Ok) {
          std::fprintf(stderr, "logical drives of disk %02Xh: code %d\n", d, code);
          return 1;
        }
        for (const TTableEntry& drive : logical.back()->Entries) {
          if (drive.ID == 0) continue;
          ++drives;
          if (!drive.Name.empty()) ++labels;
        }
      }
    }
  }
  std::printf("disks %d drives %d labels %d\n", disks, drives, labels);
  HDiskStop();
  return 0;
}
