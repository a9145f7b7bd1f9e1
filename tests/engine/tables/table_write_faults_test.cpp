// Write faults on every path of the tables: the code comes back, the table stays modified,
// nothing is written after the failed sector, and a repeated write puts the whole table down.
// A failed flush after the write counts as a failed write.
#include <gtest/gtest.h>

#include <memory>
#include <fstream>
#include <vector>

#include "engine/bootmgr/manager_settings.h"
#include "engine/fs/fat_test_tools.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "platform/win_types.h"
#include "support/first_track_builder.h"
#include "support/memory_disks.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "table_entry_helpers.h"

namespace {

using tabletest::kCyl;
using tabletest::kHeads;
using tabletest::kSpt;
constexpr std::uint32_t kCylinders = 100;
constexpr std::uint32_t kLastSector = kCylinders * kCyl - 1;
constexpr std::uint32_t kExt = 10 * kCyl, kExtLast = 90 * kCyl - 1;

class TableWriteFaults : public ::testing::Test {
 protected:
  dvtest::TempDisks disks{{dvtest::DiskSpec{kCylinders, kHeads, kSpt}}};
  std::filesystem::path image = disks.ImagePath(0);
  std::uint8_t restart = 0;

  std::unique_ptr<TPartitionTable> Open(std::uint8_t kind) {
    TResult err = 99;
    auto t = TPartitionTable::Create(kind, 0x80, kSpt + 1, kLastSector, &restart, err);
    EXPECT_EQ(err, rc::Ok);
    return t;
  }
  // Three logical drives, one EBR each at the start of its cylinder (the first one at kExt).
  std::unique_ptr<TExtendedPartitionTable> ThreeDrives() {
    dvtest::PartitionImageBuilder({kHeads, kSpt}).Primary(0, 0x05, kExt, kExtLast).WriteTo(image);
    TResult err = 99;
    auto t = TExtendedPartitionTable::Create(0x80, kExt, kExtLast, &restart, err);
    EXPECT_EQ(err, rc::Ok);
    for (std::uint8_t i = 0; i < 3; ++i)
      EXPECT_EQ(t->AddEntry(i, TableEntry(kExt + i * 20 * kCyl + kSpt, kExt + (i + 1) * 20 * kCyl - 1)), rc::Ok);
    return t;
  }
};

}  // namespace

TEST_F(TableWriteFaults, MbrWriteFailureChangesNothingAndARepeatWritesAll) {
  auto table = Open(tablekind::Mbr);
  ASSERT_EQ(table->AddEntry(0, TableEntry(kSpt, 10 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(table->AddEntry(1, TableEntry(10 * kCyl, 20 * kCyl - 1, 0x83)), rc::Ok);
  const auto before = disks.ReadRaw(0, 0);
  FaultyImageDisks faulty({0});
  faulty.Double(0).FailNthWrite(1, win::ERROR_WRITE_FAULT);
  EXPECT_EQ(table->WriteTable(), rc::WriteError);
  EXPECT_TRUE(table->Modified);
  EXPECT_EQ(restart, 0);
  EXPECT_EQ(disks.ReadRaw(0, 0), before);
  faulty.Double(0).ClearWriteFault();
  // The sector went out but the flush after it failed: the table is not on the disk yet.
  faulty.Double(0).FailNthFlush(1, win::ERROR_WRITE_FAULT);
  EXPECT_EQ(table->WriteTable(), rc::WriteError) << "a failed flush after the table's write was taken for success";
  EXPECT_TRUE(table->Modified) << "the table counts as written though its flush failed";
  EXPECT_EQ(restart, 0) << "a restart is asked for a table whose flush failed";
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  EXPECT_FALSE(table->Modified);
  EXPECT_EQ(restart, 1);
  EXPECT_EQ(dvtest::SfdiskPartitions(image).size(), 2u);
}

TEST_F(TableWriteFaults, BootManagerListAndSettingsWriteFailures) {
  dvtest::FirstTrackBuilder::Installed(disks.Info(0)).ListEntry(0, 0, kCyl, kCyl, 0x06, "A").WriteTo(disks, 0);
  auto list = Open(tablekind::BootManager);
  ASSERT_EQ(list->AddEntry(1, TableEntry(5 * kCyl, 6 * kCyl - 1)), rc::Ok);
  const auto before = disks.ReadRaw(0, 0, 19);
  FaultyImageDisks faulty({0});
  faulty.Double(0).FailNthWrite(1, win::ERROR_WRITE_FAULT);
  EXPECT_EQ(list->WriteTable(), rc::WriteError);
  EXPECT_TRUE(list->Modified);
  EXPECT_EQ(disks.ReadRaw(0, 0, 19), before);

  // Loading a list file: the settings cannot be written, so no entry changes.
  const auto file = disks.Folder() / "list.bmt";
  std::ofstream(file) << "[Global]\nDummies=0\n[Partition 1]\nStartCylinder=2\nEndCylinder=3\nEndHead=15\nEndSector=63\nID=07\n";
  faulty.Double(0).FailNthWrite(1, win::ERROR_WRITE_FAULT);
  bool ok = true;
  EXPECT_EQ(list->LoadFromFile(file.string(), ok), rc::WriteError);
  EXPECT_FALSE(ok);
  EXPECT_EQ(list->Entries[0].First, kCyl);
  EXPECT_EQ(disks.ReadRaw(0, 0, 19), before);
  faulty.Double(0).ClearWriteFault();
  ASSERT_EQ(list->WriteTable(), rc::Ok);
  ASSERT_EQ(list->LoadFromFile(file.string(), ok), rc::Ok);
  TBootManagerSettings settings;
  ASSERT_EQ(ReadBootManagerSettings(disks.Info(0), settings), rc::Ok);
  EXPECT_EQ(settings.DummyStart, 0u);
}

TEST_F(TableWriteFaults, ChainFailingAtItsFirstMiddleAndLastRecord) {
  for (int failing : {1, 2, 3}) {
    SCOPED_TRACE(failing);
    disks.WriteRaw(0, 0, std::vector<std::uint8_t>(512 * 64, 0));
    for (std::uint32_t i = 0; i < 3; ++i) disks.WriteRaw(0, kExt + i * 20 * kCyl, std::vector<std::uint8_t>(512, 0));
    auto table = ThreeDrives();
    std::vector<std::vector<std::uint8_t>> before;
    for (std::uint32_t i = 0; i < 3; ++i) before.push_back(disks.ReadRaw(0, kExt + i * 20 * kCyl));
    {
      FaultyImageDisks faulty({0});
      faulty.Double(0).FailNthWrite(failing, win::ERROR_WRITE_FAULT);
      EXPECT_EQ(table->WriteTable(), rc::WriteError);
      EXPECT_TRUE(table->Modified);
      EXPECT_EQ(restart, 0);
      // Whatever lies after the failed record was not written.
      for (std::uint32_t i = failing; i < 3; ++i) EXPECT_EQ(disks.ReadRaw(0, kExt + i * 20 * kCyl), before[i]) << i;
      // A chain read in between ends; it may find the half-written chain broken.
      TResult err = 99;
      auto reader = TExtendedPartitionTable::Create(0x80, kExt, kExtLast, &restart, err);
      EXPECT_TRUE(err == rc::Ok || err == rc::InvalidEbr) << int(err);
      faulty.Double(0).ClearWriteFault();
      ASSERT_EQ(table->WriteTable(), rc::Ok);
    }
    const auto tool = dvtest::SfdiskPartitions(image);
    ASSERT_EQ(tool.size(), 4u);
    EXPECT_EQ(tool[3].Start, kExt + 40 * kCyl + kSpt);
    EXPECT_NE(dvtest::SfdiskVerify(image).find("No errors detected"), std::string::npos);
    restart = 0;
  }
}

TEST_F(TableWriteFaults, FormatAndCopyFailures) {
  auto table = Open(tablekind::Mbr);
  ASSERT_EQ(table->AddEntry(0, TableEntry(kCyl, 21 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(table->AddEntry(1, TableEntry(30 * kCyl, 50 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  ASSERT_EQ(table->Format(0, TFileSystem::FAT16), rc::Ok);
  ASSERT_EQ(table->Format(1, TFileSystem::FAT16), rc::Ok);
  table->Entries[1].New = 1;
  FaultyImageDisks faulty({0});
  faulty.Double(0).FailNthWrite(1, win::ERROR_WRITE_FAULT);
  EXPECT_EQ(table->Format(1, TFileSystem::FAT16), rc::WriteError);
  EXPECT_EQ(table->Entries[1].New, 1) << "not formatted";
  faulty.Double(0).ClearWriteFault();

  TTableHolder self = std::move(table);
  auto& t = static_cast<TPartitionTable&>(*self);
  std::uint32_t count = 0;
  ASSERT_EQ(t.CopyBegin(0, &self, 1, nullptr, nullptr, count), rc::Ok);
  faulty.Double(0).FailNthWrite(2, win::ERROR_WRITE_FAULT);
  EXPECT_EQ(t.CopyStep(count), rc::WriteError);
  EXPECT_EQ(t.CopyContext, nullptr);
  EXPECT_EQ(t.Entries[1].Last, 50 * kCyl - 1);
}

// A named entry's format cut off at any of its writes leaves nothing blkid takes for a volume; the
// label goes in with the format, so its boot record is written once, last, and the whole volume
// passes fsck.fat with the entry's name as its label.
TEST_F(TableWriteFaults, ANamedFormatCutAtAnyWriteLeavesNoVolume) {
  constexpr std::uint32_t first = kCyl, last = 21 * kCyl - 1, count = last - first + 1;
  auto table = Open(tablekind::Mbr);
  TTableEntry entry = TableEntry(first, last);
  entry.Name = "DATA";
  ASSERT_EQ(table->AddEntry(0, entry), rc::Ok);
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  int writes = 0;
  {
    FaultyImageDisks faulty({0});
    ASSERT_EQ(table->Format(0, TFileSystem::FAT16), rc::Ok);
    const auto recorded = RecordedWrites(faulty.Double(0).Events(), first);
    writes = static_cast<int>(recorded.size());
    ASSERT_GT(writes, 2);
    EXPECT_EQ(recorded.back().First, 0);
    EXPECT_EQ(recorded.back().Count, 1u) << "the boot record goes out last, alone";
    for (std::size_t i = 1; i + 1 < recorded.size(); ++i)
      EXPECT_NE(recorded[i].First, 0) << "the boot record is written again at write " << i + 1;
  }
  EXPECT_NE(fattest::Blkid(image, first, count).find("LABEL=\"DATA\""), std::string::npos);
  fattest::ExpectFsckClean(image, first, count);
  for (int n = 2; n <= writes; ++n) {
    FaultyImageDisks faulty({0});
    faulty.Double(0).FailNthWrite(n, win::ERROR_WRITE_FAULT);
    EXPECT_EQ(table->Format(0, TFileSystem::FAT16), rc::WriteError) << "write " << n;
    EXPECT_EQ(fattest::Blkid(image, first, count), "") << "write " << n << " of " << writes << " failed";
  }
}
