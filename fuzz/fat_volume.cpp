// FAT volumes as the dispatcher, the label code, the resize, the boot-code installation, the copy
// and the wipe meet them. Input: sector records of disk 80h (an MBR and volumes). Each used entry
// of the MBR is read through the disk and through a drive letter over it; then the writers act on
// it. A write outside the entry's partition (or, for the copy, outside its target range on disk
// 81h) ends the run.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fat_size.h"
#include "engine/fs/fs_dispatch.h"
#include "engine/fs/partition_copy.h"
#include "engine/tables/primary_table.h"
#include "fuzz/support/harness_env.h"

namespace {

// 1 GiB: room for FAT32 with small clusters, small enough for wipes and scans to stay quick.
const std::vector<dvfuzz::TDiskGeometry> kDisks = {{2080, 16, 63}, {2080, 16, 63}};
std::vector<std::shared_ptr<dvfuzz::SparseStore>> g_disks;

struct TVolume {
  std::uint32_t First = 0;
  std::uint32_t Last = 0;
  std::uint8_t ID = 0;
  char Letter = 0;  // 0: none (extended partitions)
};

void ReadVolume(const TDriveInfo& drive, TVolumeStart start) {
  TSectorBuffer sector{};
  if (ReadSector(drive, start.Start, sector.data()) == rc::Ok) {
    DetectFileSystem(sector);
    std::string label;
    GetFATVolumeLabel(drive, start, sector, label);
  }
  TFSData data;
  GetFSData(drive, start, data);
  std::uint32_t lo = 0, hi = 0;
  GetFSSizeLimits(drive, start, lo, hi);
}

void CopyVolume(const TDriveInfo& drive, TVolumeStart start, std::uint32_t total) {
  const TDriveInfo dest = DriveTable[1];
  g_disks[1]->AllowWrites({{start.FirstSector, std::uint64_t{start.FirstSector} + total - 1}});
  TFSCopyData copy;
  if (InitFSCopy(copy, drive, start.Start, dest, start.FirstSector, nullptr, nullptr, total) == rc::Ok) {
    // The first blocks carry everything the end of the copy adapts.
    for (int block = 0; block < 2 && copy.Done < total; ++block)
      if (CopyFSBlock(copy, std::min(kCopyBlockSectors, total - copy.Done)) != rc::Ok) break;
  }
  DoneFSCopy(copy);
}

void WriteVolume(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size) {
  TSectorBuffer sector{};
  if (ReadSector(drive, start.Start, sector.data()) == rc::Ok) SetFATVolumeLabel(drive, start, sector, "FUZZ LABEL");
  std::uint32_t lo = 0, hi = 0;
  if (GetFSSizeLimits(drive, start, lo, hi) == rc::Ok && ReadSector(drive, start.Start, sector.data()) == rc::Ok)
    ResizeFAT(drive, start, sector, lo);
  MakeBootable(drive, start, 1);
  MakeBootable(drive, start, 2);
  CopyVolume(drive, start, size);
  FormatPartition(drive, start, size, TFileSystem::DESTROYED);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dvfuzz::PrepareHarness("fat_volume");
  g_disks = dvfuzz::InstallDisks(kDisks);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dvfuzz::RestoreDriveTable();
  for (auto& d : g_disks) d->Clear();
  dvfuzz::SparseStore& store = *g_disks[0];
  dvfuzz::ForEachRecord(data, size, [&](std::uint32_t s, const std::uint8_t* b) { store.Place(s % store.Sectors(), b); });

  const TDriveInfo disk = DriveTable[0];
  const std::uint32_t maxSector = disk.MaxSector;  // a copy: the record is packed
  TPrimaryEntries entries{};
  ReadPrimaryTable(disk, entries);
  std::vector<TVolume> volumes;
  std::vector<win::LetterDevice> letters;
  for (const TPartitionEntry& e : entries) {
    if (e.PartitionID == 0 || e.StartSector > maxSector) continue;
    TVolume v{e.StartSector, std::min(std::max(e.EndSector, e.StartSector), maxSector), e.PartitionID, 0};
    if (v.ID != 0x05 && v.ID != 0x0F) {
      v.Letter = static_cast<char>('C' + letters.size());
      win::LetterDevice l;
      l.Letter = v.Letter;
      l.StartSector = v.First;
      l.SectorCount = v.Last - v.First + 1;
      l.PartitionType = v.ID;
      letters.push_back(l);
    }
    volumes.push_back(v);
  }
  dvfuzz::SetLetters(letters);

  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const TVolume& v = volumes[i];
    const std::uint32_t count = v.Last - v.First + 1;
    TDriveInfo letter{};
    const bool hasLetter = v.Letter && GetDriveInfo(static_cast<DriveNum>(v.Letter), letter) == rc::Ok;
    ReadVolume(disk, v.First);
    if (hasLetter) ReadVolume(letter, {0, v.First});

    store.AllowWrites({{v.First, v.Last}});
    // Odd entries are written through their letter, locked as the program locks it.
    // The writers get the partition's size, as the tables give it to them.
    if (hasLetter && i % 2 == 1 && LockVolume(letter) == rc::Ok) {
      WriteVolume(letter, {0, v.First, count}, count);
      UnlockVolume(letter);
    } else {
      WriteVolume(disk, {v.First, v.First, count}, count);
    }
    store.AllowWrites({});
  }
  return 0;
}
