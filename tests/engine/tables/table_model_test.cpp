/*
 * Checks partition tables in memory, from the base class to the MBR, boot manager and extended
 * kinds. A constructor gets a kind or drive, the test's restart byte and an error code to set;
 * entries are then reached by index, with a limit that depends on the kind. Base class calls
 * without an implementation either return a code or end the program, and both outcomes are
 * asserted. Tests that need a drive's record create temporary disks first.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/tables/extended_partition_table.h"
#include "engine/tables/image_table.h"
#include "engine/tables/partition_table.h"
#include "support/temp_disks.h"

// Fields of packed records are compared as copies (+field): the assertions take references, and a
// reference to a misaligned member is undefined.
namespace {

// A nonzero ID makes the entry count as used. Last is inclusive, so 1000 gives sectors 1000 to
// 1099, 100 in all.
TTableEntry UsedEntry(std::uint32_t first) {
  TTableEntry e;
  e.ID = 0x06;
  e.First = first;
  e.Last = first + 99;
  return e;
}

}  // namespace

TEST(TableModel, EntriesPerKindAndEmptyEntry) {
  EXPECT_EQ(EntriesPerKind, (std::array<std::uint8_t, 4>{4, 15, 15, 15}));
  const TTableEntry e;
  EXPECT_EQ(e.Letter, 0xF3);
  EXPECT_EQ(e.ID, 0);
  EXPECT_EQ(e.Boot + e.MBRPosition + e.First + e.Last + e.New, 0u);
  EXPECT_TRUE(e.Name.empty());
}

TEST(TableModel, BaseOperations) {
  std::uint8_t restart = 0;
  // Starts at a value other than rc::Ok, so the check below proves that the constructor set it.
  TResult err = 99;
  TTable t(tablekind::Mbr, &restart, err);
  EXPECT_EQ(err, rc::Ok);
  EXPECT_FALSE(t.Modified);
  // Index 4 is one past the last MBR slot, and the refusal must leave Modified alone. Deleting
  // slot 3 sets it, although that slot was empty.
  EXPECT_EQ(t.DeleteEntry(4), rc::InvalidParameter);
  EXPECT_FALSE(t.Modified);
  EXPECT_EQ(t.DeleteEntry(3), rc::Ok);
  EXPECT_TRUE(t.Modified);
  TTable profiles(tablekind::Profiles, &restart, err);
  EXPECT_EQ(profiles.DeleteEntry(14), rc::Ok);
  TTableEntry entry;
  EXPECT_EQ(profiles.AddEntry(0, entry), rc::Ok);
  EXPECT_EQ(profiles.ChangeEntry(0, entry), rc::Ok);
  for (TResult r : {t.Check(), t.ReadTable(), t.WriteTable(), t.PrintTable(), t.SaveToFile("x.bmt")})
    EXPECT_EQ(r, rc::NotSupportedByTable);
  bool ok = true;
  EXPECT_EQ(t.LoadFromFile("x.bmt", ok), rc::NotSupportedByTable);
  EXPECT_FALSE(ok);
  std::string text = "old";
  t.GetName(text);
  EXPECT_TRUE(text.empty());
  text = "old";
  t.GetEntryText(0, text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(t.UsedCount(), 0);
  EXPECT_EQ(restart, 0) << "nothing was written";
}

TEST(TableModelDeathTest, AbstractSlotsEndTheProgramWithRuntimeError211) {
  std::uint8_t restart = 0;
  TResult err;
  TTable t(tablekind::Mbr, &restart, err);
  std::string line;
  // EXPECT_EXIT runs its statement in a child process, so t stays usable here for the next check.
  EXPECT_EXIT(t.SetActive(0), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EXIT(t.MoveEntry(0, 1), ::testing::ExitedWithCode(211), "Runtime error 211");
  EXPECT_EXIT(t.GetHeaderLine(line), ::testing::ExitedWithCode(211), "Runtime error 211");
  TImageTable profiles(&restart, err);
  EXPECT_EQ(profiles.Kind, tablekind::Profiles);
  EXPECT_EXIT(profiles.SwapPartitionRefs(0x80, 0, 1), ::testing::ExitedWithCode(211), "Runtime error 211");
}

TEST(TableModel, PartitionTableTakesTheDiskRecordAndCountsOnlyItsKindsEntries) {
  dvtest::TempDisks disks({dvtest::DiskSpec{40, 16, 63}});
  std::uint8_t restart = 0;
  TResult err = 99;
  TPartitionTable mbr(tablekind::Mbr, 0x80, 63, 40 * 16 * 63 - 1, &restart, err);
  EXPECT_EQ(err, rc::Ok);
  ASSERT_TRUE(mbr.Drive);
  EXPECT_EQ(mbr.Drive->Drive, 0x80);
  EXPECT_EQ(+mbr.Drive->Cylinders, +disks.Info(0).Cylinders);
  EXPECT_EQ(mbr.FirstSector, 63u);
  EXPECT_EQ(mbr.ProfileTableRef, nullptr);
  EXPECT_EQ(mbr.CopyContext, nullptr);
  // Fills all 15 slots whatever the kind. With the ID at index 2 cleared, the MBR counts 0, 1 and
  // 3.
  for (std::uint8_t i = 0; i < 15; ++i) mbr.Entries[i] = UsedEntry(1000u * (i + 1));
  mbr.Entries[2].ID = 0;
  EXPECT_EQ(mbr.UsedCount(), 3) << "a kind-0 table looks at indexes 0 to 3 only";
  mbr.ClearEntry(0);
  EXPECT_FALSE(mbr.IsUsed(0));
  EXPECT_EQ(mbr.Entries[0].Letter, 0xF3);

  TPartitionTable list(tablekind::BootManager, 0x80, 63, 40 * 16 * 63 - 1, &restart, err);
  for (std::uint8_t i = 0; i < 15; ++i) list.Entries[i] = UsedEntry(1000u * (i + 1));
  EXPECT_EQ(list.UsedCount(), 15);

  TCHS chs;
  // Sector 1071 is one cylinder of 1008 sectors plus one track of 63, hence cylinder 1, head 1.
  // Converting back must return the same number.
  EXPECT_EQ(mbr.LbaToChs(16 * 63 + 63, chs), rc::Ok);
  EXPECT_EQ(chs.Cylinder, 1u);
  EXPECT_EQ(chs.Head, 1u);
  std::uint32_t sector = 0;
  EXPECT_EQ(mbr.ChsToLba(chs, sector), rc::Ok);
  EXPECT_EQ(sector, 16u * 63 + 63);

  TResult absent = rc::Ok;
  TPartitionTable none(tablekind::Mbr, drv::None, 0, 0, &restart, absent);
  EXPECT_EQ(absent, rc::InvalidDrive);
}

TEST(TableModel, HolderCellsFollowAReplacedTable) {
  dvtest::TempDisks disks({dvtest::DiskSpec{40, 16, 63}});
  std::uint8_t restart = 0;
  TResult err;
  TTableHolder holder = std::make_unique<TExtendedPartitionTable>(0x80, 1008, 40 * 1008 - 1, &restart, err);
  // Holds the address of the holder, not of the table in it, so it stays valid when the assignment
  // below destroys the first table.
  const TableRef ref = &holder;
  EXPECT_EQ(TableOf(ref)->Kind, tablekind::Extended);
  EXPECT_EQ(TableOf(ref)->UsedCount(), 0);
  holder = std::make_unique<TPartitionTable>(tablekind::Mbr, 0x80, 63, 40 * 1008 - 1, &restart, err);
  EXPECT_EQ(TableOf(ref)->Kind, tablekind::Mbr);
  EXPECT_EQ(TableOf(nullptr), nullptr);
}
