// The table report's text as handed to the printer.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/system_services.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

namespace {

// Sectors per cylinder with 16 heads and 63 sectors per track: 1008.
constexpr std::uint32_t kCyl = 16 * 63;

// Captures reports instead of printing them. PrintTable reaches the hook, which stores the whole
// text as one element of printed and returns printCode, so a test can choose how the job ends.
class TableReport : public ::testing::Test {
 protected:
  dvtest::TempDisks disks{{dvtest::DiskSpec{100, 16, 63}}};
  std::uint8_t restart = 0;
  std::vector<std::string> printed;
  int printCode = 0;

  void SetUp() override {
    SetPrintTextHook([this](const std::string& text) {
      printed.push_back(text);
      return printCode;
    });
  }
  // The hook holds the fixture's address, so it has to go before the fixture is destroyed.
  void TearDown() override { SetPrintTextHook(nullptr); }
  // Splits only the first captured job, so a test that prints again must clear printed before
  // calling this. With nothing printed, at(0) throws.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const std::string& t = printed.at(0);
    for (std::size_t at = 0; at < t.size();) {
      const std::size_t end = t.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
      // Without this break, end + 2 would wrap from npos to 1 and the loop would start over.
      if (end == std::string::npos) break;
      lines.push_back(t.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

}  // namespace

TEST_F(TableReport, MbrTableLinesAndColumns) {
  // Slot 1 stays empty, which shows that the report skips unused entries but keeps each row's own
  // index, here 0 and 2.
  dvtest::PartitionImageBuilder({16, 63})
      .Primary(0, 0x06, 63, 10 * kCyl - 1, true)
      .Primary(2, 0x0F, 10 * kCyl, 100 * kCyl - 1)
      .WriteTo(disks.ImagePath(0));
  TResult err;
  auto table = TPartitionTable::Create(tablekind::Mbr, 0x80, 63, 100 * kCyl - 1, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  ASSERT_EQ(table->PrintTable(), rc::Ok);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "DVWin 1.0 - Partition Table Report");
  EXPECT_EQ(lines[1], "");
  // Only the shape is matched, because the time differs from run to run.
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(Date :\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"))) << lines[2];
  EXPECT_EQ(lines[4], "Disk 0:");
  // 100800 sectors of 512 bytes are 51609600 bytes, about 49.2 MB, shown as 49.
  EXPECT_EQ(lines[5], "CHS Mode: 100 Cylinders, 16 Heads, 63 Sectors/Track. = 49 MB");
  EXPECT_EQ(lines[6], "LBA Mode: 100800 Sectors = 49 MB");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "Partition        -----Begin----    ------End-----     Start       Num");
  EXPECT_EQ(lines[9], "Sector    # Boot  Cyl Head Sect ID  Cyl Head Sect      Sect     Sects");
  EXPECT_EQ(lines[10], "--------- - ---- ---- ---- ---- -- ---- ---- ---- --------- ---------");
  // Both ends belong to the range: 10079 - 63 + 1 = 10017 sectors. Sector 63 opens the second
  // track, hence head 1, sector 1.
  EXPECT_EQ(lines[11], "        0 0   80    0    1    1 06    9   15   63        63     10017 ");
  EXPECT_EQ(lines[12], "        0 2   00   10    0    1 0F   99   15   63     10080     90720 ");
  EXPECT_EQ(lines[13], "");

  // A row whose sectors have no CHS address: printed all the same, the failure is the result.
  table->Entries[3] = table->Entries[0];
  // Cylinder 500 lies outside a disk of 100 cylinders.
  table->Entries[3].First = 500 * kCyl;
  table->Entries[3].Last = 501 * kCyl;
  printed.clear();
  EXPECT_EQ(table->PrintTable(), rc::OutOfRange);
  EXPECT_EQ(printed.size(), 1u);
  printCode = rc::WriteError;
  // The bad row goes first, so that the result below comes from the hook and not from the row.
  table->ClearEntry(3);
  EXPECT_EQ(table->PrintTable(), rc::WriteError) << "a job that could not start";
}

TEST_F(TableReport, BootManagerAndLogicalDriveReports) {
  TDriveInfo info = disks.Info(0);
  dvtest::FirstTrackBuilder::Installed(info).ListEntry(4, 0x80, kCyl, kCyl, 0x07, "NT").WriteTo(disks, 0);
  TResult err;
  auto list = TPartitionTable::Create(tablekind::BootManager, 0x80, 64, 100 * kCyl - 1, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  ASSERT_EQ(list->PrintTable(), rc::Ok);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[7], "The Boot-Manager Wendrake is been installed on this drive.");
  EXPECT_EQ(lines[9], "Partition        -----Begin----    ------End-----     Start       Num");
  EXPECT_EQ(lines[10], "Sector    #       Cyl Head Sect ID  Cyl Head Sect      Sect     Sects");
  EXPECT_EQ(lines[11], "--------- --     ---- ---- ---- -- ---- ---- ---- --------- ---------");
  // 1008 sectors from sector 1008 fill cylinder 1 completely, so the end is head 15, sector 63.
  EXPECT_EQ(lines[12], "        0 4         1    0    1 07    1   15   63      1008      1008 ");

  dvtest::PartitionImageBuilder({16, 63}).Primary(0, 0x05, kCyl, 50 * kCyl - 1).WriteTo(disks.ImagePath(0));
  auto logical = TExtendedPartitionTable::Create(0x80, kCyl, 50 * kCyl - 1, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  // Lines() reads the first job, which would otherwise still be the boot manager report.
  printed.clear();
  ASSERT_EQ(logical->PrintTable(), rc::Ok);
  lines = Lines();
  ASSERT_EQ(lines.size(), 8u) << printed[0];
  EXPECT_EQ(lines[4], "Disk 0, Extended Partition Table:");
  EXPECT_EQ(lines[7], "");
}
