// A disk's MBR table (kind 0): checking, editing, free space, reading and writing, checked against
// sfdisk and partx.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/text_convert.h"
#include "engine/tables/partition_table.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "table_entry_helpers.h"

namespace {

using tabletest::kCyl;
using tabletest::kHeads;
using tabletest::kSpt;
// 100 cylinders of kCyl = 1008 sectors number the disk's sectors from 0 to 100799.
constexpr std::uint32_t kCylinders = 100;

// Gives each test its own temporary disk. Create already reads the MBR, so a test that needs
// existing partitions calls Build before Open. Results are checked three ways: through the table
// object, through the raw bytes of sector 0, and through what external tools make of the image.
class MbrTable : public ::testing::Test {
 protected:
  dvtest::TempDisks disks{{dvtest::DiskSpec{kCylinders, kHeads, kSpt}}};
  std::filesystem::path image = disks.ImagePath(0);
  // The table gets this variable's address and sets it to 1 on a successful write. As a fixture
  // member it outlives the table objects local to a test.
  std::uint8_t restart = 0;
  // The last usable sector, inclusive, hence the - 1. Some tests lower the table's own LastSector
  // and set it back from this value.
  std::uint32_t lastSector = kCylinders * kCyl - 1;

  // err starts at a value no test expects, so Create has to set it. A table comes back even when
  // the read failed, which lets a test go on with one whose disk was unreadable.
  std::unique_ptr<TPartitionTable> Open(TResult expected = rc::Ok) {
    TResult err = 99;
    auto t = TPartitionTable::Create(tablekind::Mbr, 0x80, kSpt, lastSector, &restart, err);
    EXPECT_EQ(err, expected);
    return t;
  }
  // Changes only the image. A table that is already open notices nothing until its next ReadTable.
  void Build(const dvtest::PartitionImageBuilder& b) { b.WriteTo(image); }
  dvtest::PartitionImageBuilder Builder() const { return dvtest::PartitionImageBuilder({kHeads, kSpt}); }
  // Searches for sfdisk's English wording, so output in another language would fail here. The full
  // output becomes the failure message.
  void ExpectVerified() {
    const std::string verify = dvtest::SfdiskVerify(image);
    EXPECT_NE(verify.find("No errors detected"), std::string::npos) << verify;
  }
};

}  // namespace

// Pins which code Check returns when several rules are broken at once. Overlap skips an entry
// whose First is 0, a later FirstAfterLast replaces an earlier StartsAtCylinder0Head0, and once an
// error is set no further start is converted, so the reversed order gives FirstAfterLast as well.
TEST_F(MbrTable, CheckFollowsTheRulesInOrder) {
  struct Case {
    const char* what;
    std::vector<TTableEntry> entries;
    TResult expected;
  };
  // Bounds are inclusive: 1100-2000 and 1500-3000 share 1500-2000, while 2000 and 2001 share
  // nothing. Only track 0 of cylinder 0 is barred, so sector 5 is refused but kCyl, also on head
  // 0, passes.
  const std::vector<Case> cases = {
      {"partial overlap", {TableEntry(1100, 2000), TableEntry(1500, 3000)}, rc::Overlap},
      {"one inside the other", {TableEntry(1100, 3000), TableEntry(1500, 2000)}, rc::Overlap},
      {"adjacent", {TableEntry(1100, 2000), TableEntry(2001, 3000)}, rc::Ok},
      {"first of 0 is no overlap but 222", {TableEntry(0, 5000), TableEntry(1100, 2000)}, rc::StartsAtCylinder0Head0},
      {"start in track 0", {TableEntry(5, 2000)}, rc::StartsAtCylinder0Head0},
      {"head 0 of cylinder 1 passes", {TableEntry(kCyl, 2 * kCyl - 1)}, rc::Ok},
      {"first after last", {TableEntry(5000, 4000)}, rc::FirstAfterLast},
      {"the code set last wins", {TableEntry(0, 10), TableEntry(5000, 4000)}, rc::FirstAfterLast},
      {"no conversion after an error", {TableEntry(5000, 4000), TableEntry(0, 10)}, rc::FirstAfterLast},
      {"beyond the disk", {TableEntry(kCyl, 2 * kCyl), TableEntry((kCylinders + 5) * kCyl, (kCylinders + 6) * kCyl)},
       rc::OutOfRange},
      // After the conversion failed, the later entries are judged by the last converted start.
      {"failure keeps the last start", {TableEntry((kCylinders + 5) * kCyl, (kCylinders + 5) * kCyl + 9), TableEntry(kCyl, kCyl + 9)},
       rc::OutOfRange},
  };
  auto table = Open();
  for (const Case& c : cases) {
    // All cases share one table and fill one or two slots, so leftovers of the case before would
    // change the result.
    for (std::uint8_t i = 0; i < 4; ++i) table->ClearEntry(i);
    // Stored directly, because AddEntry would refuse the overlaps and the starts at sector 0 that
    // Check has to see.
    for (std::size_t i = 0; i < c.entries.size(); ++i) table->Entries[i] = c.entries[i];
    EXPECT_EQ(table->Check(), c.expected) << c.what;
  }
  // Entries 4 to 14 are no part of a kind-0 table.
  for (std::uint8_t i = 0; i < 4; ++i) table->ClearEntry(i);
  // In slots 0 to 3 the range 0-10 would give StartsAtCylinder0Head0, so Ok shows that Check does
  // not look at slot 5.
  table->Entries[5] = TableEntry(0, 10);
  EXPECT_EQ(table->Check(), rc::Ok);
  EXPECT_FALSE(table->IsUsed(5));
}

// Edits change memory only; WriteTable puts them on the disk, clears Modified and sets restart.
// The second round edits the same table object after that write.
TEST_F(MbrTable, EditsWrittenBackAsSfdiskSeesThem) {
  auto table = Open();
  EXPECT_EQ(table->UsedCount(), 0);
  // Starting at kSpt leaves the first track, with the MBR in sector 0, outside the partition.
  ASSERT_EQ(table->AddEntry(0, TableEntry(kSpt, 10 * kCyl - 1)), rc::Ok);
  EXPECT_EQ(table->Entries[0].New, 1) << "an added entry is new";
  EXPECT_TRUE(table->Modified);
  ASSERT_EQ(table->AddEntry(2, TableEntry(10 * kCyl, 30 * kCyl - 1, 0x0F)), rc::Ok);
  ASSERT_EQ(table->AddEntry(3, TableEntry(30 * kCyl, 50 * kCyl - 1, 0x83)), rc::Ok);
  EXPECT_TRUE(table->SetActive(3));
  EXPECT_EQ(restart, 0);
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  EXPECT_FALSE(table->Modified);
  EXPECT_EQ(restart, 1);
  // The fields are number, start, size, type and active flag. Numbers are slot + 1, so the free
  // slot 1 leaves a gap at 2. The first size is 10 * 1008 - 63 = 10017 sectors.
  std::vector<dvtest::ToolPartition> expected = {{1, kSpt, 10 * kCyl - kSpt, 0x06, false},
                                                 {3, 10 * kCyl, 20 * kCyl, 0x0F, false},
                                                 {4, 30 * kCyl, 20 * kCyl, 0x83, true}};
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
  ExpectVerified();

  // Change (a new entry touches no file system), move, delete and activate.
  TTableEntry changed = table->Entries[3];
  // Shrinks the entry from cylinders 30-49 to 30-39, so sfdisk must report 10 * kCyl sectors
  // afterwards.
  changed.Last = 40 * kCyl - 1;
  changed.ID = 0x07;
  ASSERT_EQ(table->ChangeEntry(3, changed), rc::Ok);
  EXPECT_TRUE(table->MoveEntry(3, 1));  // entries: 0, 3, 1(empty), 2
  ASSERT_EQ(table->DeleteEntry(0), rc::Ok);
  // Slot 3 now holds the 0Fh entry. The 07h entry was active and took its flag along to slot 1;
  // activating slot 3 must clear it there, as only one entry may be active.
  EXPECT_TRUE(table->SetActive(3));
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  expected = {{2, 30 * kCyl, 10 * kCyl, 0x07, false}, {4, 10 * kCyl, 20 * kCyl, 0x0F, true}};
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
  // partx prints the inclusive end sector where sfdisk gives a size, and the raw flag byte, 0x80
  // for active, so it checks the written bytes from another side.
  const std::string partx = dvtest::RunCommand("partx --show -g -o NR,START,END,TYPE,FLAGS " + dvtest::ShellQuote(image.string()));
  EXPECT_TRUE(dvtest::HasRow(partx, {"2", std::to_string(30 * kCyl), std::to_string(40 * kCyl - 1), "0x7", "0x0"})) << partx;
  EXPECT_TRUE(dvtest::HasRow(partx, {"4", std::to_string(10 * kCyl), std::to_string(30 * kCyl - 1), "0xf", "0x80"})) << partx;

  // Read back: every slot keeps its position.
  auto again = Open();
  // These values come from the disk alone: New is 0 for entries that were read, and type 0Fh is
  // enough for HasExtended.
  EXPECT_EQ(again->UsedCount(), 2);
  EXPECT_EQ(again->Entries[1].MBRPosition, 1);
  EXPECT_EQ(again->Entries[3].MBRPosition, 3);
  EXPECT_EQ(again->Entries[3].Boot, 1);
  EXPECT_EQ(again->Entries[1].New, 0);
  EXPECT_TRUE(again->HasExtended());
  EXPECT_FALSE(again->Modified);
}

// An image written without the table's help must come back slot by slot. With kCyl = 1008 the
// partitions start at cylinders 2, 20 and 30.
TEST_F(MbrTable, ReadKeepsSlotsAndFindsNoLetters) {
  Build(Builder().Primary(0, 0x0C, 2016, 2016 + 10080 - 1).Primary(1, 0x07, 20160, 20160 + 5040 - 1)
            .Primary(2, 0x83, 30240, 30240 + 10080 - 1, true));
  auto table = Open();
  ASSERT_EQ(table->UsedCount(), 3);
  EXPECT_EQ(table->Entries[0].First, 2016u);
  EXPECT_EQ(table->Entries[0].Last, 2016u + 10080 - 1);
  EXPECT_EQ(table->Entries[0].ID, 0x0C);
  EXPECT_EQ(table->Entries[2].MBRPosition, 2);
  EXPECT_EQ(table->Entries[2].Boot, 1);
  // Reading fills in neither drive letter nor name; both stay at their empty values.
  EXPECT_EQ(table->Entries[2].Letter, drv::None);
  EXPECT_TRUE(table->Entries[2].Name.empty());
  EXPECT_FALSE(table->IsUsed(3));
  EXPECT_EQ(table->Check(), rc::Ok);
}

// A refused edit must leave both the entries and Modified as they were. Modified is reset by hand
// before each refusal, since the successful AddEntry before it has set it.
TEST_F(MbrTable, AddAndChangeRefuseOverlapsAndKeepModified) {
  auto table = Open();
  ASSERT_EQ(table->AddEntry(0, TableEntry(kCyl, 10 * kCyl - 1)), rc::Ok);
  table->Modified = false;
  // Cylinders 5-19 run into entry 0 on cylinders 1-9. Slot 1 is free, so only the overlap can
  // cause the refusal.
  EXPECT_EQ(table->AddEntry(1, TableEntry(5 * kCyl, 20 * kCyl - 1)), rc::Overlap);
  EXPECT_FALSE(table->Modified);
  EXPECT_FALSE(table->IsUsed(1));
  TTableEntry grown = TableEntry(20 * kCyl, 30 * kCyl - 1);
  ASSERT_EQ(table->AddEntry(1, grown), rc::Ok);
  table->Modified = false;
  // Sector 9 * 1008 = 9072 lies before entry 0's end at 10079, so cylinder 9 would belong to both.
  grown.First = 9 * kCyl;
  EXPECT_EQ(table->ChangeEntry(1, grown), rc::Overlap);
  EXPECT_FALSE(table->Modified);
  // grown is the caller's copy; the stored entry must still have its old start.
  EXPECT_EQ(table->Entries[1].First, 20 * kCyl);
  // An entry may be stored over itself; one starting on the MBR is refused before any overlap test.
  EXPECT_EQ(table->AddEntry(0, TableEntry(2 * kCyl, 12 * kCyl - 1)), rc::Ok);
  EXPECT_EQ(table->AddEntry(2, TableEntry(0, 50 * kCyl)), rc::InvalidParameter);
  // A free index given to ChangeEntry becomes a new entry.
  TTableEntry fresh = TableEntry(40 * kCyl, 41 * kCyl - 1);
  // Cleared so that the 1 seen below can only come from ChangeEntry, which takes the entry by
  // reference and also updates the caller's copy.
  fresh.New = 0;
  ASSERT_EQ(table->ChangeEntry(3, fresh), rc::Ok);
  EXPECT_EQ(fresh.New, 1);
  EXPECT_EQ(table->Entries[3].New, 1);
  // An entry of 0 sectors owns none, neither its start nor the sector before it.
  ASSERT_EQ(table->AddEntry(3, TableEntry(60 * kCyl, 60 * kCyl - 1)), rc::Ok);
  // Slot 3 runs from 60480 to 60479, which is 60479 - 60480 + 1 = 0 sectors, so a partition from
  // 55440 to 65519 may surround it.
  EXPECT_EQ(table->AddEntry(2, TableEntry(55 * kCyl, 65 * kCyl - 1)), rc::Ok);
}

// Sector 0 must never become part of a newly placed partition. Two barriers are tested: AddEntry
// and ChangeEntry refuse such an entry, and WriteTable refuses to write a table that holds one.
TEST_F(MbrTable, NoEntryIsPlacedOnTheMbr) {
  // A disk filled by one partition: the proposal for another is First = Last = 0.
  Build(Builder().Primary(0, 0x06, kSpt, lastSector));
  auto table = Open();
  TTableEntry proposal;
  // A full disk is no error for GetEntry: it returns Ok with 0-0, so a caller has to look at the
  // proposal before using it.
  ASSERT_EQ(table->GetEntry(1, proposal), rc::Ok);
  ASSERT_EQ(proposal.First, 0u);
  ASSERT_EQ(proposal.Last, 0u);
  // A copy of a valid entry in which only the start differs, so the start alone must cause the
  // refusal.
  TTableEntry onMbr = table->Entries[0];
  onMbr.First = 0;
  // Nothing runs while this table is built; the lambdas hold references and act when the loop
  // calls them. A Last of 0 is refused just like a First of 0.
  const struct {
    const char* what;
    std::function<TResult()> edit;
  } refusals[] = {
      {"add the proposal", [&] { return table->AddEntry(1, proposal); }},
      {"add from sector 0", [&] { return table->AddEntry(1, TableEntry(0, kCyl - 1)); }},
      {"add up to sector 0", [&] { return table->AddEntry(1, TableEntry(kSpt, 0)); }},
      {"change a free entry to the proposal", [&] { return table->ChangeEntry(1, proposal); }},
      {"move a used entry's start to sector 0", [&] { return table->ChangeEntry(0, onMbr); }},
  };
  // The state is checked after each refusal, because an edit that slipped through would also
  // distort the cases after it.
  for (const auto& r : refusals) {
    EXPECT_EQ(r.edit(), rc::InvalidParameter) << r.what;
    EXPECT_FALSE(table->Modified) << r.what;
    EXPECT_FALSE(table->IsUsed(1)) << r.what;
    EXPECT_EQ(table->Entries[0].First, kSpt) << r.what;
  }

  // An entry that reached the table some other way is not written either, nor anything else.
  const auto mbr = disks.ReadRaw(0, 0);
  // The direct assignment goes round AddEntry's check, so WriteTable has to find the entry itself.
  // The same bytes in sector 0 and restart still at 0 show that it stopped before writing.
  table->Entries[1] = proposal;
  EXPECT_EQ(table->WriteTable(), rc::InvalidParameter);
  EXPECT_EQ(disks.ReadRaw(0, 0), mbr);
  EXPECT_EQ(restart, 0);
}

// An entry at 0-0 that came from the disk is tolerated as long as its bounds stay the same. It may
// be retyped, moved to another slot and written back, but not resized or formatted.
TEST_F(MbrTable, EntryReadOnTheMbrIsKeptWhileOthersAreEdited) {
  // Disks laid out so read without error; the whole check would refuse them, edits must not.
  Build(Builder().Primary(0, 0x06, kSpt, 10 * kCyl - 1).Primary(1, 0x42, 0, 0));
  auto table = Open();
  ASSERT_EQ(table->Entries[1].First, 0u);
  EXPECT_EQ(table->Check(), rc::StartsAtCylinder0Head0);
  const auto mbr = disks.ReadRaw(0, 0);
  // Starts as true, so CanFormat must set it to false even though it returns an error.
  bool possible = true;
  EXPECT_EQ(table->CanFormat(1, TFileSystem::FAT12, possible), rc::InvalidParameter);
  EXPECT_FALSE(possible);
  EXPECT_EQ(table->Format(1, TFileSystem::FAT12), rc::InvalidParameter) << "sector 0 is the MBR";
  EXPECT_EQ(disks.ReadRaw(0, 0), mbr);

  TTableEntry retyped = table->Entries[1];
  retyped.ID = 0x43;
  EXPECT_EQ(table->ChangeEntry(1, retyped), rc::Ok) << "a retype leaves it where it was";
  ASSERT_TRUE(table->SetActive(0));
  ASSERT_EQ(table->AddEntry(2, TableEntry(20 * kCyl, 30 * kCyl - 1)), rc::Ok);
  TTableEntry grown = table->Entries[1];
  // Only the end changes, from 0 to kSpt - 1, yet that counts as placing the entry anew, and an
  // entry on sector 0 may not be placed.
  grown.Last = kSpt - 1;
  EXPECT_EQ(table->ChangeEntry(1, grown), rc::InvalidParameter) << "a new end is a new placement";
  // The new entry slides from slot 2 to slot 1 and becomes partition 2, while the entry on sector
  // 0 becomes partition 4.
  ASSERT_TRUE(table->MoveEntry(1, 3));
  // Unlike an entry put at 0-0 in memory, this one was read from there, so the write goes through.
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  const std::vector<dvtest::ToolPartition> expected = {{1, kSpt, 10 * kCyl - kSpt, 0x06, true},
                                                       {2, 20 * kCyl, 10 * kCyl, 0x06, false},
                                                       {4, 0, 1, 0x43, false}};
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
}

// Entries has room for indexes up to 14, but kind 0 uses only 0 to 3. Index 4 is the first one
// refused, and IsUsed must answer even for 200, far outside the array.
TEST_F(MbrTable, IndexesBeyondTheKindAreRefused) {
  auto table = Open();
  ASSERT_EQ(table->AddEntry(0, TableEntry(kCyl, 2 * kCyl - 1)), rc::Ok);
  TTableEntry e = TableEntry(5 * kCyl, 6 * kCyl - 1);
  EXPECT_EQ(table->AddEntry(4, e), rc::InvalidParameter);
  EXPECT_EQ(table->ChangeEntry(14, e), rc::InvalidParameter);
  EXPECT_EQ(table->DeleteEntry(4), rc::InvalidParameter);
  EXPECT_EQ(table->DeleteEntry(1), rc::UnusedEntry);
  EXPECT_FALSE(table->SetActive(4));
  EXPECT_FALSE(table->SetActive(1)) << "an unused index";
  EXPECT_FALSE(table->MoveEntry(0, 4));
  EXPECT_FALSE(table->MoveEntry(1, 0)) << "an unused source";
  EXPECT_FALSE(table->MoveEntry(0, 0));
  EXPECT_FALSE(table->IsUsed(200));
  TTableEntry out;
  EXPECT_EQ(table->GetEntry(4, out), rc::InvalidParameter);
  bool inUse = true;
  EXPECT_EQ(table->IsInUse(4, inUse), rc::InvalidParameter);
  // The refused calls must not have stored anything in the slots that exist in memory but do not
  // belong to this kind.
  for (std::uint8_t i = 4; i < 15; ++i) EXPECT_EQ(table->Entries[i].ID, 0);
}

// MoveEntry takes the entry out and puts it back at the target; those in between shift by one slot
// and keep their order, so this is no swap.
TEST_F(MbrTable, MoveEntryShiftsTheOthers) {
  auto table = Open();
  // Slot i gets cylinder i + 1, which keeps all four off cylinder 0 and makes each recognizable by
  // its start.
  auto fill = [&] {
    for (std::uint8_t i = 0; i < 4; ++i) table->Entries[i] = TableEntry((i + 1) * kCyl, (i + 2) * kCyl - 1);
  };
  // Turns starts back into original slot numbers: an entry at 3 * kCyl came from slot 3 - 1 = 2.
  auto order = [&] {
    std::vector<std::uint32_t> o;
    for (std::uint8_t i = 0; i < 4; ++i) o.push_back(table->Entries[i].First / kCyl - 1);
    return o;
  };
  fill();
  EXPECT_TRUE(table->MoveEntry(0, 3));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 2, 3, 0}));
  fill();
  EXPECT_TRUE(table->MoveEntry(3, 0));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{3, 0, 1, 2}));
  EXPECT_TRUE(table->Modified);
}

// Free areas are handed out in whole cylinders, except that the first one begins at kSpt. GetEntry
// builds its proposal for an unused index with these bounds.
TEST_F(MbrTable, FreeSpaceOnCylinderBounds) {
  auto table = Open();
  // Empty disk: from head 1 of cylinder 0 to the end of the last whole cylinder.
  TTableEntry proposal;
  ASSERT_EQ(table->GetEntry(0, proposal), rc::Ok);
  EXPECT_EQ(proposal.First, kSpt);
  EXPECT_EQ(proposal.Last, lastSector);
  // A proposal comes with type 06h as its default, and New stays 0 because nothing has been added
  // yet.
  EXPECT_EQ(proposal.ID, 0x06);
  EXPECT_EQ(proposal.Letter, drv::None);
  EXPECT_EQ(proposal.New, 0);

  table->Entries[0] = TableEntry(kSpt, 10 * kCyl - 1);         // cylinders 0-9
  table->Entries[1] = TableEntry(20 * kCyl + kSpt, 30 * kCyl - 1);  // begins at head 1 of cylinder 20
  // FindFreeStart takes the sector to search from and replaces it with the result. From 0 it skips
  // cylinders 0-9 and stops at sector 10080.
  std::uint32_t sector = 0;
  ASSERT_EQ(table->FindFreeStart(sector), rc::Ok);
  EXPECT_EQ(sector, 10 * kCyl);
  std::uint32_t end = 0;
  ASSERT_EQ(table->FindFreeEnd(sector, end), rc::Ok);
  // Cylinder 20 is used only from head 1 on, but it is not wholly free, so the area ends before it
  // at 20159.
  EXPECT_EQ(end, 20 * kCyl - 1);
  // The start need not lie on a cylinder bound: 15 * 1008 + 7 = 15127 leads to the same end.
  sector = 15 * kCyl + 7;
  ASSERT_EQ(table->FindFreeEnd(sector, end), rc::Ok);
  EXPECT_EQ(end, 20 * kCyl - 1);
  // Sector 0 is no valid start and gives the end 0 with Ok, matching the empty proposal 0-0.
  ASSERT_EQ(table->FindFreeEnd(0, end), rc::Ok);
  EXPECT_EQ(end, 0u);
  sector = 25 * kCyl;  // inside the second partition
  ASSERT_EQ(table->FindFreeStart(sector), rc::Ok);
  EXPECT_EQ(sector, 30 * kCyl);
  ASSERT_EQ(table->FindFreeEnd(sector, end), rc::Ok);
  EXPECT_EQ(end, lastSector);
  ASSERT_EQ(table->GetEntry(2, proposal), rc::Ok);
  EXPECT_EQ(proposal.First, 10 * kCyl);
  EXPECT_EQ(proposal.Last, 20 * kCyl - 1);
  ASSERT_EQ(table->GetEntry(0, proposal), rc::Ok);
  EXPECT_EQ(proposal.Last, 10 * kCyl - 1) << "a used index gives its entry";

  // A LastSector inside a cylinder ends the free area at the cylinder before.
  table->LastSector = 60 * kCyl + 500;
  table->ClearEntry(1);
  // Cylinder 60 has only the 501 sectors 60480 to 60980, so the last whole cylinder is 59 and the
  // end is 60479.
  ASSERT_EQ(table->FindFreeEnd(10 * kCyl, end), rc::Ok);
  EXPECT_EQ(end, 60 * kCyl - 1);

  // No free cylinder left.
  table->LastSector = lastSector;
  // Together with cylinders 0-9 in slot 0 this fills the disk.
  table->Entries[1] = TableEntry(10 * kCyl, lastSector);
  ASSERT_EQ(table->GetEntry(2, proposal), rc::Ok);
  EXPECT_EQ(proposal.First, 0u);
  EXPECT_EQ(proposal.Last, 0u);
}

// One entry beyond the disk makes the whole table unreadable, and the valid first entry is not
// taken over either. The read error is remembered: Check and the edits keep returning it until a
// write succeeds.
TEST_F(MbrTable, UnreadableTableKeepsItsEntriesAndRefusesEditsButMayBeCleared) {
  Build(Builder().Primary(0, 0x06, kSpt, 10 * kCyl - 1).Primary(1, 0x83, 10 * kCyl, lastSector + 5 * kCyl));
  const auto before = disks.ReadRaw(0, 0);
  auto table = Open(rc::OutOfRange);
  EXPECT_EQ(table->UsedCount(), 0) << "a new table stays empty";
  EXPECT_FALSE(table->Modified);
  EXPECT_EQ(table->Check(), rc::OutOfRange);
  const TTableEntry e = TableEntry(kCyl, 2 * kCyl - 1);
  EXPECT_EQ(table->AddEntry(0, e), rc::OutOfRange);
  // ChangeEntry may write to its argument, so it needs a copy of the const entry.
  TTableEntry c = e;
  EXPECT_EQ(table->ChangeEntry(0, c), rc::OutOfRange);
  EXPECT_EQ(table->DeleteEntry(0), rc::OutOfRange);
  EXPECT_FALSE(table->SetActive(0));
  EXPECT_EQ(table->UsedCount(), 0);
  EXPECT_EQ(disks.ReadRaw(0, 0), before);

  // Clearing the broken MBR is the one write allowed.
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  // The table held no entries, so the write left an empty one on the disk. That also ends the
  // error state, and edits work again.
  EXPECT_TRUE(dvtest::SfdiskPartitions(image).empty());
  EXPECT_EQ(table->Check(), rc::Ok);
  EXPECT_EQ(table->AddEntry(0, e), rc::Ok);
}

// Here the table still holds entries from an earlier good read. Writing them would replace a disk
// table that they no longer match, so WriteTable refuses too, unlike for the empty table above.
TEST_F(MbrTable, FailedReadKeepsThePreviousEntries) {
  Build(Builder().Primary(0, 0x06, kSpt, 10 * kCyl - 1));
  auto table = Open();
  ASSERT_EQ(table->UsedCount(), 1);
  Build(Builder().Primary(0, 0x06, kSpt, lastSector + 5 * kCyl));
  EXPECT_EQ(table->ReadTable(), rc::OutOfRange);
  EXPECT_EQ(table->Entries[0].Last, 10 * kCyl - 1);
  EXPECT_EQ(table->WriteTable(), rc::OutOfRange) << "not the disk's table";
  EXPECT_EQ(table->DeleteEntry(0), rc::OutOfRange);
}

// The texts are compared to the last blank, because header and lines have to align in columns.
TEST_F(MbrTable, Texts) {
  auto table = Open();
  std::string text;
  table->GetName(text);
  EXPECT_EQ(text, "1. Festplatte");
  table->Entries[0] = TableEntry(kSpt, 10 * kCyl - 1, 0x06, 1);
  table->Entries[1] = TableEntry(10 * kCyl, 30 * kCyl - 1, 0x11);
  table->Entries[1].Name = "DATEN";
  table->Entries[1].Letter = 'E';
  table->GetEntryText(0, text);
  EXPECT_EQ(text, "1. Partition");
  table->GetEntryText(1, text);
  EXPECT_EQ(text, "2. DATEN (E:)");
  table->GetHeaderLine(text);
  EXPECT_EQ(text, " Name                  Aktiv  Start - Ende   " + Oem("Größe") + "    Typ                    ");
  table->GetLineText(0, text);
  // Start and end are shown as cylinders, the size in KB with a dot between thousands: 10 * 1008 -
  // 63 = 10017 sectors are 5008.5 KB, rounded up to 5.009.
  EXPECT_EQ(text, " 1. Partition          <A>       0 -     9  5.009 KB  06: FAT 16               ");
  table->GetLineText(1, text);
  EXPECT_EQ(text, " 2. DATEN (E:)                  10 -    29  10.080 KB  11: ???                  ");
  // text still holds the line before, so an unused index must clear it and not just leave it
  // alone.
  table->GetLineText(2, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(text.size(), 0u);

  TResult err;
  // This kind accepts index 9, which kind 0 would treat as unused, and its header has no column
  // for the active flag.
  TPartitionTable list(tablekind::BootManager, 0x80, kSpt, lastSector, &restart, err);
  list.Entries[9] = TableEntry(kCyl, 2 * kCyl - 1);
  list.GetEntryText(9, text);
  EXPECT_EQ(text, "10. Partition");
  list.GetHeaderLine(text);
  EXPECT_EQ(text, " Name                         Start - Ende   " + Oem("Größe") + "    Typ                    ");
  // Set to show that the flag is ignored here: the line must hold blanks where kind 0 prints <A>.
  list.Entries[9].Boot = 1;
  list.GetLineText(9, text);
  EXPECT_EQ(text.substr(0, 30), " 10. Partition                ");
  EXPECT_EQ(text.substr(29, 5), "    1");
}
