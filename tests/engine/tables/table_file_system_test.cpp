// Table operations that reach the partitions' file systems: labels and letters when reading,
// resizing and relabelling in ChangeEntry, the in-use test; checked with fsck.fat and mtools.
#include <gtest/gtest.h>

#include <memory>

#include "engine/disk/disk.h"
#include "engine/fs/fat_test_tools.h"
#include "engine/tables/partition_table.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

namespace {

// The geometry is fixed at 16 heads and 63 sectors, so one cylinder is 1008 sectors and the disk
// has 201600. Partition bounds and the geometry passed to mkfs.fat both rest on these values and
// must change together.
constexpr std::uint32_t kHeads = 16;
constexpr std::uint32_t kSpt = 63;
constexpr std::uint32_t kCyl = kHeads * kSpt;
constexpr std::uint32_t kCylinders = 200;

// Builds the text Label returns when mtools and the boot record agree on the name. Both copies are
// padded to the 11 characters of a FAT label, so "X" becomes X and ten blanks. The label must not
// be longer than 11: the subtraction is unsigned and would wrap to a huge count.
std::string LabelIs(const std::string& label) {
  const std::string padded = label + std::string(11 - label.size(), ' ');
  return " Volume label is " + padded + "\n|\"" + label + std::string(11 - label.size(), ' ') + "\"";
}

// Two FAT16 partitions: C: over the first (cylinders 1-40), the second (41-80) without a letter.
class FatTable : public ::testing::Test {
 protected:
  // Bounds are inclusive sector numbers: the first partition is 1008 to 41327, the second 41328 to
  // 81647, each 40320 sectors long. They touch, so neither can move its shared border without
  // meeting the other.
  static constexpr std::uint32_t kFirst1 = kCyl, kLast1 = 41 * kCyl - 1;
  static constexpr std::uint32_t kFirst2 = 41 * kCyl, kLast2 = 81 * kCyl - 1;
  // The disks come before the image path because members are initialised in the order they are
  // declared, and the path is taken from them.
  dvtest::TempDisks disks{{dvtest::DiskSpec{kCylinders, kHeads, kSpt}},
                          {dvtest::LetterSpec{'C', 0, kFirst1, kLast1 - kFirst1 + 1}}};
  std::filesystem::path image = disks.ImagePath(0);
  std::uint8_t restart = 0;

  // The table is written first, then each file system is made inside its partition. The -h value
  // stores the partition's start as the hidden sectors in the boot record, so it must match the
  // table entry.
  void SetUp() override {
    dvtest::PartitionImageBuilder({kHeads, kSpt}).Primary(0, 0x06, kFirst1, kLast1).Primary(1, 0x06, kFirst2, kLast2).WriteTo(image);
    fattest::MkfsFat(image, kFirst1, kLast1 - kFirst1 + 1, "-F 16 -g 16/63 -n SYSTEM -h " + std::to_string(kFirst1));
    fattest::MkfsFat(image, kFirst2, kLast2 - kFirst2 + 1, "-F 16 -g 16/63 -n DATEN -h " + std::to_string(kFirst2));
  }
  // Reads the table from the disk as it is at the time of the call, so tests prepare the image
  // beforehand. The result starts at 99, so a Create that left it unset would fail the check. The
  // last sector passed is 201599.
  std::unique_ptr<TPartitionTable> Open() {
    TResult err = 99;
    auto t = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, kCylinders * kCyl - 1, &restart, err);
    EXPECT_EQ(err, rc::Ok);
    return t;
  }
  // Joins both copies with "|", the form LabelIs produces, so one comparison fails if a relabel
  // reaches only one of the two places.
  std::string Label(std::uint32_t start) {
    // The root directory's label as mtools reads it, and the boot record's copy.
    const std::string root = fattest::Mtools("mlabel", image, start, "-s ::");
    const std::string boot = fattest::MinfoField(fattest::Mtools("minfo", image, start), "disk label");
    return root + "|" + boot;
  }
};

}  // namespace

TEST_F(FatTable, ReadGivesLabelsAndLetters) {
  auto table = Open();
  EXPECT_EQ(table->Entries[0].Name, "SYSTEM");
  EXPECT_EQ(table->Entries[0].Letter, 'C');
  EXPECT_EQ(table->Entries[1].Name, "DATEN");
  EXPECT_EQ(table->Entries[1].Letter, drv::None);
  std::string text;
  table->GetEntryText(0, text);
  EXPECT_EQ(text, "1. SYSTEM (C:)");

  // Starts as the opposite of the expected answer, so the check cannot pass on a value IsInUse
  // never wrote.
  bool inUse = true;
  ASSERT_EQ(table->IsInUse(0, inUse), rc::Ok);
  EXPECT_FALSE(inUse);
  // The test takes the lock itself to play the other holder. The lock has to be released before
  // the final AnyInUse, which must then report the table as free again.
  TDriveInfo held;
  ASSERT_EQ(QueryDriveInfo('C', held), rc::Ok);
  ASSERT_EQ(LockDrive(held), rc::Ok);
  ASSERT_EQ(table->IsInUse(0, inUse), rc::Ok);
  EXPECT_TRUE(inUse) << "someone else holds the volume";
  ASSERT_EQ(table->AnyInUse(inUse), rc::Ok);
  EXPECT_TRUE(inUse);
  ASSERT_EQ(UnlockDrive(held), rc::Ok);
  ASSERT_EQ(table->AnyInUse(inUse), rc::Ok);
  EXPECT_FALSE(inUse);
}

TEST_F(FatTable, ChangeEntryResizesThenRelabelsAtOnce) {
  auto table = Open();
  for (std::uint8_t i : {0, 1}) {
    TTableEntry e = table->Entries[i];
    // Shrinks each partition from 40 to 30 cylinders, that is to 30240 sectors; the first then
    // ends at 31247. The name changes in the same call, so both the new size and both label copies
    // are checked on the disk without any WriteTable.
    e.Last = e.First + 30 * kCyl - 1;
    e.Name = i == 0 ? "NEU" : "ARCHIV";
    ASSERT_EQ(table->ChangeEntry(i, e), rc::Ok) << int(i);
    EXPECT_EQ(table->Entries[i].Last, e.Last);
    const std::string info = fattest::Mtools("minfo", image, e.First);
    EXPECT_EQ(fattest::MinfoField(info, "small size"), std::to_string(30 * kCyl) + " sectors") << info;
    EXPECT_EQ(Label(e.First), LabelIs(e.Name));
    fattest::ExpectFsckClean(image, e.First, 30 * kCyl);
  }
  EXPECT_TRUE(table->Modified);
  // Taking the lock succeeds only if ChangeEntry let go of the volume it worked on; the test then
  // gives it back.
  TDriveInfo c;
  ASSERT_EQ(QueryDriveInfo('C', c), rc::Ok);
  EXPECT_EQ(LockDrive(c), rc::Ok) << "the letter volume was unlocked again";
  UnlockDrive(c);

  // Only a new name: only the label changes.
  TTableEntry e = table->Entries[1];
  // The entry was copied after the resize, so its bounds equal the table's and only the name
  // differs. The size in the boot record must stay at 30240 sectors.
  e.Name = "X";
  ASSERT_EQ(table->ChangeEntry(1, e), rc::Ok);
  EXPECT_EQ(Label(kFirst2), LabelIs("X"));
  EXPECT_EQ(fattest::MinfoField(fattest::Mtools("minfo", image, kFirst2), "small size"), std::to_string(30 * kCyl) + " sectors");
}

// DeleteEntry frees the third partition only in memory, while the disk still lists it at 81648 to
// 101807. Growing the second one's file system there at once would overwrite a partition that
// still exists if the table is never written.
TEST_F(FatTable, AFormattedEntryNeverGrowsOverAPartitionStillOnDisk) {
  constexpr std::uint32_t kFirst3 = 81 * kCyl, kLast3 = 101 * kCyl - 1;
  dvtest::PartitionImageBuilder({kHeads, kSpt}).Primary(0, 0x06, kFirst1, kLast1).Primary(1, 0x06, kFirst2, kLast2)
      .Primary(2, 0x83, kFirst3, kLast3).WriteTo(image);
  auto table = Open();
  ASSERT_EQ(table->DeleteEntry(2), rc::Ok);
  TTableEntry e = table->Entries[1];
  // The new end is 81847, which reaches 200 sectors into the deleted partition.
  e.Last = kLast2 + 200;  // within what the FAT can address
  // Keeps the first 64 sectors of the partition, boot record included, to show that the refusal
  // comes before the file system is touched.
  const auto before = disks.ReadRaw(0, kFirst2, 64);
  // Cleared after the deletion, so that a set flag afterwards could only come from the refused
  // ChangeEntry.
  table->Modified = false;
  EXPECT_EQ(table->ChangeEntry(1, e), rc::Overlap);
  EXPECT_FALSE(table->Modified);
  EXPECT_EQ(table->Entries[1].Last, kLast2);
  EXPECT_EQ(disks.ReadRaw(0, kFirst2, 64), before) << "the file system was not resized";
  // Once the deletion is written, the space is free.
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  ASSERT_EQ(table->ChangeEntry(1, e), rc::Ok);
  // The file system is checked over its grown length, 40320 + 200 = 40520 sectors.
  fattest::ExpectFsckClean(image, kFirst2, kLast2 + 200 - kFirst2 + 1);
}

TEST_F(FatTable, AnUnrecognisedFileSystemIsLeftAlone) {
  // A zeroed boot record leaves nothing to recognise as FAT. The entry may still be shrunk and
  // named, but the sector must stay all zeros: neither a size nor a label may be written into it.
  disks.WriteRaw(0, kFirst2, std::vector<std::uint8_t>(512, 0));
  auto table = Open();
  TTableEntry e = table->Entries[1];
  e.Last -= 5 * kCyl;
  e.Name = "NAME";
  ASSERT_EQ(table->ChangeEntry(1, e), rc::Ok);
  EXPECT_EQ(table->Entries[1].Name, "NAME");
  EXPECT_EQ(disks.ReadRaw(0, kFirst2), std::vector<std::uint8_t>(512, 0));
}
