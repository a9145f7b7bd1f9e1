// The boot manager's list (kind 1) and the logical drives of an extended partition (kind 2).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/bootmgr/partition_list.h"
#include "engine/common/messages.h"
#include "engine/disk/hdisk.h"
#include "engine/fs/fat_test_tools.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/image_table.h"
#include "engine/tables/partition_table.h"
#include "support/disk_layouts.h"
#include "support/first_track_builder.h"
#include "support/foreign_chains.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "table_entry_helpers.h"

namespace {

using tabletest::kCyl;
using tabletest::kHeads;
using tabletest::kSpt;
// The disk spans cylinders 0 to 199, and kLastSector is its last valid address, not a count. The
// tests below write ranges the same way: cylinders 10 to 19 run from 10 * kCyl to 20 * kCyl - 1,
// both ends included.
constexpr std::uint32_t kCylinders = 200;
constexpr std::uint32_t kLastSector = kCylinders * kCyl - 1;

// Records the reference updates a kind-1 table asks of the profile table.
class RecordingProfiles : public TImageTable {
 public:
  explicit RecordingProfiles(std::uint8_t* restart, TResult& err) : TImageTable(restart, err) {}
  // The call is logged before the result is returned, so a refused removal appears in Calls just
  // like an accepted one.
  TResult RemovePartitionRefs(std::uint8_t disk, std::uint8_t index) override {
    // std::to_string takes the byte as an int, so disk 0x80 is logged as "128" and not as a
    // character.
    Calls.push_back("remove " + std::to_string(disk) + " " + std::to_string(index));
    return RemoveResult;
  }
  TResult SwapPartitionRefs(std::uint8_t disk, std::uint8_t a, std::uint8_t b) override {
    Calls.push_back("swap " + std::to_string(disk) + " " + std::to_string(a) + " " + std::to_string(b));
    return rc::Ok;
  }
  std::vector<std::string> Calls;
  // Tests set this to make the next removals fail; swaps take no notice of it and succeed.
  TResult RemoveResult = rc::Ok;
};

// Fixture with two blank disks of the same geometry for each test. Disk 0 carries the layout under
// test, and its image file is what the external tools read; disk 1 is free for scratch use. The
// tables opened here receive a pointer to the fixture's restart byte, so they must not outlive the
// fixture.
class Tables : public ::testing::Test {
 protected:
  dvtest::TempDisks disks{{dvtest::DiskSpec{kCylinders, kHeads, kSpt}, dvtest::DiskSpec{kCylinders, kHeads, kSpt}}};
  // Initialised from disks, so it has to stay declared after that member.
  std::filesystem::path image = disks.ImagePath(0);
  std::uint8_t restart = 0;

  // Opens the boot manager's list of disk 0 over the sectors from kSpt + 1 to the end of the disk.
  // The result starts at 99, so a Create that leaves it unset fails the comparison. EXPECT is used
  // because ASSERT cannot return from a function that has a return value; the table is therefore
  // handed back even when the code differs.
  std::unique_ptr<TPartitionTable> OpenList(TResult expected = rc::Ok) {
    TResult err = 99;
    auto t = TPartitionTable::Create(tablekind::BootManager, 0x80, kSpt + 1, kLastSector, &restart, err);
    EXPECT_EQ(err, expected);
    return t;
  }
  // Opens the chain whose extended partition covers first to last, both included. With an expected
  // code other than Ok the caller still gets the table object, which lets a test check how a table
  // with a failed read answers later calls.
  std::unique_ptr<TExtendedPartitionTable> OpenLogical(std::uint32_t first, std::uint32_t last,
                                                       TResult expected = rc::Ok) {
    TResult err = 99;
    auto t = TExtendedPartitionTable::Create(0x80, first, last, &restart, err);
    EXPECT_EQ(err, expected);
    return t;
  }
  // Has sfdisk judge disk 0 independently of the engine. Its full output becomes the failure
  // message.
  void ExpectVerified() {
    const std::string verify = dvtest::SfdiskVerify(image);
    EXPECT_NE(verify.find("No errors detected"), std::string::npos) << verify;
  }
};

}  // namespace

// Reads a list with a gap at index 1, closes the gap, writes it back and checks the result twice:
// through the engine's own reader and, by way of a made-up MBR, through sfdisk.
TEST_F(Tables, BootManagerListReadsNamesFlagsAndLabels) {
  dvtest::FirstTrackBuilder::Installed(disks.Info(0))
      .ListEntry(0, 0x80 | 0x02, kCyl, 10 * kCyl, 0x06, "DOS")
      .ListEntry(2, 0x00, 20 * kCyl, 10 * kCyl, 0x83, "Linux")
      .WriteTo(disks, 0);
  // The volume's label differs from the list's name "DOS", which makes the source of the entry's
  // name visible below.
  fattest::MkfsFat(image, kCyl, 10 * kCyl, "-F 16 -s 1 -g 16/63 -n ETIKETT -h " + std::to_string(kCyl));
  auto list = OpenList();
  ASSERT_EQ(list->UsedCount(), 2);
  EXPECT_EQ(list->Entries[0].Name, "ETIKETT") << "the label wins over the boot manager's name";
  // The flag byte 0x82 is split on reading: bit 0x80 becomes Boot, and the low bits give
  // MBRPosition 2.
  EXPECT_EQ(list->Entries[0].Boot, 1);
  EXPECT_EQ(list->Entries[0].MBRPosition, 2);
  EXPECT_EQ(list->Entries[2].Name, "Linux");
  EXPECT_EQ(list->Check(), rc::Ok);

  // Written back, the label is the boot manager's name; sfdisk reads the first four entries.
  ASSERT_TRUE(list->MoveEntry(2, 1));
  ASSERT_EQ(list->WriteTable(), rc::Ok);
  // Saving the boot manager's list sets the shared restart byte, which was 0 until here.
  EXPECT_EQ(restart, 1);
  TBootManagerList stored;
  ASSERT_EQ(ReadBootManagerPartitions(disks.Info(0), stored), rc::Ok);
  EXPECT_EQ(stored[0].Name, "ETIKETT");
  // The reader reports the low bits without the active bit. That 0x80 is still stored is shown by
  // sfdisk's bootable column further down.
  EXPECT_EQ(stored[0].Flags, 2);
  EXPECT_EQ(stored[1].Name, "Linux");
  // The entry moved from index 2 to 1 leaves an empty slot behind, recognised by type 0.
  EXPECT_EQ(stored[2].ID, 0);
  // Sector 1 begins with four 16-byte entries in the layout of an MBR partition table. Copied to
  // offset 446 of an otherwise empty sector, they become something sfdisk can read.
  const auto sector1 = disks.ReadRaw(0, 1);
  std::vector<std::uint8_t> mbr(512, 0);
  std::copy_n(sector1.begin(), 64, mbr.begin() + 446);
  // Entry 0 goes from 0x82 to 0x80. An MBR status byte holds 0x80 or 0, so the low bits have to go
  // before a standard tool reads it.
  for (int i = 0; i < 4; ++i) mbr[446 + 16 * i] &= 0x80;  // the boot manager's flag bits share the byte
  // The closing signature 55 AA is what marks the sector as an MBR; without it the entries would
  // not be read as a partition table.
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  // The scratch disk takes the made-up MBR, leaving disk 0 as the engine wrote it.
  disks.WriteRaw(1, 0, mbr);
  const std::vector<dvtest::ToolPartition> expected = {{1, kCyl, 10 * kCyl, 0x06, true},
                                                       {2, 20 * kCyl, 10 * kCyl, 0x83, false}};
  EXPECT_EQ(dvtest::SfdiskPartitions(disks.ImagePath(1)), expected);
}

TEST_F(Tables, BootManagerListKeepsTheProfilesReferencesInStep) {
  dvtest::FirstTrackBuilder track = dvtest::FirstTrackBuilder::Installed(disks.Info(0));
  // Entry i starts at cylinder (i + 1) * 10 and is ten cylinders long, so P0 to P3 lie back to
  // back on cylinders 10 to 49 with no overlap.
  for (int i = 0; i < 4; ++i) track.ListEntry(i, 0, (i + 1) * 10 * kCyl, 10 * kCyl, 0x06, "P" + std::to_string(i));
  track.WriteTo(disks, 0);
  auto list = OpenList();
  TResult err;
  TTableHolder cell = std::make_unique<RecordingProfiles>(&restart, err);
  // The holder keeps ownership. This pointer only gives access to Calls and RemoveResult and
  // dangles once the cell is reset near the end of the test.
  auto* profiles = static_cast<RecordingProfiles*>(cell.get());
  // The list gets the address of the holder, not of the table, so it notices when the cell is
  // emptied later.
  list->ProfileTableRef = &cell;

  // A move is carried out as swaps of neighbours: going from 0 to 2 swaps 0 with 1, then 1 with 2.
  // The entries passed over shift by one and keep their order.
  ASSERT_TRUE(list->MoveEntry(0, 2));
  EXPECT_EQ(profiles->Calls, (std::vector<std::string>{"swap 128 0 1", "swap 128 1 2"}));
  profiles->Calls.clear();
  // Towards the front the swaps run downwards, 3 with 2 and then 2 with 1. The order matters,
  // since each swap starts from where the previous one left the entry.
  ASSERT_TRUE(list->MoveEntry(3, 1));
  EXPECT_EQ(profiles->Calls, (std::vector<std::string>{"swap 128 3 2", "swap 128 2 1"}));
  profiles->Calls.clear();

  // The references are removed before the entry itself. If that fails, its code is returned and
  // the list stays as it was, so no profile is left pointing to a deleted entry.
  profiles->RemoveResult = rc::NoProfile;
  EXPECT_EQ(list->DeleteEntry(1), rc::NoProfile);
  EXPECT_TRUE(list->IsUsed(1)) << "the refused removal stops the deletion";
  profiles->RemoveResult = rc::Ok;
  EXPECT_EQ(list->DeleteEntry(1), rc::Ok);
  EXPECT_FALSE(list->IsUsed(1));
  // Two identical calls: the refused attempt and the one that succeeded.
  EXPECT_EQ(profiles->Calls, (std::vector<std::string>{"remove 128 1", "remove 128 1"}));

  // An emptied cell means no profile table.
  cell.reset();
  EXPECT_EQ(list->DeleteEntry(0), rc::Ok);
  // Deletion leaves gaps in this list, so indexes 0 and 1 are empty by now and entry 2 can move
  // across them to the front.
  EXPECT_TRUE(list->MoveEntry(2, 0));
}

// Takes a chain through reading, adding, activating, growing, writing, deleting and moving, with
// sfdisk and partx confirming what reached the disk.
TEST_F(Tables, LogicalDrivesReadSortedAndWriteAsAChain) {
  const std::uint32_t ext = 10 * kCyl, extLast = 100 * kCyl - 1;
  dvtest::PartitionImageBuilder b({kHeads, kSpt});
  b.Primary(0, 0x05, ext, extLast);
  // EBRs list the drives in descending order of their start.
  b.Ebr(ext, {ext, dvtest::LogicalDrive{50 * kCyl + kSpt, 60 * kCyl - 1, 0x06}, 30 * kCyl, 40 * kCyl - 1});
  // Each EBR sits on head 0 of a cylinder and its drive starts one track later. This one describes
  // the drive at cylinder 30 and links to the range of cylinders 20 to 29, where the next EBR
  // stands.
  b.Ebr(ext, {30 * kCyl, dvtest::LogicalDrive{30 * kCyl + kSpt, 40 * kCyl - 1, 0x0B}, 20 * kCyl, 30 * kCyl - 1});
  // An EBR without a link ends the chain.
  b.Ebr(ext, {20 * kCyl, dvtest::LogicalDrive{20 * kCyl + kSpt, 30 * kCyl - 1, 0x01}, std::nullopt, 0});
  b.WriteTo(image);
  auto table = OpenLogical(ext, extLast);
  ASSERT_EQ(table->UsedCount(), 3);
  // The chain gives the drives as 50, 30, 20; the table holds them as 20, 30, 50. Indexes follow
  // the position on the disk, not the order of the links.
  EXPECT_EQ(table->Entries[0].First, 20 * kCyl + kSpt);
  EXPECT_EQ(table->Entries[1].First, 30 * kCyl + kSpt);
  EXPECT_EQ(table->Entries[2].First, 50 * kCyl + kSpt);
  EXPECT_EQ(table->Check(), rc::Ok);

  // A drive in front of the others becomes entry 0; deleting entry 0 moves the others up.
  ASSERT_EQ(table->AddEntry(7, TableEntry(11 * kCyl + kSpt, 15 * kCyl - 1)), rc::Ok);
  // The requested index 7 had no effect on the place: the drive starts at cylinder 11, before the
  // others, and so lands at 0. The drive at cylinder 50 moves from index 2 to 3.
  EXPECT_EQ(table->Entries[0].First, 11 * kCyl + kSpt);
  EXPECT_EQ(table->Entries[3].First, 50 * kCyl + kSpt);
  // Index 2 is the drive at cylinder 30 after the insertion, which sfdisk lists as number 7.
  ASSERT_TRUE(table->SetActive(2));
  TTableEntry grown = table->Entries[3];
  // The last drive grows from ten to twenty cylinders. Nothing follows it up to cylinder 99, so
  // the change overlaps no other drive.
  grown.Last = 70 * kCyl - 1;
  ASSERT_EQ(table->ChangeEntry(3, grown), rc::Ok);
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  // Logical drives are numbered from 5 in chain order. A size is a sector count: the new drive
  // runs from 11 * kCyl + kSpt to 15 * kCyl - 1, which makes 4 * kCyl - kSpt, the missing track
  // being the one with its EBR.
  std::vector<dvtest::ToolPartition> expected = {
      {1, ext, extLast - ext + 1, 0x05, false},
      {5, 11 * kCyl + kSpt, 4 * kCyl - kSpt, 0x06, false},
      {6, 20 * kCyl + kSpt, 10 * kCyl - kSpt, 0x01, false},
      {7, 30 * kCyl + kSpt, 10 * kCyl - kSpt, 0x0B, true},
      {8, 50 * kCyl + kSpt, 20 * kCyl - kSpt, 0x06, false}};
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
  ExpectVerified();

  ASSERT_EQ(table->DeleteEntry(0), rc::Ok);
  // Unlike the boot manager's list, this table closes up after a deletion.
  EXPECT_EQ(table->Entries[0].First, 20 * kCyl + kSpt);
  EXPECT_EQ(table->Entries[1].First, 30 * kCyl + kSpt);
  ASSERT_TRUE(table->MoveEntry(0, 5));  // leaves a gap; the write sorts
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  // The erased row is the deleted drive. The rows behind it move up by one, and since row 0 is the
  // extended partition itself, row i gets number i + 4: 5, 6 and 7.
  expected.erase(expected.begin() + 1);
  for (std::size_t i = 1; i < expected.size(); ++i) expected[i].Number = static_cast<int>(i) + 4;
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
  ExpectVerified();
  const std::string partx = dvtest::RunCommand("partx --show -g -o NR,START,END,TYPE " + dvtest::ShellQuote(image.string()));
  // partx reports the last sector instead of a size, so the grown drive must end at 70 * kCyl - 1.
  EXPECT_TRUE(dvtest::HasRow(partx, {"7", std::to_string(50 * kCyl + kSpt), std::to_string(70 * kCyl - 1), "0x6"})) << partx;
}

// An extended partition that holds no EBR yet counts as an empty chain, not as a damaged one. The
// first drive offered leaves one track free at the start.
TEST_F(Tables, FreshExtendedPartitionIsEmptyAndTakesDrivesFromHeadOne) {
  const std::uint32_t ext = 10 * kCyl, extLast = 100 * kCyl - 1;
  dvtest::PartitionImageBuilder({kHeads, kSpt}).Primary(0, 0x0F, ext, extLast).WriteTo(image);
  auto table = OpenLogical(ext, extLast);
  EXPECT_EQ(table->UsedCount(), 0);
  EXPECT_EQ(table->Check(), rc::Ok);
  TTableEntry proposal;
  // For an unused index GetEntry succeeds with a proposal, here the whole free range. It changes
  // nothing in the table.
  ASSERT_EQ(table->GetEntry(0, proposal), rc::Ok);
  EXPECT_EQ(proposal.First, ext + kSpt) << "head 0 is left to the EBR";
  EXPECT_EQ(proposal.Last, extLast);
  std::uint32_t sector = 0;
  ASSERT_EQ(table->FindFreeStart(sector), rc::Ok);
  EXPECT_EQ(sector, ext + kSpt);

  std::string name;
  table->GetName(name);
  EXPECT_EQ(name, "Erweiterte Partitionstabelle 1. Festplatte");
  TResult err;
  // Built directly and not through Create, because the name depends on the drive number alone:
  // 0x80 gives disk 1 and 0x81 gives disk 2.
  TExtendedPartitionTable second(0x81, ext, extLast, &restart, err);
  second.GetName(name);
  EXPECT_EQ(name, "Erweiterte Partitionstabelle 2. Festplatte");
}

// Here the extended partition starts on head 1 of cylinder 0, so its first sector is not on a
// cylinder boundary.
TEST_F(Tables, ExtendedPartitionInsideTheFirstCylinderStartsItsDrivesInTheNext) {
  const std::uint32_t ext = kSpt, extLast = 50 * kCyl - 1;
  dvtest::PartitionImageBuilder({kHeads, kSpt}).Primary(0, 0x05, ext, extLast).WriteTo(image);
  auto table = OpenLogical(ext, extLast);
  TTableEntry proposal;
  ASSERT_EQ(table->GetEntry(0, proposal), rc::Ok);
  // The drive's EBR belongs on head 0 of a cylinder, and the first one inside the partition is at
  // kCyl. The drive follows a track later, at kCyl + kSpt and not at 2 * kSpt.
  EXPECT_EQ(proposal.First, kCyl + kSpt);
  ASSERT_EQ(table->AddEntry(0, proposal), rc::Ok);
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  const std::vector<dvtest::ToolPartition> expected = {{1, ext, extLast - ext + 1, 0x05, false},
                                                       {5, kCyl + kSpt, extLast - kCyl - kSpt + 1, 0x06, false}};
  // Readers enter a chain at the extended partition's first sector, so sfdisk finding drive 5
  // shows that the drive can be reached from there although it lies a cylinder further on.
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
  ExpectVerified();
}

// An extended entry in the MBR can shrink no further than its last logical drive and grow no
// further than the next partition. The limits and the edits have to agree on both.
TEST_F(Tables, ExtendedEntriesAreResizedByTypeAndKeepTheirDrives) {
  const std::uint32_t ext = 10 * kCyl, extLast = 100 * kCyl - 1;
  dvtest::PartitionImageBuilder b({kHeads, kSpt});
  b.Primary(0, 0x05, ext, extLast).Primary(1, 0x06, 150 * kCyl, 160 * kCyl - 1);
  // The first drive is not in the partition's first cylinder: a leading EBR links to it.
  b.Chain(ext, {dvtest::LogicalDrive{30 * kCyl + kSpt, 40 * kCyl - 1, 0x06}});
  b.WriteTo(image);
  TResult err;
  auto mbr = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, kLastSector, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  std::uint32_t lo = 0, hi = 0;
  // The limits are sizes in sectors counted from the entry's start at cylinder 10. The drive ends
  // with cylinder 39, giving 30 cylinders; the next partition starts at cylinder 150, giving 140.
  ASSERT_EQ(mbr->GetSizeLimits(0, lo, hi), rc::Ok);
  EXPECT_EQ(lo, 30 * kCyl) << "up to the end of the last logical drive";
  EXPECT_EQ(hi, 140 * kCyl) << "cut at the next partition";
  TTableEntry e = mbr->Entries[0];
  // Twenty cylinders would end with cylinder 29, before the drive even begins.
  e.Last = ext + 20 * kCyl - 1;
  EXPECT_EQ(mbr->ChangeEntry(0, e), rc::InvalidParameter) << "the drive would not fit";
  EXPECT_EQ(mbr->Entries[0].Last, extLast);
  // Exactly the lower limit: the partition ends with cylinder 39 on the same sector as the drive.
  e.Last = ext + 30 * kCyl - 1;
  ASSERT_EQ(mbr->ChangeEntry(0, e), rc::Ok);
  // 145 cylinders from cylinder 10 reach the end of cylinder 154, five cylinders into the
  // partition that starts at 150.
  e.Last = ext + 145 * kCyl - 1;
  EXPECT_EQ(mbr->ChangeEntry(0, e), rc::Overlap);
  ASSERT_EQ(mbr->WriteTable(), rc::Ok);
  const auto tool = dvtest::SfdiskPartitions(image);
  ASSERT_EQ(tool.size(), 3u);
  EXPECT_EQ(tool[0].Size, 30 * kCyl);
  // Row 2 follows the two primaries and is the logical drive, still at its old start after the
  // resize.
  EXPECT_EQ(tool[2].Start, 30 * kCyl + kSpt);
}

TEST_F(Tables, LogicalDriveOutsideItsExtendedPartitionIsRefused) {
  // The EBR of an extended partition on cylinders 10 to 19 lists a drive inside the FAT16
  // partition behind it.
  const std::uint32_t ext = 10 * kCyl, extLast = 20 * kCyl - 1, fat = 20 * kCyl, fatLast = 40 * kCyl - 1;
  const std::uint32_t stray = 25 * kCyl;
  dvtest::PartitionImageBuilder b({kHeads, kSpt});
  b.Primary(0, 0x06, kSpt, ext - 1).Primary(1, 0x05, ext, extLast).Primary(2, 0x06, fat, fatLast);
  // The chain is well formed and ends here; what is wrong is the drive's range, which starts at
  // cylinder 25 while the partition ends with cylinder 19.
  b.Ebr(ext, {ext, dvtest::LogicalDrive{stray, stray + 8000 - 1, 0x06}, std::nullopt, 0});
  b.WriteTo(image);
  fattest::MkfsFat(image, fat, fatLast - fat + 1, "-F 16 -s 1 -n DATEN");
  const std::filesystem::path file = image.string() + ".txt";
  dvtest::RunCommand("seq 1 20000 > " + dvtest::ShellQuote(file.string()));
  fattest::Mtools("mcopy", image, fat, dvtest::ShellQuote(file.string()) + " ::/ZAHLEN.TXT");
  // The text is read back before any engine call and compared again after the refused operations,
  // proving that the volume's data was left alone.
  const std::string content = fattest::Mtools("mtype", image, fat, "::/ZAHLEN.TXT");
  ASSERT_NE(content.find("\n20000"), std::string::npos);
  // A check on the setup: sfdisk also sees the drive outside its partition, so the layout is the
  // intended one.
  ASSERT_NE(dvtest::SfdiskVerify(image).find("not entirely in partition 2"), std::string::npos);

  // The chain is refused: nothing can edit, format or copy it.
  auto logical = OpenLogical(ext, extLast, rc::OutOfRange);
  EXPECT_EQ(logical->UsedCount(), 0);
  EXPECT_EQ(logical->Check(), rc::OutOfRange);
  // The range offered is a valid one. It is the code kept from the failed read that turns the edit
  // down, as Check reports it too.
  EXPECT_EQ(logical->AddEntry(0, TableEntry(ext + kSpt, extLast)), rc::OutOfRange);

  // The main table keeps the extended entry at its size, and retypes and activates it.
  TResult err = 99;
  auto mbr = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, kLastSector, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  std::uint32_t lo = 0, hi = 0;
  ASSERT_EQ(mbr->GetSizeLimits(1, lo, hi), rc::Ok);
  // Equal lower and upper limits mean that the size is fixed: ten cylinders, no more and no less.
  EXPECT_EQ(lo, extLast - ext + 1);
  EXPECT_EQ(hi, extLast - ext + 1);
  // The FAT partition under the stray drive is neither formatted nor the target of a copy.
  EXPECT_EQ(mbr->Format(2, TFileSystem::FAT16), rc::Overlap);
  std::uint32_t count = 1;
  // The copy's target is given as a holder, so the same MBR is opened a second time. Source entry
  // 0 would go onto entry 2, the FAT partition under the stray drive.
  TTableHolder cell = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, kLastSector, &restart, err);
  EXPECT_EQ(mbr->CopyBegin(0, &cell, 2, nullptr, nullptr, count), rc::Overlap);
  EXPECT_EQ(mbr->CopyContext, nullptr);
  TTableEntry e = mbr->Entries[1];
  e.Last = 15 * kCyl - 1;
  EXPECT_EQ(mbr->ChangeEntry(1, e), rc::OutOfRange) << "no resize over a chain that cannot be read";
  // The refused end is still in e, so the entry is fetched again before only its type is changed.
  e = mbr->Entries[1];
  e.ID = 0x0F;
  ASSERT_EQ(mbr->ChangeEntry(1, e), rc::Ok);
  ASSERT_TRUE(mbr->SetActive(1));
  ASSERT_EQ(mbr->WriteTable(), rc::Ok);
  const auto tool = dvtest::SfdiskPartitions(image);
  ASSERT_GE(tool.size(), 2u);
  EXPECT_EQ(tool[1], (dvtest::ToolPartition{2, ext, extLast - ext + 1, 0x0F, true}));
  // Another system's type for it: the same limits, from the chain within the entry.
  e.ID = 0x85;
  ASSERT_EQ(mbr->ChangeEntry(1, e), rc::Ok);
  ASSERT_EQ(mbr->WriteTable(), rc::Ok);
  // Read back from the disk, so that the limits below come from a table that met type 0x85 on
  // opening and did not merely have it set by an edit.
  TTableHolder reread = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, kLastSector, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  auto& typed85 = static_cast<TPartitionTable&>(*reread);
  ASSERT_EQ(typed85.Entries[1].ID, 0x85);
  lo = hi = 0;
  ASSERT_EQ(typed85.GetSizeLimits(1, lo, hi), rc::Ok);
  EXPECT_EQ(lo, extLast - ext + 1);
  EXPECT_EQ(hi, extLast - ext + 1);
  EXPECT_EQ(typed85.Format(2, TFileSystem::FAT16), rc::Overlap);
  e = typed85.Entries[1];
  e.Last = 15 * kCyl - 1;
  EXPECT_EQ(typed85.ChangeEntry(1, e), rc::OutOfRange) << "no resize over a chain that cannot be read";
  fattest::ExpectFsckClean(image, fat, fatLast - fat + 1);
  EXPECT_EQ(fattest::Mtools("mtype", image, fat, "::/ZAHLEN.TXT"), content);

  // On a readable chain, no drive is added, changed or written reaching out of the partition.
  dvtest::PartitionImageBuilder empty({kHeads, kSpt});
  // Overwrites the first EBR with one that has neither a drive nor a link. The chain is now
  // readable and empty, and the table can be opened with Ok.
  empty.Ebr(ext, {ext, std::nullopt, std::nullopt, 0});
  empty.WriteTo(image);
  logical = OpenLogical(ext, extLast);
  EXPECT_EQ(logical->AddEntry(0, TableEntry(ext + kSpt, 25000)), rc::InvalidParameter);
  EXPECT_EQ(logical->UsedCount(), 0);
  // Same start as the refused drive, but ending with the partition: the end alone decided the
  // refusal.
  ASSERT_EQ(logical->AddEntry(0, TableEntry(ext + kSpt, extLast)), rc::Ok);
  TTableEntry grown = logical->Entries[0];
  grown.Last = 25000;
  EXPECT_EQ(logical->ChangeEntry(0, grown), rc::InvalidParameter);
  EXPECT_EQ(logical->Entries[0].Last, extLast);
  const auto ebr = disks.ReadRaw(0, ext);
  // Set directly in the entry, past ChangeEntry, to reach the check that WriteTable makes on its
  // own.
  logical->Entries[0].Last = 25000;
  EXPECT_EQ(logical->WriteTable(), rc::InvalidParameter);
  // The refusal comes before the first EBR is touched, so its sector is still byte for byte the
  // same.
  EXPECT_EQ(disks.ReadRaw(0, ext), ebr);
  // The entry must be put back by hand, as a refused write does not correct it.
  logical->Entries[0].Last = extLast;
  ASSERT_EQ(logical->WriteTable(), rc::Ok);
  ExpectVerified();
  fattest::ExpectFsckClean(image, fat, fatLast - fat + 1);
}

// A logical drive that covers the next drive's EBR reads (so that the window can repair it), but
// nothing is written into it: no format, clearing, copy or label; a retype writes nothing and
// stays possible, and deleting the drive repairs the chain. The second drive's file survives all.
TEST_F(Tables, ALogicalDriveOverTheNextEbrTakesNoWrite) {
  const std::uint32_t ext = 10 * kCyl, extLast = 30 * kCyl - 1;
  // The drive fills the first three tracks of cylinder 15. The second drive starts right behind
  // it, so the two drives do not overlap; the conflict is between the first drive and the second
  // one's EBR on head 0.
  const std::uint32_t first = ext + kSpt, firstLast = 15 * kCyl + 3 * kSpt - 1;  // over the EBR at 15 * kCyl
  const std::uint32_t second = 15 * kCyl + 3 * kSpt, secondLast = 20 * kCyl - 1;
  dvtest::PartitionImageBuilder({kHeads, kSpt})
      .Primary(0, 0x06, kSpt, ext - 1)
      .Primary(1, 0x05, ext, extLast)
      .Chain(ext, {{first, firstLast, 0x06}, {second, secondLast, 0x06}})
      .WriteTo(image);
  fattest::MkfsFat(image, first, firstLast - first + 1, "-F 12 -s 2 -g 16/63 -n ERSTES -h " + std::to_string(first));
  fattest::MkfsFat(image, second, secondLast - second + 1, "-F 12 -s 2 -g 16/63 -h " + std::to_string(second));
  const std::filesystem::path file = image.string() + ".txt";
  dvtest::RunCommand("seq 1 30000 > " + dvtest::ShellQuote(file.string()));
  fattest::Mtools("mcopy", image, second, dvtest::ShellQuote(file.string()) + " ::/ZAHLEN.TXT");
  const std::string content = fattest::Mtools("mtype", image, second, "::/ZAHLEN.TXT");
  ASSERT_NE(content.find("\n30000"), std::string::npos);
  ASSERT_NE(dvtest::SfdiskVerify(image).find("No errors detected"), std::string::npos)
      << "sfdisk does not see an EBR inside a drive";
  const std::filesystem::path saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));
  // Compares the whole image with the copy. cmp returns 0 only for equal files, and the start
  // value -1 keeps a command that did not run from passing as equal.
  const auto unchanged = [&] {
    int code = -1;
    dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
    return code == 0;
  };

  // Kept in a holder because CopyBegin takes the address of one; here source and target are in the
  // same table.
  TTableHolder holder = OpenLogical(ext, extLast);
  auto& logical = static_cast<TPartitionTable&>(*holder);
  ASSERT_EQ(logical.UsedCount(), 2);
  // The table's own check compares drives with drives, so it passes. The refusals below come from
  // the operations themselves.
  EXPECT_EQ(logical.Check(), rc::Ok);
  EXPECT_EQ(logical.Format(0, TFileSystem::FAT12), rc::Overlap);
  EXPECT_EQ(logical.ClearStart(0), rc::Overlap);
  std::uint32_t count = 1;
  EXPECT_EQ(logical.CopyBegin(1, &holder, 0, nullptr, nullptr, count), rc::Overlap);
  EXPECT_EQ(logical.CopyContext, nullptr);
  TTableEntry e = logical.Entries[0];
  e.Name = "NEU";
  EXPECT_EQ(logical.ChangeEntry(0, e), rc::Overlap) << "the label is written into the drive";
  e = logical.Entries[0];
  // Two tracks shorter, the drive still ends in the first track of cylinder 15 and therefore still
  // contains sector 15 * kCyl.
  e.Last = 15 * kCyl + kSpt - 1;
  EXPECT_EQ(logical.ChangeEntry(0, e), rc::Overlap) << "a resize that still covers the EBR";
  // One comparison covers the refused format, clearing, copy, label and resize. It has to come
  // before the table is written, which does change the image.
  EXPECT_TRUE(unchanged()) << "nothing written";

  // Fetched afresh to drop the refused end. With name and range unchanged, the type is the one
  // difference and stays in memory until the table is written.
  e = logical.Entries[0];
  e.ID = 0x01;
  ASSERT_EQ(logical.ChangeEntry(0, e), rc::Ok) << "a retype writes nothing into the drive";
  ASSERT_EQ(logical.DeleteEntry(0), rc::Ok);
  ASSERT_EQ(logical.WriteTable(), rc::Ok);
  ExpectVerified();
  const auto tool = dvtest::SfdiskPartitions(image);
  ASSERT_EQ(tool.size(), 3u);
  // The two primaries come first. The remaining drive keeps its range and moves up to number 5,
  // the first logical number.
  EXPECT_EQ(tool[2], (dvtest::ToolPartition{5, second, secondLast - second + 1, 0x06, false}));
  fattest::ExpectFsckClean(image, second, secondLast - second + 1);
  EXPECT_EQ(fattest::Mtools("mtype", image, second, "::/ZAHLEN.TXT"), content);
}

// A copy onto a logical drive ends with the chain's write: a chain that the table's check passes
// but its writer refuses (a new drive whose EBR would lie inside the drive before it) refuses the
// copy before its first write, judged in the order the write gives the drives, also when a move
// has left one of them behind a gap.
TEST_F(Tables, ACopyOntoALogicalDriveNeedsAChainTheWriterTakes) {
  const std::uint32_t ext = 10 * kCyl, extLast = 40 * kCyl - 1;
  // The target fills cylinders 10 to 19 after its EBR track. It is sound by itself; the trouble
  // comes from the two drives added behind it.
  const std::uint32_t target = ext + kSpt, targetLast = 20 * kCyl - 1;
  const TTableEntry first = TableEntry(20 * kCyl + kSpt, 25 * kCyl + 3 * kSpt - 1);  // ends inside cylinder 25
  const TTableEntry second = TableEntry(25 * kCyl + 3 * kSpt, 30 * kCyl - 1);        // its EBR at 25 * kCyl
  dvtest::PartitionImageBuilder({kHeads, kSpt})
      .Primary(0, 0x06, kSpt, 5 * kCyl - 1)
      .Primary(1, 0x05, ext, extLast)
      .Chain(ext, {{target, targetLast, 0x06}})
      .WriteTo(image);
  fattest::MkfsFat(image, kSpt, 5 * kCyl - kSpt, "-F 12 -s 2 -g 16/63 -n QUELLE -h " + std::to_string(kSpt));
  fattest::MkfsFat(image, target, targetLast - target + 1, "-F 16 -s 1 -g 16/63 -n ZIEL -h " + std::to_string(target));
  const std::filesystem::path saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));

  // Both arrangements hold the same drives. In the second one, drive 1 moves to index 5, so a
  // judgement by index would meet the drives in another order than the sorted write.
  const struct {
    const char* What;
    std::function<void(TPartitionTable&)> Arrange;
  } cases[] = {{"the drives in order", [](TPartitionTable&) {}},
               {"the first new drive moved behind a gap", [](TPartitionTable& t) { ASSERT_TRUE(t.MoveEntry(1, 5)); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TResult err = 99;
    // Both tables are opened anew in each round, so one case's edits do not reach the next.
    TTableHolder mbr = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, kLastSector, &restart, err);
    ASSERT_EQ(err, rc::Ok);
    auto& source = static_cast<TPartitionTable&>(*mbr);
    TTableHolder holder = OpenLogical(ext, extLast);
    auto& logical = static_cast<TPartitionTable&>(*holder);
    ASSERT_EQ(logical.AddEntry(1, first), rc::Ok);
    ASSERT_EQ(logical.AddEntry(2, second), rc::Ok);
    c.Arrange(logical);
    // The move must not have shifted the target, since CopyBegin addresses it by index 0.
    ASSERT_EQ(logical.Entries[0].First, target);
    ASSERT_EQ(logical.Check(), rc::Ok) << "the check itself finds nothing: no two drives overlap";
    std::uint32_t count = 1;
    EXPECT_EQ(source.CopyBegin(0, &holder, 0, nullptr, nullptr, count), rc::InvalidParameter)
        << "the copy began though the chain's writer refuses the drives' EBRs";
    EXPECT_EQ(source.CopyContext, nullptr);
    int code = -1;
    const std::string diff =
        dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
    ASSERT_EQ(code, 0) << "the refused copy wrote: " << diff;
    // The added drives are meant to stay unsaved. The flag is cleared before the table goes away,
    // and the next round reads the chain from the image again.
    logical.Modified = false;
  }
}

// The same partition can stand in two tables of one disk, the boot manager's list and the MBR: a
// copy from one onto the other is refused before anything is written, whichever holds the source.
TEST_F(Tables, ACopyOntoItsOwnPartitionInTheOtherTableIsRefused) {
  const std::uint32_t first = 10 * kCyl, last = 20 * kCyl - 1;
  dvtest::FirstTrackBuilder::Installed(disks.Info(0))
      .ListEntry(0, 0, first, last - first + 1, 0x06, "DOS")
      .ListEntry(1, 0, 30 * kCyl, 10 * kCyl, 0x06, "Daten")
      .WriteTo(disks, 0);
  // The same two partitions as in the list, now in the MBR: index 0 and index 1 mean the same
  // sectors in both tables.
  dvtest::PartitionImageBuilder({kHeads, kSpt})
      .Primary(0, 0x06, first, last)
      .Primary(1, 0x06, 30 * kCyl, 40 * kCyl - 1)
      .WriteTo(image);
  fattest::MkfsFat(image, first, last - first + 1, "-F 16 -s 1 -g 16/63 -n QUELLE -h " + std::to_string(first));
  const std::filesystem::path saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));

  TTableHolder list = OpenList();
  TResult err = 99;
  TTableHolder mbr = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, kLastSector, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  // Holds pointers to the holders, so both directions run against the same two tables and neither
  // is copied or moved.
  for (const auto& [from, to, what] : {std::tuple{&list, &mbr, "list onto MBR"}, std::tuple{&mbr, &list, "MBR onto list"}}) {
    auto& source = static_cast<TPartitionTable&>(**from);
    std::uint32_t count = 1;
    EXPECT_EQ(source.CopyBegin(0, to, 0, nullptr, nullptr, count), rc::Overlap) << what;
    // The count goes in as 1 and must come back as 0: no sectors are left to copy after a refusal.
    EXPECT_EQ(count, 0u) << what;
    EXPECT_EQ(source.CopyContext, nullptr) << what;
  }
  int code = -1;
  const std::string diff =
      dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
  EXPECT_EQ(code, 0) << "the image changed: " << diff;
  fattest::ExpectFsckClean(image, first, last - first + 1);
}

// An MBR entry that reaches into a logical drive (here a FAT16 partition from cylinder 12 over the
// extended partition on cylinders 10 to 19) keeps every write out of the drive, though the logical
// table itself is consistent: no format, clearing, copy onto it or label, and the image is unchanged.
TEST(LogicalTables, ADriveThatAnMbrEntryOverlapsTakesNoWrite) {
  // Hides the file's constant of 200: this disk has 40 cylinders, and the third primary reaches to
  // its end.
  constexpr std::uint32_t kCylinders = 40;
  dvtest::TempDisks disks({dvtest::DiskSpec{kCylinders, kHeads, kSpt}});
  const std::filesystem::path image = disks.ImagePath(0);
  // The drive is given by a length of 5000 sectors, which takes it past the start of cylinder 12,
  // where the third primary begins.
  const std::uint32_t ext = 10 * kCyl, extLast = 20 * kCyl - 1, drive = ext + kSpt, driveLast = drive + 5000 - 1;
  dvtest::PartitionImageBuilder({kHeads, kSpt})
      .Primary(0, 0x06, kSpt, ext - 1)
      .Primary(1, 0x05, ext, extLast)
      .Primary(2, 0x06, 12 * kCyl, kCylinders * kCyl - 1)
      .Chain(ext, {{drive, driveLast, 0x01}})
      .WriteTo(image);
  fattest::MkfsFat(image, kSpt, ext - kSpt, "-F 12 -s 4 -g 16/63 -n QUELLE -h " + std::to_string(kSpt));
  fattest::MkfsFat(image, drive, driveLast - drive + 1, "-F 12 -s 2 -g 16/63 -n LOGISCH -h " + std::to_string(drive));
  const std::filesystem::path saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));

  std::uint8_t restart = 0;
  TResult err = 99;
  TTableHolder logicalCell = TExtendedPartitionTable::Create(0x80, ext, extLast, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  auto& logical = static_cast<TPartitionTable&>(*logicalCell);
  ASSERT_EQ(logical.UsedCount(), 1);
  ASSERT_EQ(logical.Entries[0].First, drive);
  // The logical table knows nothing of the MBR's third entry, so its check passes. The refusals
  // must come from looking at the disk's other table.
  ASSERT_EQ(logical.Check(), rc::Ok) << "the overlap lies outside the logical table";
  auto mbr = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, kCylinders * kCyl - 1, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  std::uint32_t count = 1;

  // Each case is one way to write into the drive, wrapped as a call that returns the result code.
  // The lambdas capture by reference, so they use the tables and the count declared above.
  const struct {
    const char* what;
    std::function<TResult()> write;
  } cases[] = {
      {"format", [&] { return logical.Format(0, TFileSystem::FAT12); }},
      {"clearing", [&] { return logical.ClearStart(0); }},
      {"copy onto the drive", [&] { return mbr->CopyBegin(0, &logicalCell, 0, nullptr, nullptr, count); }},
      {"label change",
       [&] {
         TTableEntry e = logical.Entries[0];
         e.Name = "NEU";
         return logical.ChangeEntry(0, e);
       }},
  };
  // The image is compared after each case and not once at the end, so a write is reported under
  // the operation that made it.
  for (const auto& c : cases) {
    EXPECT_EQ(c.write(), rc::Overlap) << c.what << ": expected 223, the MBR's third entry overlaps the drive";
    int code = -1;
    const std::string diff =
        dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
    EXPECT_EQ(code, 0) << c.what << ": expected the image unchanged, " << diff;
    // The next case starts from the same image.
    if (code != 0) dvtest::RunCommand("cp " + dvtest::ShellQuote(saved.string()) + " " + dvtest::ShellQuote(image.string()));
  }
  EXPECT_EQ(mbr->CopyContext, nullptr) << "expected no copy begun";
  EXPECT_EQ(logical.Entries[0].Name, "LOGISCH") << "expected the entry's name unchanged";
}

// An EBR with a second drive (the kernel lists both, the table holds one per EBR): the table shows
// the drives up to the first of that EBR, and, its read code being 157, refuses every edit and
// save; nothing reaches the image, and partx still lists all three drives.
TEST(LogicalTables, AChainWithTwoDrivesInOneEbrTakesNoWrite) {
  dvtest::TempDisks disks({dvtest::DiskSpec{dvtest::kForeignCylinders, 255, 63}});
  const std::filesystem::path image = disks.ImagePath(0);
  // The layout is built by a helper that returns the partition's bounds and its drives, which
  // serve as the reference for partx below.
  const dvtest::ForeignChain chain = dvtest::TwoDrivesInOneEbr(image);
  const std::filesystem::path saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));

  std::uint8_t restart = 0;
  TResult err = 99;
  TTableHolder cell = TExtendedPartitionTable::Create(0x80, chain.ExtStart, chain.ExtLast, &restart, err);
  EXPECT_EQ(err, rc::InvalidEbr);
  auto& logical = static_cast<TPartitionTable&>(*cell);
  EXPECT_EQ(logical.UsedCount(), 0) << "a table that could not be read holds none of the disk's drives";
  // Made by hand from the chain's first drive, because the unread table has no entry to fetch and
  // alter.
  TTableEntry changed = TableEntry(chain.Drives[0].First, chain.Drives[0].Last);
  changed.ID = 0x01;
  const struct {
    const char* what;
    std::function<TResult()> edit;
  } cases[] = {
      {"add", [&] { return logical.AddEntry(1, TableEntry(26 * dvtest::kForeignCylinder + 63, chain.ExtLast)); }},
      {"retype", [&] { return logical.ChangeEntry(0, changed); }},
      {"delete", [&] { return logical.DeleteEntry(0); }},
      {"format", [&] { return logical.Format(0, TFileSystem::FAT16); }},
      {"save", [&] { return logical.WriteTable(); }},
  };
  // Retype, delete and format name index 0, which is unused here, yet the answer is InvalidEbr:
  // the read code takes precedence over what is wrong with the index.
  for (const auto& c : cases) EXPECT_EQ(c.edit(), rc::InvalidEbr) << c.what;
  int code = -1;
  const std::string diff =
      dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
  EXPECT_EQ(code, 0) << "expected the image unchanged, " << diff;
  const std::string partx = dvtest::RunCommand("partx --show -g -o START,END " + dvtest::ShellQuote(image.string()));
  // An independent reader still finds the drives at their old places, so the refused edits cost
  // none of them.
  for (const dvtest::LogicalDrive& d : chain.Drives)
    EXPECT_TRUE(dvtest::HasRow(partx, {std::to_string(d.First), std::to_string(d.Last)})) << partx;
}

// Logical drives are saved into the extended partition as the edited disk table gives it; where
// the disk still holds a partition whose removal is not saved, the save is refused before it
// writes (229) and that partition keeps its volume. Saved in the sound order, disk table first,
// the same drives are written and no reader finds an overlap.
TEST(LogicalTables, ASaveOverAPartitionTheDiskStillHoldsIsRefused) {
  // One cylinder is 255 * 63 = 16065 sectors. The disk has 30 of them, so its last sector is 30 *
  // 16065 - 1 = 481949.
  constexpr std::uint32_t cyl = 255 * 63, third = dvtest::kChainBetweenVolumesThird;
  dvtest::TempDisks disks({dvtest::DiskSpec{30, 255, 63}});
  const std::filesystem::path image = disks.ImagePath(0);
  dvtest::WriteChainBetweenTwoFat16Volumes(image);
  const std::string saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved));
  std::uint8_t restart = 0;
  TResult err = 99;
  TTableHolder mbrCell = TPartitionTable::Create(tablekind::Mbr, 0x80, 63, 30 * cyl - 1, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  auto& mbr = static_cast<TPartitionTable&>(*mbrCell);
  // Makes sure that index 2 is the partition behind the chain, since the next steps delete it and
  // extend entry 1 over its space.
  ASSERT_EQ(mbr.Entries[2].First, third);
  ASSERT_EQ(mbr.DeleteEntry(2), rc::Ok);
  TTableEntry grown = mbr.Entries[1];
  grown.Last = 30 * cyl - 1;
  // Both edits are in memory alone. On the disk the third partition is still listed and the
  // extended one still has its old end.
  ASSERT_EQ(mbr.ChangeEntry(1, grown), rc::Ok);

  // The bounds come from the edited entry, so the logical table already accepts drives in space
  // that the disk still assigns to the third partition.
  TTableHolder logicalCell = TExtendedPartitionTable::Create(0x80, grown.First, grown.Last, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  auto& logical = static_cast<TPartitionTable&>(*logicalCell);
  // Used entries are packed from 0, so the count is the index behind the last drive.
  const std::uint8_t added = logical.UsedCount();
  ASSERT_EQ(logical.AddEntry(added, TableEntry(20 * cyl + 63, 30 * cyl - 1)), rc::Ok);
  // The add was accepted against the edited bounds; the save is judged against the MBR on the
  // disk, where the third partition still stands.
  EXPECT_EQ(logical.WriteTable(), rc::DiskTableUnsaved);
  int code = -1;
  const std::string diff = dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved), &code);
  EXPECT_EQ(code, 0) << "the refused save wrote: " << diff;
  // The file inside the third volume is still readable, which a written EBR or an altered volume
  // could have prevented.
  EXPECT_EQ(fattest::Mtools("mtype", image, third, "::/HALLO.TXT").empty(), false);
  EXPECT_NE(ErrorText(0, rc::DiskTableUnsaved, "").find("muss zuerst gespeichert werden"), std::string::npos);

  // With the MBR written, the disk agrees with the edited bounds. The same pending drives can now
  // be saved without being entered again.
  ASSERT_EQ(mbr.WriteTable(), rc::Ok);
  ASSERT_EQ(logical.WriteTable(), rc::Ok) << "with the disk table saved first";
  EXPECT_EQ(dvtest::SfdiskVerify(image).find("overlap"), std::string::npos) << dvtest::SfdiskVerify(image);
  const auto parts = dvtest::SfdiskPartitions(image);
  // Numbers from 5 up are logical drives. The start 20 * cyl + 63 = 321363 identifies the new one
  // whatever its place in the chain.
  EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const dvtest::ToolPartition& p) {
    return p.Number >= 5 && p.Start == 20 * cyl + 63;
  })) << "sfdisk lists the new drive";
}

// Until the list is saved, the disk still holds what its MBR lists and what the list held when it
// was last read or written: no list entry is formatted over a partition only the MBR holds, nor
// over one whose removal from the list is not saved (an entry that starts where such a partition
// starts is that partition). Nothing is written.
TEST_F(Tables, AListEntryIsNeverFormattedOverAPartitionTheDiskStillHolds) {
  dvtest::FirstTrackBuilder::Installed(disks.Info(0))
      .ListEntry(0, 0x80, kCyl, 10 * kCyl, 0x06, "EINS")
      .ListEntry(1, 0x00, 40 * kCyl, 10 * kCyl, 0x06, "LISTE")
      .WriteTo(disks, 0);
  // The MBR lists the first partition and one the list does not hold.
  auto mbr = disks.ReadRaw(0, 0);
  // Clears the 64 bytes of the four partition entries and leaves the boot code before them and the
  // signature behind them in place.
  std::fill(mbr.begin() + 446, mbr.begin() + 510, 0);
  // Builds one type 0x06 entry and places it at 446 + 16 * slot, for instance at byte 462 for slot
  // 1. The last sector is first + count - 1.
  const auto put = [&](int slot, std::uint32_t first, std::uint32_t count) {
    const auto e = dvtest::MakeEntry({kHeads, kSpt}, 0, 0x06, first, count, first, first + count - 1);
    std::copy(e.begin(), e.end(), mbr.begin() + 446 + 16 * slot);
  };
  put(0, kCyl, 10 * kCyl);
  // Cylinders 60 to 69 are taken according to the MBR, while the list shows them as free.
  put(1, 60 * kCyl, 10 * kCyl);
  disks.WriteRaw(0, 0, mbr);
  const std::string saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved));

  auto list = OpenList();
  ASSERT_EQ(list->UsedCount(), 2);
  // Cylinders 55 to 64 overlap no list entry, so the list accepts the addition. The conflict with
  // the MBR's partition from cylinder 60 on shows up when formatting.
  ASSERT_EQ(list->AddEntry(2, TableEntry(55 * kCyl, 65 * kCyl - 1)), rc::Ok);
  EXPECT_EQ(list->Format(2, TFileSystem::FAT16), rc::Overlap) << "over a partition only the MBR holds";
  ASSERT_EQ(list->DeleteEntry(1), rc::Ok);
  // Cylinders 45 to 53 lie partly in the entry just deleted, which held 40 to 49. The start
  // differs from 40, so the new entry is not taken for the old partition, and it ends before entry
  // 2 begins at 55.
  ASSERT_EQ(list->AddEntry(1, TableEntry(45 * kCyl, 54 * kCyl - 1)), rc::Ok);
  EXPECT_EQ(list->Format(1, TFileSystem::FAT16), rc::Overlap) << "over a list entry whose removal is not saved";
  int code = -1;
  const std::string diff = dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved), &code);
  // Adding and deleting entries stays in memory, so after both refusals the whole image must still
  // equal the copy.
  EXPECT_EQ(code, 0) << "a refused format wrote: " << diff;
}
