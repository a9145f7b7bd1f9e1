// Formatting and relabelling on the Windows 95/98 path (the 16-bit disk library for a whole disk,
// VWIN32 for a drive letter), checked with dosfstools, mtools and sfdisk, and compared byte for
// byte with the same work on the Windows NT path.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/fs/fat_format.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fat_layout.h"
#include "fat_test_tools.h"

namespace {

namespace fs = std::filesystem;
// Positions and sizes count sectors of 512 bytes, so 2048 of them make one MiB.
constexpr std::uint32_t MiB = 2048;
// The first partition covers sectors 63 to 131134 and the second 135168 to 266239, so they do not
// overlap and both fit into the 642600 sectors of the 40 x 255 x 63 disk.
constexpr std::uint32_t kDiskStart = 63, kLetterStart = 66 * MiB, kSize = 64 * MiB;

// Two partitions: the first reached through the whole disk, the second through the letter D:.
struct Prepared {
  explicit Prepared(int platform) {
    dvtest::UsePlatform(platform);
    disks = std::make_unique<dvtest::TempDisks>(std::vector<dvtest::DiskSpec>{{40, 255, 63}},
                                                std::vector<dvtest::LetterSpec>{{'D', 0, kLetterStart, kSize}});
    dvtest::UsePlatform(2);
    int code = -1;
    // A line of the sfdisk script holds start, size and type, here 63,131072,6 and
    // 135168,131072,6. The fixed label-id keeps the MBR equal from run to run, which the byte
    // comparison of two images needs.
    const std::string table = "label: dos\nlabel-id: 0x1d2c3b4a\n" + std::to_string(kDiskStart) + "," + std::to_string(kSize) + ",6\n" +
                              std::to_string(kLetterStart) + "," + std::to_string(kSize) + ",6\n";
    dvtest::RunCommand("printf '" + table + "' | sfdisk -q " + dvtest::ShellQuote(disks->ImagePath(0).string()), &code);
    EXPECT_EQ(code, 0);
  }
  // Seeding comes before both formats, so that two runs with the same seed can give the same
  // serial numbers. The volume behind the letter must be locked before it is formatted and is
  // unlocked afterwards.
  void Format(std::uint32_t seed) {
    const TDriveInfo disk = disks->Info(0);
    SeedFATSerials(seed);
    TSectorBuffer boot = fattest::ReadBoot(disk, kDiskStart);
    ASSERT_EQ(FormatFAT(disk, kDiskStart, boot, kSize, TFileSystem::FAT16), rc::Ok);
    TDriveInfo letter;
    ASSERT_EQ(GetDriveInfo(0x44, letter), rc::Ok);
    ASSERT_EQ(LockVolume(letter), rc::Ok);
    // Seen through the letter, the boot sector is sector 0. The position on the disk is passed
    // separately in TVolumeStart, and the label test expects to find it as the hidden sectors
    // value.
    TSectorBuffer letterBoot = fattest::ReadBoot(letter, 0);
    ASSERT_EQ(FormatFAT(letter, TVolumeStart(0, kLetterStart), letterBoot, kSize, TFileSystem::FAT16), rc::Ok);
    ASSERT_EQ(UnlockVolume(letter), rc::Ok);
  }
  std::unique_ptr<dvtest::TempDisks> disks;
};

TEST(Win9xFat, FormatAndLabelThroughTheLibraryAndThroughALetter) {
  Prepared p(1);
  // Taken before formatting and compared at the end, to show that neither formatting nor labelling
  // changes the partition table.
  const std::string before = dvtest::RunCommand("sfdisk --dump " + dvtest::ShellQuote(p.disks->ImagePath(0).string()));
  p.Format(11);
  const TDriveInfo disk = p.disks->Info(0);
  TSectorBuffer boot = fattest::ReadBoot(disk, kDiskStart);
  ASSERT_EQ(SetFATVolumeLabel(disk, kDiskStart, boot, "WHOLEDISK"), rc::Ok);
  TDriveInfo letter;
  ASSERT_EQ(GetDriveInfo(0x44, letter), rc::Ok);
  ASSERT_EQ(LockVolume(letter), rc::Ok);
  TSectorBuffer letterBoot = fattest::ReadBoot(letter, 0);
  ASSERT_EQ(SetFATVolumeLabel(letter, TVolumeStart(0, kLetterStart), letterBoot, "LETTER"), rc::Ok);
  ASSERT_EQ(UnlockVolume(letter), rc::Ok);

  const fs::path image = p.disks->ImagePath(0);
  EXPECT_EQ(dvtest::RunCommand("sfdisk --dump " + dvtest::ShellQuote(image.string())), before);
  for (std::uint32_t start : {kDiskStart, kLetterStart}) {
    fattest::ExpectFsckClean(image, start, kSize);
    const std::string minfo = fattest::Mtools("minfo", image, start);
    EXPECT_EQ(fattest::MinfoField(minfo, "hidden sectors"), std::to_string(start)) << minfo;
    EXPECT_EQ(fattest::MinfoField(minfo, "heads"), "255") << minfo;
    EXPECT_EQ(fattest::MinfoField(minfo, "sectors per track"), "63") << minfo;
  }
  EXPECT_NE(fattest::Mtools("mlabel", image, kDiskStart, "-s ::").find("WHOLEDISK"), std::string::npos);
  EXPECT_NE(fattest::Mtools("mlabel", image, kLetterStart, "-s ::").find("LETTER"), std::string::npos);
}

TEST(Win9xFat, BothPlatformsWriteTheSameImage) {
  dvtest::TempDir keep;
  {
    Prepared nt(2);
    nt.Format(42);
    // The copy in the outer folder outlives the disks of this block, which are gone before the
    // second set is created.
    fs::copy_file(nt.disks->ImagePath(0), keep / "nt.img");
  }
  Prepared win9x(1);
  win9x.Format(42);
  // Starts at -1 so that a command that sets no exit code fails the check; cmp returns 0 for equal
  // files and otherwise prints where they differ.
  int code = -1;
  const std::string out = dvtest::RunCommand(
      "cmp " + dvtest::ShellQuote((keep / "nt.img").string()) + " " + dvtest::ShellQuote(win9x.disks->ImagePath(0).string()),
      &code);
  EXPECT_EQ(code, 0) << out;
}

}  // namespace
