/*
 * Tests TBootstrap from its creation to its destruction against image files of small disks and a
 * floppy. Tests first write a first track or an MBR where they need one, then create the object,
 * which reads the disks and builds the tables, and finally compare its state and the raw sectors
 * or the view of outside tools. The partition types of the MBR and of the boot manager's list are
 * matched at creation and again at destruction, so several tests destroy the object before they
 * read the image. Tables are reached through cells that stay in place while their content is
 * replaced, which the restore tests depend on.
 */
#include "engine/tables/bootstrap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/bootmgr/manager_settings.h"
#include "engine/disk/disk.h"
#include "engine/fs/fat_test_tools.h"
#include "engine/tables/boot_profile_table.h"
#include "engine/tables/partition_table.h"
#include "platform/win_types.h"
#include "support/first_track_builder.h"
#include "support/memory_disks.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

namespace {

using dvtest::FirstTrackBuilder;
using dvtest::PartitionImageBuilder;
using dvtest::ToolPartition;

// 16 cylinders of 16 heads and 63 sectors: 16128 sectors, one cylinder 1008.
constexpr dvtest::DiskSpec kDisk{16, 16, 63};
constexpr std::uint32_t kDiskSectors = 16 * 16 * 63;

// Gives null both for an empty cell and for a table of another type, so callers that expect a
// table must know that it is there.
TPartitionTable* PartitionTableOf(TableRef ref) { return dynamic_cast<TPartitionTable*>(TableOf(ref)); }

struct BootstrapTest : ::testing::Test {
  std::unique_ptr<dvtest::TempDisks> disks;

  // Floppies are given by their number of sectors, for example 5760. Without this argument the
  // machine has none.
  void MakeDisks(int count, std::vector<std::uint32_t> floppies = {}) {
    disks = std::make_unique<dvtest::TempDisks>(std::vector<dvtest::DiskSpec>(count, kDisk),
                                                std::vector<dvtest::LetterSpec>{}, floppies);
  }
  // Patches the disk's MBR (and nothing else); a track written before keeps its other sectors.
  void WriteMbr(int disk, const std::function<void(PartitionImageBuilder&)>& fill) {
    // The builder gets the geometry of the test disks, so that the cylinder, head and sector
    // values of the entries fit their sector numbers.
    PartitionImageBuilder b({kDisk.Heads, kDisk.SectorsPerTrack});
    b.Record(0);
    fill(b);
    b.WriteTo(disks->ImagePath(disk));
  }
  // Builds the track in memory from the drive's data. The image changes only when the caller uses
  // WriteTo, so a test can also put the bytes into a file.
  FirstTrackBuilder Track(int disk) { return FirstTrackBuilder::Installed(disks->Info(disk)); }
  std::vector<ToolPartition> Dump(int disk) { return dvtest::SfdiskPartitions(disks->ImagePath(disk)); }
  std::vector<std::uint8_t> ListSector(int disk) { return disks->ReadRaw(disk, 1); }
  // The first four entries of a disk's boot-manager list in an MBR of a scratch image, for sfdisk.
  std::vector<ToolPartition> DumpList(int disk) {
    // Works on a copy, so the image under test keeps its real MBR.
    const auto scratch = disks->Folder() / "list.img";
    std::filesystem::copy_file(disks->ImagePath(disk), scratch, std::filesystem::copy_options::overwrite_existing);
    auto mbr = disks->ReadRaw(disk, 0);
    const auto list = ListSector(disk);
    // The list stores its entries in the 16-byte form of an MBR, so four of them fill the 64 bytes
    // from offset 446. The signature set below is needed for sfdisk to accept the sector as a
    // partition table.
    std::copy_n(list.begin(), 64, mbr.begin() + 446);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    disks->WriteRawFile(scratch, 0, mbr);
    return dvtest::SfdiskPartitions(scratch);
  }
  std::string StoredPassword(int disk) {
    auto s3 = disks->ReadRaw(disk, 3);
    // Sector 3 is stored scrambled, and the same routine makes it readable again. The password
    // takes up to 13 bytes, 480 to 492, and a shorter one ends at a zero byte.
    FirstTrackBuilder::Scramble(s3.data());
    std::string pw;
    for (int k = 480; k <= 492 && s3[k]; ++k) pw += static_cast<char>(s3[k]);
    return pw;
  }
  std::unique_ptr<TBootstrap> Open(TResult expected = rc::Ok) {
    // A start value that the tests do not expect, so a constructor that leaves the result unset is
    // noticed.
    TResult err = 255;
    auto b = std::make_unique<TBootstrap>(err);
    // An EXPECT and not an ASSERT, because the object is returned and examined even after a failed
    // start.
    EXPECT_EQ(err, expected);
    return b;
  }
};

TEST_F(BootstrapTest, TheLastDiskDecidesBetweenNormalAndRestrictedStart) {
  struct Case {
    int badDisk;
    TResult expected;
  };
  // The same error gives Ok on the first disk and OutOfRange on the second, because a later disk's
  // result replaces the earlier one.
  for (const Case c : {Case{0, rc::Ok}, Case{1, rc::OutOfRange}}) {
    SCOPED_TRACE(c.badDisk);
    MakeDisks(2);
    for (int d = 0; d < 2; ++d)
      WriteMbr(d, [&](PartitionImageBuilder& b) {
        // Sector 21128 lies behind the last sector of the disk, 16127. The good disk gets 63 to
        // 8063, which is 8001 sectors.
        b.Primary(0, 0x06, 63, d == c.badDisk ? kDiskSectors + 5000 : 8063);
      });
    auto b = Open(c.expected);
    EXPECT_FALSE(b->Installed);
    for (DriveNum d : {0x80, 0x81}) {
      ASSERT_NE(b->MBRTableCell(d), nullptr);
      ASSERT_NE(b->BMTableCell(d), nullptr) << "every processed disk has both cells";
      EXPECT_NE(PartitionTableOf(b->MBRTableCell(d)), nullptr);
      // A processed disk without the boot manager has a cell with no table in it, while a disk
      // that does not exist, such as 0x82 below, has no cell at all.
      EXPECT_EQ(TableOf(b->BMTableCell(d)), nullptr);
    }
    EXPECT_EQ(b->MBRTableCell(0x82), nullptr);
    auto* clean = PartitionTableOf(b->MBRTableCell(c.badDisk == 0 ? 0x81 : 0x80));
    EXPECT_EQ(clean->FirstSector, 63u);
    EXPECT_EQ(clean->LastSector, kDiskSectors - 1);
    EXPECT_EQ(clean->Entries[0].ID, 0x06);
    EXPECT_EQ(TableOf(b->ProfileTable), nullptr);
    // Starts at 0 to show that the call sets drv::None when it finds nothing.
    std::uint8_t disk = 0;
    EXPECT_EQ(b->FindBootManagerDisk(disk), rc::BootManagerNotInstalled);
    EXPECT_EQ(disk, drv::None);
    // The object goes before the disks, since its destructor may still write to them. The disks
    // are released here because MakeDisks creates the new set before the assignment would destroy
    // the old one.
    b.reset();
    disks.reset();
  }
}

TEST_F(BootstrapTest, CreationCopiesTheMbrTypesIntoTheList) {
  MakeDisks(1);
  Track(0).ListEntry(0, 0, 63, 8001, 0x06, "DOS").ListEntry(1, 0, 8064, 1000, 0x06, "DATEN").WriteTo(*disks, 0);
  // The first entry ends at 8063 in both places (63 + 8001 - 1), so its type 0x0B goes into the
  // list. The second ends at 9500 here but at 9063 in the list, so the list keeps 0x06.
  WriteMbr(0, [](PartitionImageBuilder& b) { b.Primary(0, 0x0B, 63, 8063).Primary(1, 0x07, 8064, 9500); });
  const auto mbrBefore = Dump(0);

  auto b = Open();
  EXPECT_TRUE(b->Installed);
  EXPECT_TRUE(b->BMOnDisk[0]);
  EXPECT_EQ(b->RestartNeeded, 1) << "the list was written at once";
  auto* list = PartitionTableOf(b->BMTables[0]);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Kind, tablekind::BootManager);
  EXPECT_EQ(list->Entries[0].ID, 0x0B);
  EXPECT_EQ(list->Entries[1].ID, 0x06) << "another last sector: no twin";
  // The list was saved with its new type, so nothing is left to write.
  EXPECT_FALSE(list->Modified);
  const std::vector<ToolPartition> listOnDisk = {{1, 63, 8001, 0x0B, false}, {2, 8064, 1000, 0x06, false}};
  EXPECT_EQ(DumpList(0), listOnDisk);
  EXPECT_EQ(Dump(0), mbrBefore) << "the MBR is not touched at creation";

  // The profile table over the list, attached to both tables of the disk.
  auto* profiles = dynamic_cast<TBootProfileTable*>(TableOf(b->ProfileTable));
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(profiles->Tables[0], b->BMTables[0]);
  EXPECT_EQ(profiles->Tables[1], nullptr);
  // The profile table points at the array inside the bootstrap object and not at a copy, so later
  // changes are visible to it and it must not outlive that object.
  EXPECT_EQ(profiles->BMOnDisk, &b->BMOnDisk);
  EXPECT_EQ(list->ProfileTableRef, b->ProfileTable);
  EXPECT_EQ(PartitionTableOf(b->MBRTables[0])->ProfileTableRef, b->ProfileTable);
  std::uint8_t disk = 0;
  EXPECT_EQ(b->FindBootManagerDisk(disk), rc::Ok);
  EXPECT_EQ(disk, 0x80);
}

TEST_F(BootstrapTest, AFailedListWriteAtCreationIsTheResult) {
  MakeDisks(1);
  Track(0).ListEntry(0, 0, 63, 8001, 0x06).WriteTo(*disks, 0);
  WriteMbr(0, [](PartitionImageBuilder& b) { b.Primary(0, 0x0B, 63, 8063); });
  // Sectors 0 to 18, which include the MBR, the list and the password sector.
  const auto before = disks->ReadRaw(0, 0, 19);
  FaultyImageDisks faulty({0});
  // Set up before the object is created, because the write that has to fail is the one that copies
  // type 0x0B into the list.
  faulty.Double(0).FailNthWrite(1, win::ERROR_WRITE_FAULT);
  auto b = Open(rc::WriteError);
  EXPECT_FALSE(b->Installed);
  EXPECT_EQ(b->RestartNeeded, 0);
  // The new type is in memory but not on the disk, so the table still counts as changed. No
  // profile table is built after the failure.
  EXPECT_TRUE(TableOf(b->BMTables[0])->Modified);
  EXPECT_EQ(TableOf(b->ProfileTable), nullptr);
  // With RestartNeeded at 0 the destructor must not copy types into the MBR, so the image stays as
  // it was.
  b.reset();
  EXPECT_EQ(disks->ReadRaw(0, 0, 19), before);
}

TEST_F(BootstrapTest, EqualTypesWriteNothingAtCreation) {
  MakeDisks(1);
  Track(0).ListEntry(0, 0, 63, 8001, 0x06).WriteTo(*disks, 0);
  WriteMbr(0, [](PartitionImageBuilder& b) { b.Primary(0, 0x06, 63, 8063); });
  const auto before = disks->ReadRaw(0, 0, 19);
  auto b = Open();
  // The entries match in position and type, so there is no reason to write the list, unlike in the
  // test with type 0x0B.
  EXPECT_EQ(b->RestartNeeded, 0);
  b.reset();
  EXPECT_EQ(disks->ReadRaw(0, 0, 19), before) << "nothing changed, nothing written, also at the end";
}

TEST_F(BootstrapTest, DestroyCopiesTheListTypesIntoTheMbrOnlyAfterAWrite) {
  for (const bool restart : {true, false}) {
    SCOPED_TRACE(restart);
    MakeDisks(1);
    Track(0).ListEntry(0, 0, 63, 8001, 0x06).ListEntry(1, 0, 8064, 1000, 0x07).WriteTo(*disks, 0);
    // The second entry of the list sits in the third slot of the MBR. Its type is 0x07 in both, so
    // it must come out unchanged in either run.
    WriteMbr(0, [](PartitionImageBuilder& b) { b.Primary(0, 0x06, 63, 8063, true).Primary(2, 0x07, 8064, 9063); });
    auto b = Open();
    // Shows that creation wrote nothing, so the value set further down is the sole difference
    // between the two runs.
    ASSERT_EQ(b->RestartNeeded, 0);
    // An unsaved change of the list: the end copies it into the MBR but never writes the list.
    auto* list = PartitionTableOf(b->BMTables[0]);
    list->Entries[0].ID = 0x0E;
    list->Modified = true;
    // Takes the place of an earlier write, which is the condition for copying the types at the
    // end.
    if (restart) b->RestartNeeded = 1;
    b.reset();

    // With the restart flag the first partition gets 0x0E from the list in memory, without it the
    // MBR keeps 0x06. Position, size and the active mark stay the same in both runs.
    const std::vector<ToolPartition> expected = {{1, 63, 8001, std::uint8_t(restart ? 0x0E : 0x06), true},
                                                 {3, 8064, 1000, 0x07, false}};
    EXPECT_EQ(Dump(0), expected);
    EXPECT_NE(dvtest::SfdiskVerify(disks->ImagePath(0)).find("No errors detected"), std::string::npos);
    // Byte 4 of a 16-byte entry is its type, so this is the type of the first list entry.
    EXPECT_EQ(ListSector(0)[4], 0x06) << "the list's unsaved change stays unwritten";
    disks.reset();
  }
}

TEST_F(BootstrapTest, PasswordOfTheLowestBootManagerDisk) {
  MakeDisks(2);
  // The two disks hold different passwords, so that the checks below show which one counts:
  // "geheim" from disk 0 passes and "anders" from disk 1 does not.
  Track(0).ManagerPassword("GEHEIM").WriteTo(*disks, 0);
  Track(1).ManagerPassword("ANDERS").WriteTo(*disks, 1);
  auto b = Open();
  ASSERT_TRUE(b->Installed);
  bool has = false;
  EXPECT_EQ(b->HasPassword(has), rc::Ok);
  EXPECT_TRUE(has);
  struct Case {
    const char* text;
    bool ok;
  };
  // Letter case is ignored, but a blank at the end is not cut off and makes the text wrong.
  for (const Case c : {Case{"geheim", true}, Case{"GeHeIm", true}, Case{"GEHEIM", true}, Case{"anders", false},
                       Case{"", false}, Case{"geheim ", false}}) {
    // Starts with the opposite of the expected value, so a call that leaves it alone fails.
    bool ok = !c.ok;
    EXPECT_EQ(b->CheckPassword(c.text, ok), rc::Ok) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }

  // Upper case, cut to 13 characters, on every disk with the boot manager.
  EXPECT_EQ(b->SetPassword("abcdefghijklmnopqrst"), rc::Ok);
  EXPECT_EQ(StoredPassword(0), "ABCDEFGHIJKLM");
  EXPECT_EQ(StoredPassword(1), "ABCDEFGHIJKLM");
  bool ok = false;
  EXPECT_EQ(b->CheckPassword("AbCdEfGhIjKlM", ok), rc::Ok);
  EXPECT_TRUE(ok);

  EXPECT_EQ(b->SetPassword(""), rc::Ok);
  EXPECT_EQ(b->HasPassword(has), rc::Ok);
  EXPECT_FALSE(has);
  EXPECT_EQ(b->CheckPassword("", ok), rc::Ok);
  EXPECT_TRUE(ok) << "an empty password matches an empty text";
}

TEST_F(BootstrapTest, SetPasswordStopsAtTheFirstFailedDisk) {
  MakeDisks(2);
  Track(0).ManagerPassword("ALT").WriteTo(*disks, 0);
  Track(1).ManagerPassword("ALT").WriteTo(*disks, 1);
  // The double is in place before the object opens the disks, but the failure is set afterwards,
  // so the write counted is the one made by SetPassword.
  FaultyImageDisks faulty({1});
  auto b = Open();
  faulty.Double(1).FailNthWrite(1, win::ERROR_WRITE_FAULT);
  EXPECT_EQ(b->SetPassword("neu"), rc::WriteError);
  // Disks are written in rising order and a failure is not rolled back, so disk 0 keeps the new
  // password while disk 1 still has the old one.
  EXPECT_EQ(StoredPassword(0), "NEU");
  EXPECT_EQ(StoredPassword(1), "ALT");
}

TEST_F(BootstrapTest, PasswordOperationsWithoutTheBootManager) {
  MakeDisks(1);
  const auto before = disks->ReadRaw(0, 0, 19);
  auto b = Open();
  // Starts as true to show that HasPassword clears it even when it returns an error.
  bool flag = true;
  EXPECT_EQ(b->HasPassword(flag), rc::BootManagerNotInstalled);
  EXPECT_FALSE(flag);
  EXPECT_EQ(b->CheckPassword("x", flag), rc::BootManagerNotInstalled);
  EXPECT_EQ(b->SetPassword("x"), rc::BootManagerNotInstalled);
  EXPECT_EQ(b->IsBootManagerOutdated(0x80, flag), rc::BootManagerNotOnDisk);
  EXPECT_EQ(b->RefreshBootstrap(0x80), rc::CannotOpen) << "the program carries no MBR code";
  b.reset();
  EXPECT_EQ(disks->ReadRaw(0, 0, 19), before);
}

TEST_F(BootstrapTest, FindsTheLowestBootManagerDiskAndItsVersion) {
  MakeDisks(3);
  // The manager is missing on disk 0x80, so the search has to pass over it and find 0x81.
  Track(1).WriteTo(*disks, 1);
  // The second argument gives disk 0x82 a version that counts as outdated but, as checked below,
  // still as compatible.
  FirstTrackBuilder::Installed(disks->Info(2), 5).WriteTo(*disks, 2);
  auto b = Open();
  std::uint8_t disk = 0;
  EXPECT_EQ(b->FindBootManagerDisk(disk), rc::Ok);
  EXPECT_EQ(disk, 0x81);
  struct Case {
    DriveNum disk;
    TResult code;
    bool outdated;
  };
  for (const Case c : {Case{0x80, rc::BootManagerNotOnDisk, false}, Case{0x81, rc::Ok, false},
                       Case{0x82, rc::Ok, true}, Case{0x00, rc::BootManagerNotOnDisk, false}}) {
    // Both flags start with the wrong value, so each call has to set them, also when it returns
    // BootManagerNotOnDisk.
    bool outdated = !c.outdated, incompatible = true;
    EXPECT_EQ(b->IsBootManagerOutdated(c.disk, outdated), c.code) << int(c.disk);
    EXPECT_EQ(outdated, c.outdated) << int(c.disk);
    EXPECT_EQ(b->IsBootManagerIncompatible(c.disk, incompatible), c.code) << int(c.disk);
    EXPECT_FALSE(incompatible);
  }
  auto* profiles = dynamic_cast<TBootProfileTable*>(TableOf(b->ProfileTable));
  ASSERT_NE(profiles, nullptr);
  // A disk without the boot manager puts its MBR table into the profile table, a disk with it puts
  // in the list.
  EXPECT_EQ(profiles->Tables[0], b->MBRTables[0]);
  EXPECT_EQ(profiles->Tables[1], b->BMTables[1]);
  EXPECT_EQ(profiles->Tables[2], b->BMTables[2]);
}

TEST_F(BootstrapTest, FormatsA288FloppyAs144OnAMachineWithoutHardDisks) {
  MakeDisks(0, {5760});
  auto b = Open();
  EXPECT_EQ(b->MBRTableCell(0x80), nullptr);
  std::uint8_t disk = 0;
  EXPECT_EQ(b->FindBootManagerDisk(disk), rc::BootManagerNotInstalled);
  TDriveInfo info;
  ASSERT_EQ(QueryDriveInfo(drv::LetterA, info), rc::Ok);
  // The unary plus hands gtest a value and not a reference to the field. The last sector is 5759
  // because sectors count from 0.
  ASSERT_EQ(+info.MaxSector, 5759u);
  // The refused calls below get a copy, so info still describes the floppy when the real format
  // starts.
  TDriveInfo other = info;
  EXPECT_EQ(b->FormatFloppy(0x80, TFileSystem::FAT12, other), rc::InvalidDrive);
  EXPECT_EQ(b->FormatFloppy(0x43, TFileSystem::FAT12, other), rc::InvalidDrive);
  EXPECT_EQ(b->FormatFloppy(drv::LetterA, TFileSystem::FAT12, info), rc::Ok);
  // Formatting updates the caller's drive data: 80 x 2 x 18 = 2880 sectors, with 2879 as the last.
  EXPECT_EQ(+info.Cylinders, 80);
  EXPECT_EQ(+info.Heads, 2);
  EXPECT_EQ(+info.SectorsPerTrack, 18);
  EXPECT_EQ(+info.MaxSector, 2879u);

  const auto image = disks->FloppyPath(0);
  fattest::ExpectFsckClean(image, 0, 2880);
  const std::string minfo = fattest::Mtools("minfo", image, 0);
  EXPECT_EQ(fattest::MinfoField(minfo, "sectors per track"), "18") << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "heads"), "2") << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "small size"), "2880 sectors") << minfo;
}

TEST_F(BootstrapTest, RestoreOfAMissingOrBadFileChangesNothing) {
  MakeDisks(1);
  Track(0).WriteTo(*disks, 0);
  auto b = Open();
  // The addresses of the tables are kept, so the comparison below shows that they were not
  // destroyed and built again.
  TTable* mbr = TableOf(b->MBRTables[0]);
  TTable* list = TableOf(b->BMTables[0]);
  TTable* profiles = TableOf(b->ProfileTable);
  const auto before = disks->ReadRaw(0, 0, 19);

  EXPECT_EQ(b->RestoreBootTrack(0x80, (disks->Folder() / "fehlt.mbr").string()), rc::FileNotOpened);
  const auto tooLong = disks->Folder() / "lang.mbr";
  // The temporary stream closes the file at the end of this statement, before the restore opens
  // it. It holds 25 sectors of zeros, 12800 bytes.
  std::ofstream(tooLong, std::ios::binary) << std::string(25 * 512, '\0');
  EXPECT_EQ(b->RestoreBootTrack(0x80, tooLong.string()), rc::InvalidParameter);

  EXPECT_EQ(TableOf(b->MBRTables[0]), mbr);
  EXPECT_EQ(TableOf(b->BMTables[0]), list);
  EXPECT_EQ(TableOf(b->ProfileTable), profiles);
  EXPECT_TRUE(b->Installed);
  EXPECT_EQ(disks->ReadRaw(0, 0, 19), before);
}

TEST_F(BootstrapTest, RestoringATrackWithoutTheBootManagerDropsListAndProfiles) {
  MakeDisks(2);
  Track(0).ListEntry(0, 0, 63, 8001, 0x06).WriteTo(*disks, 0);
  WriteMbr(0, [](PartitionImageBuilder& b) { b.Primary(0, 0x06, 63, 8063); });
  // The entry goes into the second slot, so the restored table can be told from the one on disk 0:
  // sectors 2016 to 9071 are 7056 sectors and appear as partition 2.
  WriteMbr(1, [](PartitionImageBuilder& b) { b.Primary(1, 0x0C, 2016, 9071, true); });
  auto b = Open();
  ASSERT_TRUE(b->Installed);
  // The cells are kept across the restore to show that a reference taken earlier stays valid and
  // sees the table disappear.
  const TableRef listCell = b->BMTables[0];
  const TableRef profileCell = b->ProfileTable;
  const auto file = (disks->Folder() / "plain.mbr").string();
  // The track is saved from one disk and restored to the other, which brings along the partition
  // entries of disk 0x81 as well.
  ASSERT_EQ(b->SaveBootTrack(0x81, file), rc::Ok);

  EXPECT_EQ(b->RestoreBootTrack(0x80, file), rc::Ok);
  EXPECT_FALSE(b->Installed);
  EXPECT_FALSE(b->BMOnDisk[0]);
  EXPECT_EQ(b->BMTables[0], listCell) << "the cell stays, emptied";
  EXPECT_EQ(TableOf(listCell), nullptr);
  EXPECT_EQ(b->ProfileTable, profileCell);
  EXPECT_EQ(TableOf(profileCell), nullptr);
  auto* mbr = PartitionTableOf(b->MBRTables[0]);
  // The MBR table must give up its reference, as there is no profile table any more.
  EXPECT_EQ(mbr->ProfileTableRef, nullptr);
  EXPECT_EQ(mbr->Entries[1].ID, 0x0C) << "the MBR table was read again from the restored sector 0";
  EXPECT_EQ(mbr->Entries[1].First, 2016u);
  const std::vector<ToolPartition> expected = {{2, 2016, 7056, 0x0C, true}};
  EXPECT_EQ(Dump(0), expected);
  std::uint8_t disk = 0;
  EXPECT_EQ(b->FindBootManagerDisk(disk), rc::BootManagerNotInstalled);
}

TEST_F(BootstrapTest, RestoringATrackWithTheBootManagerBuildsListAndProfiles) {
  MakeDisks(2);
  auto b = Open();
  ASSERT_FALSE(b->Installed);
  ASSERT_EQ(TableOf(b->ProfileTable), nullptr);

  // The track goes into a file and not onto the disk, so the boot manager first reaches disk 0x81
  // through the restore.
  FirstTrackBuilder track = Track(1);
  track.ListEntry(0, 0, 1008, 2016, 0x06, "SYSTEM");
  const auto file = (disks->Folder() / "bm.mbr").string();
  {
    // The block ends the stream, which writes out and closes the file before it is read.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(track.Bytes().data()), std::streamsize(track.Bytes().size()));
  }
  EXPECT_EQ(b->RestoreBootTrack(0x81, file), rc::Ok);
  EXPECT_TRUE(b->Installed);
  EXPECT_TRUE(b->BMOnDisk[1]);
  auto* list = PartitionTableOf(b->BMTables[1]);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Kind, tablekind::BootManager);
  EXPECT_EQ(list->FirstSector, 64u) << "one more than at creation";
  EXPECT_EQ(list->Entries[0].First, 1008u);
  auto* profiles = dynamic_cast<TBootProfileTable*>(TableOf(b->ProfileTable));
  ASSERT_NE(profiles, nullptr);
  // Disk 0 still has no boot manager and takes part with its MBR table, while disk 1 now takes
  // part with the new list.
  EXPECT_EQ(profiles->Tables[0], b->MBRTables[0]);
  EXPECT_EQ(profiles->Tables[1], b->BMTables[1]);
  EXPECT_EQ(list->ProfileTableRef, b->ProfileTable);
  EXPECT_EQ(PartitionTableOf(b->MBRTables[1])->ProfileTableRef, b->ProfileTable);
  std::uint8_t disk = 0;
  EXPECT_EQ(b->FindBootManagerDisk(disk), rc::Ok);
  EXPECT_EQ(disk, 0x81);

  // And again, now with an MBR entry beyond the disk in the track: the MBR's 158 is the result,
  // but the list is still rebuilt and the one profile table stays.
  WriteMbr(1, [](PartitionImageBuilder& m) { m.Primary(0, 0x06, 63, kDiskSectors + 5000); });
  const auto badFile = (disks->Folder() / "bad.mbr").string();
  ASSERT_EQ(b->SaveBootTrack(0x81, badFile), rc::Ok);
  // The same address afterwards means that the profile table was kept, so the pointer profiles
  // from above may still be used.
  TTable* before = TableOf(b->ProfileTable);
  EXPECT_EQ(b->RestoreBootTrack(0x81, badFile), rc::OutOfRange);
  EXPECT_TRUE(b->BMOnDisk[1]);
  EXPECT_NE(TableOf(b->BMTables[1]), nullptr);
  EXPECT_EQ(TableOf(b->ProfileTable), before);
  EXPECT_EQ(profiles->Tables[1], b->BMTables[1]);
}

}  // namespace
