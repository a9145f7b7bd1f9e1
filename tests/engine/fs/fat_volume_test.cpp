/*
 * Checks the FAT engine on temporary disk images, with other FAT tools as the second opinion.
 * Volumes come either from mkfs.fat, filled by mcopy, or from the engine's own FormatFAT. In both
 * cases the tests read the boot sector and pass that one buffer from call to call, and its
 * geometry drives the scans of the FAT. ResizeFAT brings the buffer up to date along with the
 * disk, so later calls depend on the earlier ones. Results are read back as raw sectors or handed
 * to fsck.fat.
 */
#include "engine/fs/fat_volume.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "engine/fs/fat_format.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_size.h"
#include "fat_test_tools.h"

namespace {

using fattest::U32;

// First sector of the volumes in the two fixtures. A FAT32 volume records this number as its
// hidden sectors and is refused when read from another start, so mkfs.fat's -h option below has to
// name the same value.
constexpr std::uint32_t kStart = 63;

// The pattern repeats after 251 bytes, which does not divide a sector or cluster: each 512-byte
// sector starts 10 steps further on than the one before (512 - 2 * 251). A sector that lands in
// the wrong place therefore shows up in cmp.
void WriteFile(const std::filesystem::path& file, std::size_t bytes, char seed) {
  std::ofstream out(file, std::ios::binary);
  for (std::size_t i = 0; i < bytes; ++i) out.put(static_cast<char>(seed + i * 7 % 251));
}

// Highest cluster of any file, as mtools' mshowfat lists the chains ("<2-5><9-9>").
std::uint32_t LastClusterByMtools(const std::filesystem::path& image, const std::vector<std::string>& files) {
  std::uint32_t last = 0;
  for (const std::string& f : files) {
    const std::string chains = fattest::Mtools("mshowfat", image, kStart, "::/" + f);
    const std::regex number("[0-9]+");
    // Digits in the file name must not count as clusters, so the search starts at the first '<'.
    // From "<2-5><9-9>" it takes 2, 5, 9 and 9, and the largest is 9.
    const std::string tail = chains.substr(chains.find('<') == std::string::npos ? 0 : chains.find('<'));
    for (std::sregex_iterator it(tail.begin(), tail.end(), number), end; it != end; ++it)
      last = std::max<std::uint32_t>(last, static_cast<std::uint32_t>(std::stoul(it->str())));
  }
  return last;
}

struct MkfsCase {
  TFileSystem Type;
  const char* FatBits;
  std::uint32_t Size;  // whole tracks, even
  std::size_t BigFile;
};

class MkfsVolume : public ::testing::TestWithParam<MkfsCase> {};

// Volumes of mkfs.fat, filled by mcopy: recognised, measured, shrunk to the minimum and grown to
// the maximum, and still clean for fsck.fat with every file intact.
TEST_P(MkfsVolume, IsRecognisedMeasuredAndResized) {
  const MkfsCase c = GetParam();
  dvtest::TempDisks disks({{80, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  const auto image = disks.ImagePath(0);
  // Heads, sectors per track and hidden sectors have to match the drive and the start; the engine
  // refuses a boot record that disagrees with them.
  fattest::MkfsFat(image, kStart, c.Size,
                   std::string("-F ") + c.FatBits + " -g 255/63 -h 63 -n \"SOME DATA\"");
  const std::vector<std::string> files = {"SMALL.TXT", "BIG.BIN", "LAST.TXT"};
  WriteFile(disks.Folder() / files[0], 3000, 'a');
  WriteFile(disks.Folder() / files[1], c.BigFile, 'b');
  WriteFile(disks.Folder() / files[2], 70000, 'c');
  for (const std::string& f : files)
    fattest::Mtools("mcopy", image, kStart, dvtest::ShellQuote((disks.Folder() / f).string()) + " ::/" + f);

  TSectorBuffer boot = fattest::ReadBoot(disk, kStart);
  EXPECT_EQ(GetFATType(boot), c.Type);
  std::uint32_t total = 0;
  EXPECT_EQ(GetFATTotalSectors(disk, boot, total), rc::Ok);
  // mkfs.fat keeps whole tracks. The sizes below are multiples of 63 already (32004 = 508 * 63),
  // so nothing is cut off here.
  EXPECT_EQ(total, c.Size - c.Size % 63);
  std::string label;
  EXPECT_EQ(GetFATVolumeLabel(disk, kStart, boot, label), rc::Ok);
  EXPECT_EQ(label, "SOME DATA");

  TFATGeometry g;
  ASSERT_EQ(GetFATGeometry(disk, kStart, boot, c.Type, g), rc::Ok);
  std::uint32_t last = 0;
  ASSERT_EQ(FindLastUsedCluster(disk, kStart, g, last), rc::Ok);
  // The scan does not report less than the floor of the FAT type, so mtools' answer is raised to
  // the same floor before the two are compared.
  EXPECT_EQ(last, std::max(LastClusterByMtools(image, files), FATRules(c.Type)->LastUsedFloor));

  std::uint32_t minSize = 0, maxSize = 0;
  ASSERT_EQ(GetFATMinSize(disk, kStart, boot, minSize, c.Type), rc::Ok);
  ASSERT_EQ(GetFATMaxSize(disk, kStart, boot, maxSize, c.Type), rc::Ok);
  EXPECT_LE(minSize, total);
  EXPECT_GE(maxSize, total);
  // Minimum first, then maximum: the second pass grows the volume that the first one shrank, with
  // the files still in it.
  for (std::uint32_t size : {minSize, maxSize}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(ResizeFAT(disk, kStart, boot, size), rc::Ok);
    // ResizeFAT must leave the caller's buffer equal to the sector on disk, because the next pass
    // resizes from that buffer.
    EXPECT_EQ(fattest::ReadBoot(disk, kStart), boot);
    fattest::ExpectFsckClean(image, kStart, size);
    for (const std::string& f : files) {
      const auto out = disks.Folder() / ("out-" + f);
      fattest::Mtools("mcopy", image, kStart, "::/" + f + " " + dvtest::ShellQuote(out.string()));
      int code = -1;
      dvtest::RunCommand("cmp " + dvtest::ShellQuote(out.string()) + " " +
                             dvtest::ShellQuote((disks.Folder() / f).string()),
                         &code);
      EXPECT_EQ(code, 0) << f;
    }
  }
}

// Sizes must be even as well as whole tracks, since MkfsFat passes them on as count / 2 KiB and an
// odd sector would be lost.
INSTANTIATE_TEST_SUITE_P(Types, MkfsVolume,
                         ::testing::Values(MkfsCase{TFileSystem::FAT12, "12", 16002 * 2, 1 << 20},
                                           MkfsCase{TFileSystem::FAT16, "16", 1040 * 126, 10 << 20},
                                           MkfsCase{TFileSystem::FAT32, "32", 4880 * 126, 1 << 20}));

// An empty 64 MiB FAT16 volume made by the engine. disks is declared before disk because disk is
// initialised from it, and FormatFAT has to fill boot before the geometry can be derived from it.
class FormattedFat16 : public ::testing::Test {
 protected:
  FormattedFat16() : disks({{16, 255, 63}}), disk(disks.Info(0)) {
    EXPECT_EQ(FormatFAT(disk, kStart, boot, 64 * 2048, TFileSystem::FAT16), rc::Ok);
    EXPECT_EQ(GetFATGeometry(disk, kStart, boot, TFileSystem::FAT16, g), rc::Ok);
  }
  dvtest::TempDisks disks;
  TDriveInfo disk;
  TSectorBuffer boot{};
  TFATGeometry g;
};

TEST_F(FormattedFat16, ScansFindTheEdgesOfTheFat) {
  // Clusters 4999 to 5001 are used below and must lie well inside the volume, with top beyond
  // them.
  ASSERT_GT(g.ClusterCount, 5120u);
  std::uint32_t cluster = 0;
  EXPECT_EQ(FindFreeCluster(disk, kStart, g, 2, cluster), rc::Ok);
  EXPECT_EQ(cluster, 2u);
  std::uint32_t last = 0;
  EXPECT_EQ(FindLastUsedCluster(disk, kStart, g, last), rc::Ok);
  EXPECT_EQ(last, 4086u);  // empty volume: the floor keeps 4087 clusters

  // Cluster numbers start at 2, so the last one is the count plus 1: 4087 clusters are numbered 2
  // to 4088.
  const std::uint32_t top = static_cast<std::uint32_t>(g.ClusterCount + 1);
  ASSERT_EQ(WriteFATEntry(disk, kStart, g, top, 0xFFFF), rc::Ok);
  EXPECT_EQ(FindLastUsedCluster(disk, kStart, g, last), rc::Ok);
  EXPECT_EQ(last, top);
  // Frees the top cluster again; otherwise the downward edge would stay there and hide the two
  // entries written next.
  ASSERT_EQ(WriteFATEntry(disk, kStart, g, top, 0), rc::Ok);
  ASSERT_EQ(WriteFATEntry(disk, kStart, g, 5000, 0xFFF7), rc::Ok);  // bad clusters do not count
  ASSERT_EQ(WriteFATEntry(disk, kStart, g, 4999, 0xFFFF), rc::Ok);
  EXPECT_EQ(FindLastUsedCluster(disk, kStart, g, last), rc::Ok);
  EXPECT_EQ(last, 4999u);

  // From beyond the last free cluster the search wraps to cluster 2.
  EXPECT_EQ(FindFreeCluster(disk, kStart, g, 5000, cluster), rc::Ok);
  // Cluster 5000 is marked bad, which is not free either, so the search moves on by one.
  EXPECT_EQ(cluster, 5001u);
  EXPECT_EQ(FindFreeCluster(disk, kStart, g, top + 7, cluster), rc::Ok);
  EXPECT_EQ(cluster, 2u);
  // Both FAT copies received every write.
  EXPECT_EQ(disks.ReadRaw(0, kStart + 1, g.SectorsPerFAT), disks.ReadRaw(0, kStart + 1 + g.SectorsPerFAT, g.SectorsPerFAT));
  // Entries are numbered from 0, so the entry count itself is the first number out of range.
  EXPECT_EQ(ReadFATEntry(disk, kStart, g, static_cast<std::uint32_t>(g.FATEntries()), cluster), rc::InvalidParameter);
}

TEST_F(FormattedFat16, ResizeKeepsTheClusterCountOfItsType) {
  // 4086 clusters would be read as FAT12 by some systems: refused.
  const std::uint32_t overhead = static_cast<std::uint32_t>(g.FirstDataSector());
  // Overhead plus n times the cluster size gives a volume of exactly n clusters, which puts the
  // two calls on either side of the limit.
  EXPECT_EQ(ResizeFAT(disk, kStart, boot, overhead + 4086 * g.SectorsPerCluster), rc::InvalidParameter);
  EXPECT_EQ(ResizeFAT(disk, kStart, boot, overhead + 4087 * g.SectorsPerCluster), rc::Ok);
  fattest::ExpectFsckClean(disks.ImagePath(0), kStart, overhead + 4087 * g.SectorsPerCluster);
  // More clusters than the FAT can address: refused.
  const std::uint32_t beyond = overhead + static_cast<std::uint32_t>(g.FATEntries() - 1) * g.SectorsPerCluster;
  // Entries 0 and 1 belong to no cluster, so a FAT of 4096 entries serves 4094 clusters; this size
  // asks for one more than fits.
  EXPECT_EQ(ResizeFAT(disk, kStart, boot, beyond), rc::InvalidParameter);
  std::uint32_t maxSize = 0;
  ASSERT_EQ(GetFATMaxSize(disk, kStart, boot, maxSize, TFileSystem::FAT16), rc::Ok);
  EXPECT_LT(maxSize, beyond);
  // Sizes above FFFFh move to the 32-bit field.
  ASSERT_EQ(ResizeFAT(disk, kStart, boot, 0x10000), rc::Ok);
  EXPECT_EQ(fattest::U16(&boot[19]), 0u);
  EXPECT_EQ(U32(&boot[32]), 0x10000u);
}

TEST(FatVolume, BootRecordChecks) {
  dvtest::TempDisks disks({{40, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  TSectorBuffer boot{};
  ASSERT_EQ(FormatFAT(disk, 2048, boot, 300 * 2048, TFileSystem::FAT32), rc::Ok);
  TBPB32 image;
  EXPECT_EQ(ReadBPB32(disk, 2048, boot, image), rc::Ok);
  EXPECT_EQ(ReadBPB32(disk, 2049, boot, image), rc::InvalidParameter);  // hidden sectors differ
  std::string label;
  EXPECT_EQ(GetFATVolumeLabel(disk, 2049, boot, label), rc::InvalidParameter);

  TDriveInfo otherHeads = disk;
  otherHeads.Heads = 16;
  TBPB bpb;
  EXPECT_EQ(ReadBPB(otherHeads, boot, bpb), rc::InvalidParameter);
  std::uint32_t total = 0;
  EXPECT_EQ(GetFATTotalSectors(otherHeads, boot, total), rc::InvalidParameter);
  EXPECT_EQ(total, 300u * 2048);  // set all the same
  // The 32-bit total still holds 614400 here. A 16-bit total other than zero takes precedence, and
  // its low byte comes first: 34h 12h is 1234h.
  TSectorBuffer both = boot;
  both[19] = 0x34;
  both[20] = 0x12;
  EXPECT_EQ(GetFATTotalSectors(disk, both, total), rc::Ok);
  EXPECT_EQ(total, 0x1234u);
  TSectorBuffer none{};
  EXPECT_EQ(ReadBPB(disk, none, bpb), rc::NoBootSignature);

  // No backup: nothing is copied.
  const auto backup = disks.ReadRaw(0, 2048 + 6, 6);
  // Bytes 50 and 51 hold the backup's sector number, and FFFFh stands for none.
  boot[50] = 0xFF;
  boot[51] = 0xFF;
  // Makes the boot sector differ from its old backup, so that an unwanted copy would be noticed.
  boot[3] = 'X';
  disks.WriteRaw(0, 2048, std::vector<std::uint8_t>(boot.begin(), boot.end()));
  EXPECT_EQ(CopyBootRegionToBackup(disk, 2048, boot), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, 2048 + 6, 6), backup);
  // A backup outside the reserved sectors is skipped; one in their upper half gets as many
  // sectors as fit below the first FAT.
  const auto fat = disks.ReadRaw(0, 2048 + 32);
  // Sector 32 is where the first FAT begins, just past the reserved sectors; a copy to it would
  // overwrite the FAT.
  boot[50] = 32;
  boot[51] = 0;
  EXPECT_EQ(CopyBootRegionToBackup(disk, 2048, boot), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, 2048 + 32), fat);
  boot[50] = 20;
  EXPECT_EQ(CopyBootRegionToBackup(disk, 2048, boot), rc::Ok);
  // From sector 20 there are 32 - 20 = 12 sectors left before the FAT.
  EXPECT_EQ(disks.ReadRaw(0, 2048 + 20, 12), disks.ReadRaw(0, 2048, 12));
  EXPECT_EQ(disks.ReadRaw(0, 2048 + 32), fat);
}

TEST(FatVolume, ALateBackupStillAgreesWithTheBootSector) {
  // mkfs.fat puts the backup at 6 of only 8 reserved sectors: room for the boot and FSInfo sectors.
  dvtest::TempDisks disks({{40, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  fattest::MkfsFat(disks.ImagePath(0), 2048, 300 * 2048, "-F 32 -R 8 -b 6 -g 255/63 -h 2048");
  TSectorBuffer boot = fattest::ReadBoot(disk, 2048);
  // Taken before the label is written: a backup copy longer than the two sectors left (8 - 6)
  // would run into this one.
  const auto fat = disks.ReadRaw(0, 2048 + 8);
  ASSERT_EQ(SetFATVolumeLabel(disk, 2048, boot, "late"), rc::Ok);
  // fsck.fat reports a backup that differs from the boot sector, and that extra line would fail
  // the check.
  fattest::ExpectFsckClean(disks.ImagePath(0), 2048, 300 * 2048);
  EXPECT_EQ(disks.ReadRaw(0, 2048 + 6, 2), disks.ReadRaw(0, 2048, 2));
  EXPECT_EQ(disks.ReadRaw(0, 2048 + 8), fat);
}

TEST(FatVolume, Fat32ResizeKeepsTheFreeCountTrue) {
  dvtest::TempDisks disks({{60, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  TSectorBuffer boot{};
  ASSERT_EQ(FormatFAT(disk, 2048, boot, 300 * 2048, TFileSystem::FAT32), rc::Ok);
  std::uint32_t minSize = 0;
  ASSERT_EQ(GetFATMinSize(disk, 2048, boot, minSize, TFileSystem::FAT32), rc::Ok);
  ASSERT_EQ(ResizeFAT(disk, 2048, boot, minSize), rc::Ok);
  const auto info = disks.ReadRaw(0, 2048 + 1);
  // FSInfo keeps the free count at byte 488 and the next free cluster at 492. 65525 is the
  // smallest cluster count of FAT32; the root directory takes cluster 2, which leaves 65524 free,
  // starting at 3.
  EXPECT_EQ(U32(&info[488]), 65525u - 1);  // only the root directory's cluster is used
  EXPECT_EQ(U32(&info[492]), 3u);
  EXPECT_EQ(disks.ReadRaw(0, 2048, 3), disks.ReadRaw(0, 2048 + 6, 3));
  fattest::ExpectFsckClean(disks.ImagePath(0), 2048, minSize);
  TFATGeometry g;
  ASSERT_EQ(GetFATGeometry(disk, 2048, boot, TFileSystem::FAT32, g), rc::Ok);
  // Worked out from the buffer that ResizeFAT updated, so it confirms the new size there too.
  EXPECT_EQ(g.ClusterCount, 65525u);
}

}  // namespace
