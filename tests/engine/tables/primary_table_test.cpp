/*
 * Writes and reads the four primary entries in sector 0 of a temporary disk and compares them with
 * what sfdisk, partx and file report. Entries keep their slot in both directions, and an empty
 * slot stays empty. Reading fills all slots even when it returns an error, while a refused write
 * changes nothing on the disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/tables/boot_record.h"
#include "engine/tables/primary_table.h"
#include "partition_entry_helpers.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

namespace {

// 255 * 63 = 16065, so the 130 cylinders of the test disk end at sector 2088449.
constexpr std::uint32_t kCyl = 255 * 63;  // sectors per cylinder

class PrimaryTable : public ::testing::Test {
 protected:
  dvtest::TempDisks disks{{dvtest::DiskSpec{130, 255, 63}}};
  TDriveInfo info = disks.Info(0);
  std::filesystem::path image = disks.ImagePath(0);
};

}  // namespace

TEST_F(PrimaryTable, WrittenTableIsReadBackByUtilLinuxAndKeepsTheBootCode) {
  dvtest::PartitionImageBuilder b;
  // The sector starts with recognizable code bytes and no signature: the write has to keep the
  // former and add the latter.
  b.Record(0).FillCode(0x90).ClearSignature();
  b.WriteTo(image);

  // Slot 2 is left empty on purpose, so the tools must number the last partition 4 and not 3.
  const TPrimaryEntries entries = {Entry(1, 63, 10 * kCyl - 1, 0x06), Entry(0, 10 * kCyl, 100 * kCyl - 1, 0x0F),
                                   TPartitionEntry{}, Entry(0, 100 * kCyl + 63, 130 * kCyl - 1, 0x83)};
  ASSERT_EQ(WritePrimaryTable(info, entries), rc::Ok);

  const auto mbr = disks.ReadRaw(0, 0);
  EXPECT_TRUE(IsBootSignature(mbr.data()));
  for (std::size_t i = 0; i < kBootCodeSize; ++i) ASSERT_EQ(mbr[i], 0x90) << "byte " << i;

  const std::vector<dvtest::ToolPartition> expected = {
      {1, 63, 10 * kCyl - 63, 0x06, true}, {2, 10 * kCyl, 90 * kCyl, 0x0F, false},
      {4, 100 * kCyl + 63, 30 * kCyl - 63, 0x83, false}};
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
  EXPECT_NE(dvtest::SfdiskVerify(image).find("No errors detected"), std::string::npos) << dvtest::SfdiskVerify(image);
  const std::string partx = dvtest::RunCommand("partx --show -g -o NR,START,END,TYPE,FLAGS " + dvtest::ShellQuote(image.string()));
  // 10 * 16065 - 1 = 160649.
  EXPECT_TRUE(dvtest::HasRow(partx, {"1", "63", "160649", "0x6", "0x80"})) << partx;
  EXPECT_TRUE(dvtest::HasRow(partx, {"4", "1606563", "2088449", "0x83", "0x0"})) << partx;
  const std::string file = dvtest::RunCommand("file -s " + dvtest::ShellQuote(image.string()));
  // file prints the stored CHS bytes, which the other tools do not show: the end at cylinder 9,
  // head 254, sector 63 matches sector 160649.
  EXPECT_NE(file.find("partition 1 : ID=0x6, active, start-CHS (0x0,1,1), end-CHS (0x9,254,63), startsector 63, 160587 sectors"),
            std::string::npos) << file;
  EXPECT_NE(file.find("partition 4 : ID=0x83, start-CHS (0x64,1,1), end-CHS (0x81,254,63)"), std::string::npos) << file;

  TPrimaryEntries back;
  ASSERT_EQ(ReadPrimaryTable(info, back), rc::Ok);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameEntry(back[i], entries[i])) << "slot " << i;
}

TEST_F(PrimaryTable, ReadsWhatSfdiskWrote) {
  // The doubled backslashes leave \n for the shell's printf, which turns it into the line breaks
  // of the sfdisk script.
  dvtest::RunCommand("printf 'label: dos\\nstart=2048, size=204800, type=c, bootable\\nstart=206848, size=409600, type=7\\n' | sfdisk -q " +
                     dvtest::ShellQuote(image.string()));
  const auto tool = dvtest::SfdiskPartitions(image);
  // Without this the loop below would pass without comparing anything if sfdisk had written no
  // partitions.
  ASSERT_EQ(tool.size(), 2u);
  TPrimaryEntries back;
  ASSERT_EQ(ReadPrimaryTable(info, back), rc::Ok);
  for (std::size_t i = 0; i < tool.size(); ++i) {
    EXPECT_EQ(back[i].StartSector, tool[i].Start);
    EXPECT_EQ(back[i].EndSector, tool[i].Start + tool[i].Size - 1);
    EXPECT_EQ(back[i].PartitionID, tool[i].Type);
    EXPECT_EQ(back[i].Boot, tool[i].Bootable ? 1 : 0);
  }
  EXPECT_EQ(back[2].PartitionID, 0);
}

TEST_F(PrimaryTable, EntryBeyondTheDiskGives158AndStillFillsAllEntries) {
  dvtest::PartitionImageBuilder b;
  const std::uint32_t last = info.MaxSector;
  // Slot 0 ends one sector past the disk. The valid entries in slots 1 and 3 come after it, so
  // they show that reading goes on.
  b.Primary(0, 0x06, 63, last + 1).Primary(1, 0x83, 2 * kCyl, 3 * kCyl - 1).Primary(3, 0x07, 5 * kCyl, 6 * kCyl - 1, true);
  b.WriteTo(image);
  TPrimaryEntries back;
  EXPECT_EQ(ReadPrimaryTable(info, back), rc::OutOfRange);
  EXPECT_TRUE(SameEntry(back[0], Entry(0, 63, last + 1, 0x06)));
  EXPECT_TRUE(SameEntry(back[1], Entry(0, 2 * kCyl, 3 * kCyl - 1, 0x83)));
  EXPECT_TRUE(SameEntry(back[3], Entry(1, 5 * kCyl, 6 * kCyl - 1, 0x07)));
}

TEST_F(PrimaryTable, SectorWithoutSignatureReadsAsEmpty) {
  dvtest::PartitionImageBuilder b;
  b.Primary(0, 0x06, 63, kCyl - 1);
  b.Record(0).ClearSignature();
  b.WriteTo(image);
  TPrimaryEntries back;
  // Old content in the result, which a read of an unsigned sector must overwrite with an empty
  // entry.
  back[0] = Entry(1, 1, 2, 3);
  EXPECT_EQ(ReadPrimaryTable(info, back), rc::Ok);
  for (const auto& e : back) EXPECT_TRUE(SameEntry(e, TPartitionEntry{}));
}

TEST_F(PrimaryTable, OnlyHardDisksAreRead) {
  TDriveInfo floppy = info;
  // Everything else in the copy stays valid, so the drive number without bit 7 must cause the
  // refusal.
  floppy.Drive = 0x00;
  TPrimaryEntries back;
  EXPECT_EQ(ReadPrimaryTable(floppy, back), rc::InvalidDrive);
}

TEST_F(PrimaryTable, RefusedWritesLeaveSectorZeroAlone) {
  dvtest::PartitionImageBuilder b;
  b.Primary(0, 0x06, 63, kCyl - 1);
  b.WriteTo(image);
  const auto before = disks.ReadRaw(0, 0);
  const std::uint32_t noChs = (info.Cylinders + 2u) * kCyl;  // two cylinders past the geometry
  // Each case begins with a valid entry, so a write that handled entries one at a time would
  // already have changed the sector. The second case ends two sectors before its start, a length
  // of -1.
  const struct {
    const char* what;
    TPrimaryEntries entries;
    TResult result;
  } cases[] = {
      {"end without CHS address", {Entry(0, 63, kCyl - 1, 6), Entry(0, kCyl, noChs, 0x83)}, rc::OutOfRange},
      {"end before start", {Entry(0, 63, kCyl - 1, 6), Entry(0, 5 * kCyl, 5 * kCyl - 2, 0x83)}, rc::InvalidParameter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WritePrimaryTable(info, c.entries), c.result) << c.what;
    EXPECT_EQ(disks.ReadRaw(0, 0), before) << c.what;
  }
}
