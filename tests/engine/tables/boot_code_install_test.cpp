/*
 * Tests loading, installing and clearing boot code on a temporary disk image. The fixture prepares
 * a record with filled code, one partition entry and no signature, and keeps its bytes for
 * comparison. The tests then call the engine and read the sector back raw, so they judge what is
 * on the disk and not just the result code. Refused calls must leave the sectors as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/bootcode/code_resources.h"
#include "engine/tables/boot_code_install.h"
#include "engine/tables/boot_record.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

namespace {

class BootCode : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests may dereference the code
  // resource without checking it again.
  void SetUp() override {
    ASSERT_TRUE(code.has_value());
    dvtest::PartitionImageBuilder b;
    b.Record(kSector).FillCode(0x90).SetEntry(0, dvtest::MakeEntry(b.Geometry(), 0x80, 0x06, 63, 1000, kSector + 63, kSector + 1062));
    // With the signature removed, the later signature check can succeed only if the installation
    // wrote it.
    b.Record(kSector).ClearSignature();
    b.WriteTo(disks.ImagePath(0));
    before = disks.ReadRaw(0, kSector);
  }
  // Cylinder 3 of a disk with 255 x 63 = 16065 sectors per cylinder, so sector 48195.
  static constexpr std::uint32_t kSector = 16065 * 3;
  std::optional<std::span<const std::uint8_t>> code = FindCodeResource(kEbrCodeResource);
  dvtest::TempDisks disks{{dvtest::DiskSpec{10, 255, 63}}};
  // Members are initialised in the order of declaration, so the disks must stay declared above
  // this line.
  TDriveInfo info = disks.Info(0);
  std::vector<std::uint8_t> before;
};

}  // namespace

TEST_F(BootCode, LoadingChecksTheBufferCapacity) {
  std::vector<std::uint8_t> buffer(kBootCodeSize, 0xEE);
  // The size goes in as the capacity of the buffer and comes back as the length of the code, or as
  // 0 when the buffer is too small.
  std::uint16_t size = kBootCodeSize;
  EXPECT_EQ(LoadEBRCode(buffer.data(), size), rc::Ok);
  EXPECT_EQ(size, code->size());
  EXPECT_TRUE(std::equal(code->begin(), code->end(), buffer.begin()));
  size = 10;
  EXPECT_EQ(LoadEBRCode(buffer.data(), size), rc::BufferTooSmall);
  EXPECT_EQ(size, 0);
  size = kBootCodeSize;
  EXPECT_EQ(LoadMBRCode(buffer.data(), size), rc::CannotOpen) << "the program carries no MBR code";
}

TEST_F(BootCode, InstallReplacesOnlyTheCodeAreaAndSetsTheSignature) {
  ASSERT_EQ(InstallEBRCode(info, kSector), rc::Ok);
  const auto after = disks.ReadRaw(0, kSector);
  // The expected area is zero behind the code, so the old 0x90 filling must be gone there too.
  std::vector<std::uint8_t> area(kBootCodeSize, 0);
  std::copy(code->begin(), code->end(), area.begin());
  EXPECT_TRUE(std::equal(area.begin(), area.end(), after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 446, before.begin() + 510, after.begin() + 446)) << "entries unchanged";
  EXPECT_TRUE(IsBootSignature(after.data()));

  ASSERT_EQ(ClearBootCode(info, kSector), rc::Ok);
  const auto cleared = disks.ReadRaw(0, kSector);
  EXPECT_TRUE(std::all_of(cleared.begin(), cleared.begin() + 446, [](std::uint8_t b) { return b == 0; }));
  // Clearing stops at byte 446: the entries and the signature stay.
  EXPECT_TRUE(std::equal(after.begin() + 446, after.end(), cleared.begin() + 446));
}

TEST_F(BootCode, RefusalsLeaveTheDiskAlone) {
  const auto mbr = disks.ReadRaw(0, 0);
  EXPECT_EQ(InstallMBRCode(info), rc::CannotOpen);
  EXPECT_EQ(disks.ReadRaw(0, 0), mbr);
  // The same program has no MBR code, yet the answer here is InvalidDrive, so the drive is checked
  // before the code is looked up.
  for (DriveNum drive : {DriveNum{0x00}, DriveNum{0x81}, drv::None}) {
    TDriveInfo other = info;
    other.Drive = drive;
    EXPECT_EQ(InstallEBRCode(other, kSector), rc::InvalidDrive) << int(drive);
    EXPECT_EQ(InstallMBRCode(other), rc::InvalidDrive) << int(drive);
  }
  EXPECT_EQ(disks.ReadRaw(0, kSector), before);
}
