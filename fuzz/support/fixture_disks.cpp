/*
 * Fills two sparse disks with a fixed image and puts it back on demand, so that one input's
 * changes do not reach the next. InstallFixtureDisks starts the disk layer first, because
 * formatting the FAT16 volume goes through it, then builds both disks and copies their non-zero
 * sectors into g_image. RestoreFixtureDisks replays those copies, so the install has to come
 * before it. g_stores and g_image share one index: 0 for 80h, 1 for 81h.
 */
#include "fuzz/support/fixture_disks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/disk/hdisk.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fs_dispatch.h"
#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"

namespace dvfuzz {

namespace {

constexpr std::uint32_t kCyl = kFixtureCylinder;
const std::vector<TDiskGeometry> kDisks = {{130, kFixtureHeads, kFixtureSectors}, {100, kFixtureHeads, kFixtureSectors}};

std::vector<std::shared_ptr<SparseStore>> g_stores;
std::vector<std::map<std::uint64_t, TSectorBytes>> g_image;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fixture disks: %s\n", what);
  std::exit(2);
}

void PlaceRecords(SparseStore& store, const dvtest::PartitionImageBuilder& b) {
  for (const auto& [lba, record] : b.Records()) store.Place(lba, record.Bytes.data());
}

// 80h: FAT16 (active, labelled) on cylinders 0 to 39, the extended partition on 40 to 99 with
// logical drives on 40 to 59 and 60 to 79, nothing from 100 on.
void BuildFirstDisk(SparseStore& store, const TDriveInfo& drive) {
  dvtest::PartitionImageBuilder b({kFixtureHeads, kFixtureSectors});
  b.Primary(0, 0x06, kFixtureSectors, 40 * kCyl - 1, true);
  b.Primary(1, 0x0F, kFixtureExtendedFirst, kFixtureExtendedLast);
  b.Chain(kFixtureExtendedFirst, {{40 * kCyl + kFixtureSectors, 60 * kCyl - 1, 0x06},
                                  {60 * kCyl + kFixtureSectors, 80 * kCyl - 1, 0x07}});
  PlaceRecords(store, b);
  // Formatting and labelling write through the disk layer, and the store aborts on a write outside
  // its allowed ranges, so the volume is opened first: sectors 63 to 40 * 1008 - 1 = 40319. Place,
  // used for the partition records, is not bound by these ranges.
  store.AllowWrites({{kFixtureSectors, 40 * kCyl - 1}});
  if (FormatPartition(drive, kFixtureSectors, 40 * kCyl - kFixtureSectors, TFileSystem::FAT16) != rc::Ok)
    Fail("the FAT16 volume could not be formatted");
  TSectorBuffer boot{};
  if (ReadSector(drive, kFixtureSectors, boot.data()) != rc::Ok ||
      SetFATVolumeLabel(drive, kFixtureSectors, boot, "DATEN") != rc::Ok)
    Fail("the FAT16 volume could not be labelled");
  store.AllowWrites({});
}

// 81h: the boot manager's track, its list (cylinders 0 to 50, free from 51 on) and the MBR of its
// first profile.
void BuildSecondDisk(SparseStore& store, const TDriveInfo& drive) {
  dvtest::FirstTrackBuilder track = dvtest::FirstTrackBuilder::Installed(drive);
  // ListEntry takes a start and a length, Primary below a first and a last sector. 21 * 1008 - 63
  // = 21105 sectors from 63 on end at 21167, the same end as in the MBR.
  track.ListEntry(0, 0x80, kFixtureSectors, 21 * kCyl - kFixtureSectors, 0x06, "DOS")
      .ListEntry(1, 0, 21 * kCyl, 30 * kCyl, 0x0B, "Windows");
  track.ProfileName(0, "DOS").ProfileMap(0, {0, 0x0F, 0x0F, 0x0F}).ProfileBoot(0, 0, 0x80);
  track.ProfileName(1, "Windows").ProfileMap(1, {1, 0x0F, 0x0F, 0x0F}).ProfileBoot(1, 1, 0x80);
  track.ManagerPassword("GEHEIM");
  std::vector<std::uint8_t> bytes = track.Bytes();
  std::uint8_t* sector3 = bytes.data() + 3 * kSector;
  dvtest::FirstTrackBuilder::Scramble(sector3);  // as stored on the disk
  // Starts at 1 because sector 0, the MBR, comes from the partition builder below.
  for (int n = 1; n < dvtest::FirstTrackBuilder::kSectors; ++n) store.Place(n, bytes.data() + n * kSector);

  dvtest::PartitionImageBuilder mbr({kFixtureHeads, kFixtureSectors});
  mbr.Primary(0, 0x06, kFixtureSectors, 21 * kCyl - 1, true);
  PlaceRecords(store, mbr);
}

}  // namespace

std::vector<std::shared_ptr<SparseStore>> InstallFixtureDisks() {
  g_stores = InstallDisks(kDisks);
  BuildFirstDisk(*g_stores[0], DriveTable[0]);
  BuildSecondDisk(*g_stores[1], DriveTable[1]);
  RestoreDriveTable();
  // A copy, taken once both disks are complete; later writes to the store do not alter it.
  for (const auto& store : g_stores) g_image.push_back(store->Written());
  return g_stores;
}

void RestoreFixtureDisks() {
  RestoreDriveTable();
  for (std::size_t i = 0; i < g_stores.size(); ++i) {
    // Clear also drops locks and allowed ranges. Sectors absent from the image are zeros, so
    // placing the kept ones restores it completely.
    g_stores[i]->Clear();
    for (const auto& [sector, bytes] : g_image[i]) g_stores[i]->Place(sector, bytes.data());
  }
}

}  // namespace dvfuzz
