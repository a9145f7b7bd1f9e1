/*
 * Exercises setting, reading and clearing a FAT volume label against disk images, then checks the
 * raw sectors and what outside tools (fsck, mdir, blkid) report. The path is the same throughout:
 * a volume is formatted, its geometry is read to find the root directory, the label calls run, and
 * the bytes are read back past the code under test. Two fixtures prepare a FAT16 root with
 * hand-made entries and a FAT32 root chained over two clusters. Formatting has to come first,
 * because the geometry and the root sector are taken from the volume it writes.
 */
#include "engine/fs/fat_label.h"

#include <gtest/gtest.h>

#include "engine/common/text_convert.h"
#include "engine/fs/fat_format.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_volume.h"
#include "fat_test_tools.h"

namespace {

// Sizes are counted in 512-byte sectors, so 2048 of them make 1 MiB.
constexpr std::uint32_t MiB = 2048;

std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + at), n);
}

// Builds one 32-byte directory entry: name in bytes 0 to 10, attribute in byte 11, zeros
// elsewhere. The name must supply 11 bytes, padded with spaces, because memcpy takes exactly that
// many and does not stop at a terminator.
std::vector<std::uint8_t> Entry(const char* name11, std::uint8_t attribute) {
  std::vector<std::uint8_t> e(32, 0);
  std::memcpy(e.data(), name11, 11);
  e[11] = attribute;
  return e;
}

// Forbidden characters and control codes become underscores one for one, ASCII letters become
// capitals and the result is cut at 11 characters. "twelve chars" has 12, so its last letter goes.
TEST(FatLabel, Normalisation) {
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {{"data/2024", "DATA_2024"}, {"a-b c", "A-B C"},         {"twelve chars", "TWELVE CHAR"},
               {"a\"&()*+,.b", "A________B"}, {":;<=>?[\\]^|", "___________"}, {"x\ty", "X_Y"},
               {"Ok!#$%'-@~{", "OK!#$%'-@~{"}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeFATLabel(c.In), c.Out) << c.In;
  const std::string oem = Oem("größe");
  // The OEM bytes of ö and ß must come through unchanged; capitals are expected just for the ASCII
  // letters around them.
  EXPECT_EQ(NormalizeFATLabel(oem), "GR" + oem.substr(2, 1) + oem.substr(3, 1) + "E");
}

TEST(FatLabel, TimeAndDateStamp) {
  // Seconds are stored in units of two, so 47 becomes 23 and the odd second is lost. The packed
  // value is 20480 + 480 + 23 = 20983.
  EXPECT_EQ(EncodeFATTime(10, 15, 47), 10 * 2048 + 15 * 32 + 23);
  EXPECT_EQ(EncodeFATTime(10, 15, 47) & 0x1F, 23);
  EXPECT_EQ(EncodeFATDate(2024, 2, 29), (2024 - 1980) * 512 + 2 * 32 + 29);
}

struct VolumeCase {
  TFileSystem Type;
  std::uint32_t Start;
  std::uint32_t Size;
};

class FatLabelOnNewVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(FatLabelOnNewVolume, GoesIntoRootEntryZeroAndTheBootRecord) {
  const VolumeCase c = GetParam();
  dvtest::TempDisks disks({{40, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  TSectorBuffer boot{};
  ASSERT_EQ(FormatFAT(disk, c.Start, boot, c.Size, c.Type), rc::Ok);
  // A non-empty start value shows that reading an unlabelled volume really empties the string.
  std::string label = "x";
  ASSERT_EQ(GetFATVolumeLabel(disk, c.Start, boot, label), rc::Ok);
  EXPECT_EQ(label, "");

  ASSERT_EQ(SetFATVolumeLabel(disk, c.Start, boot, "Data/2024"), rc::Ok);
  ASSERT_EQ(GetFATVolumeLabel(disk, c.Start, boot, label), rc::Ok);
  EXPECT_EQ(label, "DATA_2024");
  TFATGeometry g;
  ASSERT_EQ(GetFATGeometry(disk, c.Start, boot, c.Type, g), rc::Ok);
  // FAT12 and FAT16 keep the root in a fixed area before the data. The FAT32 root is a cluster
  // chain, and on this fresh volume it begins at the first data sector.
  const std::uint64_t rootSector = c.Start + (c.Type == TFileSystem::FAT32 ? g.FirstDataSector() : g.RootDirSector());
  const auto root = disks.ReadRaw(0, rootSector);
  EXPECT_EQ(Text(root, 0, 11), "DATA_2024  ");
  // 0x28 is the volume-label bit 0x08 together with the archive bit 0x20. The zero at byte 32 is
  // the first byte of the next entry, which marks the end of the directory.
  EXPECT_EQ(root[11], 0x28);
  EXPECT_EQ(root[32], 0);
  const auto onDisk = disks.ReadRaw(0, c.Start);
  // The boot record holds a second copy of the label. Its offset depends on the type because the
  // FAT32 parameter block is longer: 71 instead of 43. Both copies must change together.
  EXPECT_EQ(Text(onDisk, c.Type == TFileSystem::FAT32 ? 71 : 43, 11), "DATA_2024  ");

  fattest::ExpectFsckClean(disks.ImagePath(0), c.Start, c.Size);
  EXPECT_NE(fattest::Mtools("mdir", disks.ImagePath(0), c.Start).find("Volume in drive : is DATA_2024"),
            std::string::npos);
  EXPECT_NE(fattest::Blkid(disks.ImagePath(0), c.Start).find("LABEL=\"DATA_2024\""), std::string::npos);

  // The same label again (after normalisation) writes nothing.
  const auto before = disks.ReadRaw(0, rootSector);
  disks.WriteRaw(0, rootSector, std::vector<std::uint8_t>(before.begin(), before.end()));
  std::vector<std::uint8_t> marked = before;
  // Byte 22 belongs to the entry's time field. Inverting it on disk leaves the label itself
  // intact, so a skipped write keeps the odd value and a rewritten entry would replace it.
  marked[22] ^= 0xFF;  // a changed time stamp would show a write
  disks.WriteRaw(0, rootSector, marked);
  EXPECT_EQ(SetFATVolumeLabel(disk, c.Start, boot, "data/2024"), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, rootSector), marked);
  // Puts the real time stamp back before the clearing step and its fsck run.
  disks.WriteRaw(0, rootSector, before);

  // Clearing leaves "NO NAME" in the boot record and no label entry.
  ASSERT_EQ(SetFATVolumeLabel(disk, c.Start, boot, ""), rc::Ok);
  EXPECT_EQ(Text(disks.ReadRaw(0, c.Start), c.Type == TFileSystem::FAT32 ? 71 : 43, 11), "NO NAME    ");
  // 0xE5 in the first name byte marks an entry as deleted; the rest of the slot may keep its old
  // content.
  EXPECT_EQ(disks.ReadRaw(0, rootSector)[0], 0xE5);
  fattest::ExpectFsckClean(disks.ImagePath(0), c.Start, c.Size);
  EXPECT_NE(fattest::Mtools("mdir", disks.ImagePath(0), c.Start).find("has no label"), std::string::npos);
  if (c.Type == TFileSystem::FAT32) {
    // FAT32 keeps a backup boot sector six sectors after the first, and a label change has to
    // reach it too.
    EXPECT_EQ(disks.ReadRaw(0, c.Start), disks.ReadRaw(0, c.Start + 6));
  }
}

INSTANTIATE_TEST_SUITE_P(Types, FatLabelOnNewVolume,
                         ::testing::Values(VolumeCase{TFileSystem::FAT12, 63, 16 * MiB},
                                           VolumeCase{TFileSystem::FAT16, 63, 64 * MiB},
                                           VolumeCase{TFileSystem::FAT32, 2048, 300 * MiB}));

// A FAT16 volume at sector 63 whose first root sector the tests can overwrite with chosen entries.
class Fat16Root : public ::testing::Test {
 protected:
  Fat16Root() : disks({{16, 255, 63}}), disk(disks.Info(0)) {
    // EXPECT is used here because the ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_EQ(FormatFAT(disk, 63, boot, 64 * MiB, TFileSystem::FAT16), rc::Ok);
    TFATGeometry g;
    EXPECT_EQ(GetFATGeometry(disk, 63, boot, TFileSystem::FAT16, g), rc::Ok);
    root = 63 + g.RootDirSector();
  }
  // Replaces the whole first root sector, so earlier entries vanish and the zeros after the last
  // one act as the end mark. The sector has room for 16 entries.
  void PutEntries(const std::vector<std::vector<std::uint8_t>>& entries) {
    std::vector<std::uint8_t> sector(512, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) std::copy(entries[i].begin(), entries[i].end(), sector.begin() + 32 * i);
    disks.WriteRaw(0, root, sector);
  }
  std::vector<std::uint8_t> RootSector() { return disks.ReadRaw(0, root); }
  // Must stay declared before disk, which is initialised from it.
  dvtest::TempDisks disks;
  TDriveInfo disk;
  TSectorBuffer boot{};
  std::uint64_t root = 0;
};

// Slots start at bytes 0, 32, 64, 96 and 128: a file, a deleted entry, the label OLD, a long-name
// entry and a second label. Reading returns the first label. Setting overwrites slot 64 although
// the deleted slot at 32 comes earlier, since a new entry beside OLD would leave one label too
// many.
TEST_F(Fat16Root, SettingReusesTheLabelEntryAndClearingDeletesEveryOne) {
  std::vector<std::uint8_t> deleted = Entry("\xE5OLDFILETXT", 0x20);
  PutEntries({Entry("A       TXT", 0x20), deleted, Entry("OLD        ", 0x08), Entry("LONGNAME   ", 0x0F),
              Entry("SECOND     ", 0x28)});
  std::string label;
  ASSERT_EQ(GetFATVolumeLabel(disk, 63, boot, label), rc::Ok);
  EXPECT_EQ(label, "OLD");
  ASSERT_EQ(SetFATVolumeLabel(disk, 63, boot, "new"), rc::Ok);
  auto s = RootSector();
  EXPECT_TRUE(std::equal(deleted.begin(), deleted.end(), s.begin() + 32));  // the deleted entry stays
  EXPECT_EQ(Text(s, 64, 11), "NEW        ");
  EXPECT_EQ(s[64 + 11], 0x28);
  ASSERT_EQ(GetFATVolumeLabel(disk, 63, boot, label), rc::Ok);
  EXPECT_EQ(label, "NEW");

  ASSERT_EQ(SetFATVolumeLabel(disk, 63, boot, ""), rc::Ok);
  s = RootSector();
  EXPECT_EQ(s[32], 0xE5);
  EXPECT_EQ(s[64], 0xE5);
  // Attribute 0x0F contains the label bit 0x08, so testing that bit alone would delete this entry
  // as well.
  EXPECT_EQ(s[96], 'L');  // a long-name entry is no label
  EXPECT_EQ(s[128], 0xE5);
  ASSERT_EQ(GetFATVolumeLabel(disk, 63, boot, label), rc::Ok);
  EXPECT_EQ(label, "");
}

TEST_F(Fat16Root, LabelsThatStartWithE5AreStoredWith05) {
  // The literal is split because a hex escape takes in all hex digits that follow, and B and C
  // would become part of it.
  const std::string label = "\xE5" "BC";
  ASSERT_EQ(SetFATVolumeLabel(disk, 63, boot, label), rc::Ok);
  // A leading 0xE5 would make the new entry look deleted, so 0x05 is stored in its place and
  // turned back on reading.
  EXPECT_EQ(RootSector()[0], 0x05);
  std::string read;
  ASSERT_EQ(GetFATVolumeLabel(disk, 63, boot, read), rc::Ok);
  EXPECT_EQ(read, label);
  EXPECT_NE(fattest::Mtools("mdir", disks.ImagePath(0), 63).find("Volume in drive : is "), std::string::npos);
  // Setting it again changes nothing; reading a deleted entry never happens.
  const auto before = RootSector();
  ASSERT_EQ(SetFATVolumeLabel(disk, 63, boot, label), rc::Ok);
  EXPECT_EQ(RootSector(), before);

  const std::string umlauts = Oem("ÄRGER");
  ASSERT_EQ(SetFATVolumeLabel(disk, 63, boot, umlauts), rc::Ok);
  EXPECT_EQ(Text(RootSector(), 0, 11), umlauts + "      ");
  EXPECT_EQ(Text(disks.ReadRaw(0, 63), 43, 11), umlauts + "      ");
  EXPECT_NE(fattest::Blkid(disks.ImagePath(0), 63).find("LABEL="), std::string::npos);
}

// A FAT32 volume at sector 2048 whose root directory can be stretched over clusters 2 and 3.
class Fat32Root : public ::testing::Test {
 protected:
  Fat32Root() : disks({{40, 255, 63}}), disk(disks.Info(0)) {
    EXPECT_EQ(FormatFAT(disk, 2048, boot, 300 * MiB, TFileSystem::FAT32), rc::Ok);
    EXPECT_EQ(GetFATGeometry(disk, 2048, boot, TFileSystem::FAT32, g), rc::Ok);
  }
  // Data clusters are numbered from 2, so cluster 2 lies at the first data sector.
  std::uint64_t ClusterSector(std::uint32_t c) { return 2048 + g.FirstDataSector() + (c - 2) * g.SectorsPerCluster; }
  // Fills `used` entries of root cluster 2 with empty files; the chain goes on to cluster 3.
  void FillFirstCluster(std::size_t used) {
    std::vector<std::uint8_t> cluster(g.ClusterBytes(), 0);
    for (std::size_t i = 0; i < used; ++i) {
      char name[32];
      // Gives exactly 11 characters: F, four digits, three spaces and TXT. The remainder keeps the
      // number at four digits.
      std::snprintf(name, sizeof name, "F%04u   TXT", static_cast<unsigned>(i % 10000));
      const auto e = Entry(name, 0x20);
      std::copy(e.begin(), e.end(), cluster.begin() + 32 * i);
    }
    disks.WriteRaw(0, ClusterSector(2), cluster);
    std::vector<std::uint8_t> next(g.ClusterBytes(), 0);
    next[0] = 'Q';  // stale bytes behind the end mark
    disks.WriteRaw(0, ClusterSector(3), next);
    EXPECT_EQ(WriteFATEntry(disk, 2048, g, 2, 3), rc::Ok);
    EXPECT_EQ(WriteFATEntry(disk, 2048, g, 3, 0x0FFFFFFF), rc::Ok);
    // Clusters 2 and 3 are now in use, so the count passed on is two lower and 4 is the first
    // cluster after them.
    EXPECT_EQ(UpdateFSInfo(disk, 2048, boot, MakeFSInfoTail(static_cast<std::uint32_t>(g.ClusterCount - 2), 4),
                           TFileSystem::FAT32),
              rc::Ok);
  }
  dvtest::TempDisks disks;
  TDriveInfo disk;
  TSectorBuffer boot{};
  TFATGeometry g;
};

TEST_F(Fat32Root, LabelGoesIntoTheNextClusterOfAFullRoot) {
  const std::size_t perCluster = g.ClusterBytes() / 32;
  FillFirstCluster(perCluster);
  // With cluster 2 full there is no end mark before cluster 3, and the stale Q would count as an
  // entry. Zeros make it an empty continuation.
  disks.WriteRaw(0, ClusterSector(3), std::vector<std::uint8_t>(g.ClusterBytes(), 0));
  ASSERT_EQ(SetFATVolumeLabel(disk, 2048, boot, "chained"), rc::Ok);
  const auto next = disks.ReadRaw(0, ClusterSector(3));
  EXPECT_EQ(Text(next, 0, 11), "CHAINED    ");
  EXPECT_EQ(next[32], 0);
  std::string label;
  ASSERT_EQ(GetFATVolumeLabel(disk, 2048, boot, label), rc::Ok);
  EXPECT_EQ(label, "CHAINED");
  fattest::ExpectFsckClean(disks.ImagePath(0), 2048, 300 * MiB);
  EXPECT_NE(fattest::Blkid(disks.ImagePath(0), 2048).find("LABEL=\"CHAINED\""), std::string::npos);
}

TEST_F(Fat32Root, EndMarkInTheLastSlotMovesIntoTheNextCluster) {
  const std::size_t perCluster = g.ClusterBytes() / 32;
  FillFirstCluster(perCluster - 1);
  ASSERT_EQ(SetFATVolumeLabel(disk, 2048, boot, "edge"), rc::Ok);
  // The last sector of cluster 2 ends with slot 15, at byte 15 * 32 = 480. The label takes that
  // slot and its old end mark, so a new zero must replace the stale Q in cluster 3.
  EXPECT_EQ(Text(disks.ReadRaw(0, ClusterSector(2) + g.SectorsPerCluster - 1), 480, 11), "EDGE       ");
  EXPECT_EQ(disks.ReadRaw(0, ClusterSector(3))[0], 0);
}

TEST_F(Fat32Root, LoopsAndBadLinksInTheRootChainGive201) {
  FillFirstCluster(g.ClusterBytes() / 32);
  std::string label;
  ASSERT_EQ(WriteFATEntry(disk, 2048, g, 3, 2), rc::Ok);  // 2 -> 3 -> 2 -> ...
  std::vector<std::uint8_t> full(g.ClusterBytes(), 0);
  // Used entries without a label or an end mark force the walk to follow the chain link after
  // cluster 3.
  for (std::size_t i = 0; i < full.size(); i += 32) full[i] = 'Z', full[i + 11] = 0x20;
  disks.WriteRaw(0, ClusterSector(3), full);
  EXPECT_EQ(GetFATVolumeLabel(disk, 2048, boot, label), rc::InvalidParameter);
  EXPECT_EQ(SetFATVolumeLabel(disk, 2048, boot, "LOOP"), rc::InvalidParameter);
  // As a link, 0 means a free cluster and 0x0FFFFFF7 a bad one. The masked last value is
  // 0x00FFFFFE, a plain number far beyond the clusters of a 300 MiB volume.
  for (std::uint32_t bad : {0u, 0x0FFFFFF0u, 0x0FFFFFF7u, 0x0FFFFFFEu & 0x00FFFFFFu}) {
    ASSERT_EQ(WriteFATEntry(disk, 2048, g, 3, bad), rc::Ok);
    EXPECT_EQ(GetFATVolumeLabel(disk, 2048, boot, label), rc::InvalidParameter) << std::hex << bad;
  }
}

TEST_F(Fat32Root, ARootChainLongerThanTheLargestDirectoryGives201) {
  // Every entry used and no end mark: the walk follows the chain to its end or to the largest
  // directory the format allows (65,536 entries), never through the whole volume.
  const std::uint32_t perCluster = g.ClusterBytes() / 32;
  // With 4096-byte clusters, for example, 128 entries fit in each and the limit is 512 clusters.
  // One cluster more must be refused.
  const std::uint32_t largest = 65536 / perCluster;
  std::vector<std::uint8_t> full(std::size_t{largest + 1} * g.ClusterBytes(), 0);
  for (std::size_t i = 0; i < full.size(); i += 32) full[i] = 'Z', full[i + 11] = 0x20;
  disks.WriteRaw(0, ClusterSector(2), full);
  const struct {
    std::uint32_t Clusters;
    TResult Code;
  } cases[] = {{largest, rc::Ok}, {largest + 1, rc::InvalidParameter}};
  for (const auto& c : cases) {
    // Rounds up to whole sectors and counts the two reserved entries: 512 clusters need 514 * 4 =
    // 2056 bytes, which is 5 sectors.
    const std::uint32_t fatSectors = ((c.Clusters + 2) * 4 + 511) / 512;
    auto fat = disks.ReadRaw(0, 2048 + g.ReservedSectors, fatSectors);
    for (std::uint32_t k = 2; k < c.Clusters + 2; ++k) {
      // Links neighbouring clusters in order and ends the chain at cluster Clusters + 1. The
      // second case overwrites the first one's end mark with a link to one more cluster.
      const std::uint32_t next = k + 1 < c.Clusters + 2 ? k + 1 : 0x0FFFFFFF;
      std::memcpy(fat.data() + 4 * k, &next, 4);
    }
    for (std::uint32_t copy = 0; copy < g.NumberOfFATs; ++copy)
      disks.WriteRaw(0, 2048 + g.ReservedSectors + std::uint64_t{copy} * g.SectorsPerFAT, fat);
    std::string label = "x";
    EXPECT_EQ(GetFATVolumeLabel(disk, 2048, boot, label), c.Code) << c.Clusters;
  }
}

}  // namespace
