#include <gtest/gtest.h>

#include "engine/disk/hdisk.h"
#include "engine/tables/geometry_adjust.h"
#include "engine/tables/primary_table.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

// Fields of packed records are compared as copies (+field): the assertions take references, and a
// reference to a misaligned member is undefined.
namespace {
constexpr std::uint32_t kCyl = 16 * 63;
const dvtest::ImageGeometry kGeometry{16, 63};
}  // namespace

// Both images hold 20 whole cylinders and most of a 21st, so the disk layer reports 20.
TEST(MbrUnitStart, DiskGainsTheCylinderItsPartitionEndsIn) {
  dvtest::TempDisks disks({dvtest::DiskSpec{20, 16, 63, kCyl - 1}, dvtest::DiskSpec{20, 16, 63, kCyl - 1}});
  ASSERT_EQ(+disks.Info(0).Cylinders, 20);
  dvtest::PartitionImageBuilder fits(kGeometry);
  fits.Primary(0, 0x06, 63, 10 * kCyl - 1).Primary(2, 0x83, 10 * kCyl, 20 * kCyl + 500);  // ends in cylinder 20
  fits.WriteTo(disks.ImagePath(0));
  dvtest::PartitionImageBuilder tooFar(kGeometry);
  tooFar.Primary(0, 0x06, 63, 21 * kCyl + 5);  // ends in cylinder 21
  tooFar.WriteTo(disks.ImagePath(1));
  const TDriveInfo before1 = disks.Info(1);

  EXPECT_EQ(MbrUnitStart(), rc::Ok);

  const TDriveInfo after0 = disks.Info(0);
  EXPECT_EQ(+after0.Cylinders, 21);
  EXPECT_EQ(+after0.MaxSector, 21 * kCyl - 1);
  TPrimaryEntries entries;
  EXPECT_EQ(ReadPrimaryTable(after0, entries), rc::Ok);

  const TDriveInfo after1 = disks.Info(1);
  EXPECT_EQ(+after1.Cylinders, +before1.Cylinders);
  EXPECT_EQ(+after1.MaxSector, +before1.MaxSector);
  EXPECT_EQ(ReadPrimaryTable(after1, entries), rc::OutOfRange);
}

TEST(AdjustGeometry, OnlyA158ReadChangesTheRecord) {
  dvtest::TempDisks disks({dvtest::DiskSpec{20, 16, 63, kCyl - 1}});
  TDriveInfo info = disks.Info(0);
  // Empty MBR: read is clean, nothing changes.
  EXPECT_EQ(AdjustGeometry(info), rc::Ok);
  EXPECT_EQ(+info.Cylinders, 20);
  // A partition reaching one sector past the disk, into the first cylinder past the geometry.
  dvtest::PartitionImageBuilder b(kGeometry);
  b.Primary(1, 0x06, 63, 20 * kCyl);
  b.WriteTo(disks.ImagePath(0));
  EXPECT_EQ(AdjustGeometry(info), rc::Ok) << "ends in cylinder 20 = the cylinder count";
  EXPECT_EQ(+info.Cylinders, 21);
  // LBA fields whose end wraps past 32 bits into cylinder 20 are beyond the disk, not in that cylinder.
  dvtest::PartitionImageBuilder wraps(kGeometry);
  wraps.Record(0).SetEntry(1, dvtest::MakeEntry(kGeometry, 0, 0x06, 0xFFFFFC18u, 1000 + 20 * kCyl + 1, 63, 19 * kCyl));
  wraps.WriteTo(disks.ImagePath(0));
  info = disks.Info(0);
  EXPECT_EQ(AdjustGeometry(info), rc::OutOfRange);
  EXPECT_EQ(+info.Cylinders, 20);
  TPrimaryEntries entries;
  EXPECT_EQ(ReadPrimaryTable(info, entries), rc::OutOfRange);
  EXPECT_EQ(entries[1].EndSector, 0xFFFFFFFFu);
  info = disks.Info(0);
  info.Drive = 0x00;
  EXPECT_EQ(AdjustGeometry(info), rc::InvalidDrive);
  EXPECT_EQ(+info.Cylinders, 20);
}
