// The partition-table file (.bmt): keys as Python's strict INI parser reads them, loading all or
// nothing, and files that cannot be read or written.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/bootmgr/manager_settings.h"
#include "engine/fs/fat_test_tools.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "table_entry_helpers.h"

namespace {

using tabletest::kCyl;
using tabletest::kHeads;
using tabletest::kSpt;
// Cylinders run from 0 to 99 and the last sector is 100799. The cases with cylinder 100 or a
// different cylinder count depend on this.
constexpr std::uint32_t kCylinders = 100;
constexpr std::uint32_t kLastSector = kCylinders * kCyl - 1;

// Binary mode keeps line ends as they are in the file, which the CRLF check and the byte-for-byte
// comparison of two saved files need.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// table code can open the file right afterwards.
void WriteAll(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// "section: key=value" lines, as Python's RawConfigParser(strict=True) reads the file.
std::string PythonView(const std::filesystem::path& file) {
  // Strict mode raises an error on a section or key that occurs twice, and printing starts only
  // after the whole file is read, so such a file yields none of the expected lines. Setting
  // optionxform to str keeps the case of the keys, which the parser would otherwise turn to lower
  // case.
  const std::string script =
      "import configparser,sys\n"
      "p=configparser.RawConfigParser(strict=True)\n"
      "p.optionxform=str\n"
      "p.read(sys.argv[1],encoding='cp850')\n"
      "for s in p.sections():\n"
      "  for k,v in p.items(s): print(s+': '+k+'='+v)\n";
  return dvtest::RunCommand("python3 -c " + dvtest::ShellQuote(script) + " " + dvtest::ShellQuote(file.string()));
}

class TableFile : public ::testing::Test {
 protected:
  dvtest::TempDisks disks{{dvtest::DiskSpec{kCylinders, kHeads, kSpt}}};
  std::filesystem::path image = disks.ImagePath(0);
  // Only the path is set here; each test decides whether a file, a directory or nothing is there.
  std::filesystem::path file = disks.Folder() / "table.bmt";
  std::uint8_t restart = 0;

  // Each call reads the disk anew, so two tables opened in one test share no entries. The kind
  // selects the MBR's table or the boot manager's list; logical drives are opened through
  // TExtendedPartitionTable instead.
  std::unique_ptr<TPartitionTable> Open(std::uint8_t kind = tablekind::Mbr) {
    TResult err = 99;
    auto t = TPartitionTable::Create(kind, 0x80, kSpt, kLastSector, &restart, err);
    EXPECT_EQ(err, rc::Ok);
    return t;
  }
  // Fills slots 0 and 2 and leaves 1 and 3 empty, so that code which counts used entries instead
  // of using their slot numbers shows up. The partitions cover sectors 63 to 10079, marked active,
  // and 20160 to 50399.
  void TwoPartitions() {
    dvtest::PartitionImageBuilder({kHeads, kSpt})
        .Primary(0, 0x06, kSpt, 10 * kCyl - 1, true)
        .Primary(2, 0x83, 20 * kCyl, 50 * kCyl - 1)
        .WriteTo(image);
  }
};

}  // namespace

TEST_F(TableFile, SavedKeysAsAStrictParserReadsThem) {
  TwoPartitions();
  // The old file shows how saving merges. The comment in Global stays, sections 2 and 4 vanish
  // because those slots are empty, and section 9 stays because it lies beyond the table's four
  // entries. New sections follow the kept ones, which is why Partition 9 is listed first.
  WriteAll(file, "[Global]\r\nComment=kept\r\n[Partition 2]\r\nID=07\r\n[Partition 4]\r\nID=0B\r\n[Partition 9]\r\nID=01\r\n");
  auto table = Open();
  // Gives the entry a position that differs from its slot. It is still saved as Partition 3, and
  // no MBRPosition key is written for this kind of table.
  table->Entries[2].MBRPosition = 0;
  ASSERT_EQ(table->SaveToFile(file.string()), rc::Ok);
  // The CHS values count cylinders and heads from 0 and sectors from 1: sector 63 becomes 0/1/1,
  // and 10079 becomes 9/15/63.
  EXPECT_EQ(PythonView(file),
            "Global: Comment=kept\n"
            "Global: Cylinder=100\n"
            "Global: Heads=16\n"
            "Global: Sectors=63\n"
            "Partition 9: ID=01\n"
            "Partition 1: Boot=1\n"
            "Partition 1: StartCylinder=0\n"
            "Partition 1: StartHead=1\n"
            "Partition 1: StartSector=1\n"
            "Partition 1: EndCylinder=9\n"
            "Partition 1: EndHead=15\n"
            "Partition 1: EndSector=63\n"
            "Partition 1: ID=06\n"
            "Partition 3: StartCylinder=20\n"
            "Partition 3: StartHead=0\n"
            "Partition 3: StartSector=1\n"
            "Partition 3: EndCylinder=49\n"
            "Partition 3: EndHead=15\n"
            "Partition 3: EndSector=63\n"
            "Partition 3: ID=83\n");
  // The parser accepts either line end, so CRLF has to be checked on the raw bytes.
  EXPECT_NE(ReadAll(file).find("\r\n"), std::string::npos);
}

TEST_F(TableFile, LoadedFileReplacesEveryEntryAndIsWrittenLikeTheOriginal) {
  TwoPartitions();
  auto table = Open();
  ASSERT_EQ(table->SaveToFile(file.string()), rc::Ok);
  const auto original = dvtest::SfdiskPartitions(image);
  // Wipes the MBR after saving, so that whatever the second table holds and writes back can come
  // only from the file.
  disks.WriteRaw(0, 0, std::vector<std::uint8_t>(512, 0));
  auto empty = Open();
  ASSERT_EQ(empty->UsedCount(), 0);
  bool ok = false;
  ASSERT_EQ(empty->LoadFromFile(file.string(), ok), rc::Ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(empty->Modified);
  // The file carries no MBRPosition, so the slot number is taken: section 3 gets position 2.
  // Loaded entries have no drive letter either.
  EXPECT_EQ(empty->Entries[2].MBRPosition, 2);
  EXPECT_EQ(empty->Entries[0].Letter, drv::None);
  ASSERT_EQ(empty->WriteTable(), rc::Ok);
  EXPECT_EQ(dvtest::SfdiskPartitions(image), original);
}

TEST_F(TableFile, DamagedFilesChangeNothing) {
  TwoPartitions();
  // Matches the disk exactly, so in the cases that use it the refusal must come from the entry and
  // not from the geometry.
  const std::string geometry = "[Global]\nCylinder=100\nHeads=16\nSectors=63\n";
  const std::string good = "[Partition 1]\nStartCylinder=1\nStartHead=0\nStartSector=1\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=06\n";
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    TResult expected;
  };
  // Each case spoils one thing. 4294967298 is 2^32 + 2 and would pass as cylinder 2 if it wrapped;
  // cylinder 100 and head 16 are each one past the last valid value; missing start keys fall back
  // to cylinder 0, head 0, which is refused. The binary case gives its length because it contains
  // zero bytes, and splits the literal so that the E is not read as part of the hex escape.
  const std::vector<Case> cases = {
      {"missing file", "", rc::FileNotOpened},
      {"binary file", std::string("\x7f" "ELF\x02\x01\x00\x00\xff\xfe", 10) + std::string(300, '\x90'), rc::InvalidFileData},
      {"no known section", "[Other]\nx=1\n", rc::InvalidFileData},
      {"heads differ", "[Global]\nHeads=255\nCylinder=5\n" + good, rc::TableFileMismatch},
      {"cylinders differ", "[Global]\nCylinder=99\n" + good, rc::TableFileMismatch},
      {"reversed entry", geometry + "[Partition 1]\nStartCylinder=5\nStartHead=0\nStartSector=1\nEndCylinder=2\nEndHead=0\nEndSector=1\nID=06\n",
       rc::FirstAfterLast},
      {"overlapping entries",
       geometry + good + "[Partition 2]\nStartCylinder=2\nStartHead=0\nStartSector=1\nEndCylinder=5\nEndHead=15\nEndSector=63\nID=07\n",
       rc::Overlap},
      {"start keys missing", geometry + "[Partition 1]\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=06\n", rc::StartsAtCylinder0Head0},
      // A CHS value the reader would take as its default places the entry elsewhere.
      {"not a number", geometry + "[Partition 1]\nStartCylinder=eins\nStartHead=1\nStartSector=1\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=06\n",
       rc::TableFileMismatch},
      {"beyond 32 bits", geometry + "[Partition 1]\nStartCylinder=1\nStartHead=0\nStartSector=1\nEndCylinder=4294967298\nEndHead=15\nEndSector=63\nID=06\n",
       rc::TableFileMismatch},
      {"geometry not a number", "[Global]\nHeads=x\n" + good, rc::TableFileMismatch},
      {"beyond the disk", geometry + "[Partition 1]\nStartCylinder=1\nStartHead=0\nStartSector=1\nEndCylinder=100\nEndHead=0\nEndSector=1\nID=06\n",
       rc::TableFileMismatch},
      {"head out of range", geometry + "[Partition 1]\nStartCylinder=1\nStartHead=16\nStartSector=1\nEndCylinder=2\nEndHead=0\nEndSector=1\nID=06\n",
       rc::OutOfRange},
  };
  // One table goes through all the cases, so a trace left by any refused load would also show in
  // the cases after it.
  auto table = Open();
  const auto before = table->Entries;
  for (const Case& c : cases) {
    // Removed first, so the missing-file case does not find the file of an earlier run of the
    // loop.
    std::filesystem::remove(file);
    if (!c.text.empty()) WriteAll(file, c.text);
    table->Modified = false;
    // Starts as true, so LoadFromFile has to set it to false itself, even when the file cannot be
    // opened.
    bool ok = true;
    EXPECT_EQ(table->LoadFromFile(file.string(), ok), c.expected) << c.what;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_FALSE(table->Modified) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table->Entries[i].First, before[i].First) << c.what;
  }
}

// Shows what absent keys mean. Without StartHead and StartSector an entry begins at head 0, sector
// 1, so cylinder 1 gives sector 1008. IDs are hexadecimal and only the low byte is kept: 1FF
// becomes FF. Sections 3 and 4 name the same cylinders, yet do not overlap, because an ID of 00 or
// no ID leaves the entry unused.
TEST_F(TableFile, IdsAndDefaults) {
  auto table = Open();
  WriteAll(file,
           "[Partition 1]\nStartCylinder=1\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=6\n"
           "[Partition 2]\nStartCylinder=3\nEndCylinder=4\nEndHead=15\nEndSector=63\nID=1FF\nBoot=1\nName=Zwei\n"
           "[Partition 3]\nStartCylinder=5\nEndCylinder=6\nID=00\n"
           "[Partition 4]\nStartCylinder=5\nEndCylinder=6\n");
  bool ok = false;
  ASSERT_EQ(table->LoadFromFile(file.string(), ok), rc::Ok) << "absent geometry is the disk's";
  EXPECT_EQ(table->Entries[0].ID, 0x06);
  EXPECT_EQ(table->Entries[0].First, kCyl);
  EXPECT_EQ(table->Entries[0].Last, 3 * kCyl - 1);
  EXPECT_EQ(table->Entries[1].ID, 0xFF);
  EXPECT_EQ(table->Entries[1].Boot, 1);
  EXPECT_EQ(table->Entries[1].Name, "Zwei");
  // An entry loaded from a file does not count as new, although it was not on the disk.
  EXPECT_EQ(table->Entries[1].New, 0);
  EXPECT_FALSE(table->IsUsed(2));
  EXPECT_FALSE(table->IsUsed(3));
}

TEST_F(TableFile, FilesThatCannotBeWritten) {
  TwoPartitions();
  auto table = Open();
  EXPECT_EQ(table->SaveToFile((disks.Folder() / "no" / "such.bmt").string()), rc::FolderNotOpened);
  // A directory in the file's place exists but cannot be read as a file. It must be removed again,
  // since the last check expects nothing at this path.
  std::filesystem::create_directory(file);
  EXPECT_EQ(table->SaveToFile(file.string()), rc::AccessDenied) << "a file that cannot be read is not replaced";
  std::filesystem::remove(file);

  // Boot-manager names the INI file cannot carry are refused before anything is written.
  dvtest::FirstTrackBuilder::Installed(disks.Info(0)).ListEntry(0, 0, kCyl, kCyl, 0x06, "A").WriteTo(disks, 0);
  auto list = Open(tablekind::BootManager);
  // Written as it stands, this name would end its line and begin a second Global section.
  list->Entries[0].Name = "A\r\n[Global]";
  EXPECT_EQ(list->SaveToFile(file.string()), rc::InvalidParameter);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Follows one file through saving and loading with the dummies off and on. Off is stored as
// Dummies=0; on is stored by leaving the key out, so saving must also delete a key from an earlier
// save.
TEST_F(TableFile, BootManagerFileCarriesNamesAndTheDummySetting) {
  dvtest::FirstTrackBuilder::Installed(disks.Info(0))
      .ListEntry(0, 0x80, kCyl, 10 * kCyl, 0x06, "Eins")
      .ListEntry(1, 0x01, 20 * kCyl, 10 * kCyl, 0x07, "Zwei")
      .WriteTo(disks, 0);
  auto list = Open(tablekind::BootManager);
  ASSERT_EQ(list->SaveToFile(file.string()), rc::Ok);
  std::string view = PythonView(file);
  EXPECT_NE(view.find("Global: Dummies=0\n"), std::string::npos) << view;
  EXPECT_NE(view.find("Partition 1: Name=Eins\n"), std::string::npos) << view;
  EXPECT_NE(view.find("Partition 2: MBRPosition=1\n"), std::string::npos) << view;

  TBootManagerSettings settings;
  ASSERT_EQ(ReadBootManagerSettings(disks.Info(0), settings), rc::Ok);
  // A start of 62, the last sector of the first track, stands for the dummies being on. Loading a
  // file without the key must bring back the same value.
  settings.DummyStart = kSpt - 1;
  ASSERT_EQ(WriteBootManagerSettings(disks.Info(0), settings), rc::Ok);
  ASSERT_EQ(list->SaveToFile(file.string()), rc::Ok);
  view = PythonView(file);
  EXPECT_EQ(view.find("Dummies"), std::string::npos) << view;

  // A kind-0 table leaves the key alone and writes no names.
  WriteAll(file, "[Global]\nDummies=0\n[Partition 1]\nName=alt\n");
  auto mbr = Open();
  // The copied entry carries the name Eins. The saved file must contain neither it nor the old
  // Name=alt, since this kind of table drops the key from sections it writes.
  mbr->Entries[0] = list->Entries[0];
  ASSERT_EQ(mbr->SaveToFile(file.string()), rc::Ok);
  view = PythonView(file);
  EXPECT_NE(view.find("Global: Dummies=0\n"), std::string::npos) << view;
  EXPECT_EQ(view.find("Name"), std::string::npos) << view;

  // Loading a list file with the dummies off sets the dummy start to 0.
  WriteAll(file, "[Global]\nDummies=0\n[Partition 1]\nStartCylinder=1\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=06\nName=Neu\n");
  bool ok = false;
  ASSERT_EQ(list->LoadFromFile(file.string(), ok), rc::Ok);
  EXPECT_EQ(list->Entries[0].Name, "Neu");
  // The settings are read from the disk without a WriteTable in between: LoadFromFile itself has
  // stored the dummy start.
  ASSERT_EQ(ReadBootManagerSettings(disks.Info(0), settings), rc::Ok);
  EXPECT_EQ(settings.DummyStart, 0u);
  WriteAll(file, "[Partition 1]\nStartCylinder=1\nEndCylinder=2\nEndHead=15\nEndSector=63\nID=06\n");
  ASSERT_EQ(list->LoadFromFile(file.string(), ok), rc::Ok);
  ASSERT_EQ(ReadBootManagerSettings(disks.Info(0), settings), rc::Ok);
  EXPECT_EQ(settings.DummyStart, kSpt - 1) << "absent means on";
}

// The extended partition covers cylinders 10 to 49. A drive at 60 to 70 lies on the disk but
// outside it and is refused, while one at 20 to 30 loads and can be written.
TEST_F(TableFile, LogicalDrivesOutsideTheExtendedPartitionAreRefused) {
  const std::uint32_t ext = 10 * kCyl, extLast = 50 * kCyl - 1;
  dvtest::PartitionImageBuilder({kHeads, kSpt}).Primary(0, 0x05, ext, extLast).WriteTo(image);
  TResult err;
  auto table = TExtendedPartitionTable::Create(0x80, ext, extLast, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  WriteAll(file, "[Partition 1]\nStartCylinder=60\nStartHead=1\nEndCylinder=70\nEndHead=15\nEndSector=63\nID=06\n");
  bool ok = true;
  EXPECT_EQ(table->LoadFromFile(file.string(), ok), rc::TableFileMismatch);
  EXPECT_EQ(table->UsedCount(), 0);
  WriteAll(file, "[Partition 1]\nStartCylinder=20\nStartHead=1\nEndCylinder=30\nEndHead=15\nEndSector=63\nID=06\n");
  ASSERT_EQ(table->LoadFromFile(file.string(), ok), rc::Ok);
  ASSERT_EQ(table->WriteTable(), rc::Ok);
  // Logical drives are numbered from 1 in the file but from 5 by sfdisk. Head 1 of cylinder 20 is
  // sector 20223, and the drive runs to the end of cylinder 30, which makes 11 * 1008 - 63 = 11025
  // sectors.
  const std::vector<dvtest::ToolPartition> expected = {{1, ext, extLast - ext + 1, 0x05, false},
                                                       {5, 20 * kCyl + kSpt, 11 * kCyl - kSpt, 0x06, false}};
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
}

// A value the table cannot keep as loaded refuses the whole file: an MBRPosition beyond its field
// (the MBR slot, the list's two flag bits, nothing for logical drives), a Boot that is no whole
// number within 32 bits, a NUL in a list name. Any other whole Boot but 0 is on.
TEST_F(TableFile, ValuesTheTableCannotKeepRefuseTheFile) {
  const std::uint32_t ext = 10 * kCyl, extLast = 50 * kCyl - 1;
  // An installed boot manager lets the same disk serve all three kinds of table.
  dvtest::FirstTrackBuilder::Installed(disks.Info(0)).WriteTo(disks, 0);
  // The length 9 is given because a plain literal would end at the NUL and the case would test an
  // ordinary name.
  const std::string nul("Name=a\0b\n", 9);
  struct Case {
    std::uint8_t kind;
    std::string keys;
    TResult expected;
    int boot = 0;  // the second entry's flag once loaded
  };
  // The values sit on both sides of each limit: slots 0 to 3 for the MBR, 3 as both flag bits of
  // the list, and only 0 for logical drives. 4294967298 would become a valid 2 if it wrapped.
  // Blanks and a plus sign around a whole number are accepted, an empty value is not. Boot takes
  // signed 32-bit numbers, so 2147483647 loads and 2147483648 does not. The NUL matters only to
  // the list, the one kind that stores names.
  const std::vector<Case> cases = {
      {tablekind::Mbr, "MBRPosition=3\n", rc::Ok},
      {tablekind::Mbr, "MBRPosition=4\n", rc::TableFileMismatch},
      {tablekind::Mbr, "MBRPosition=300\n", rc::TableFileMismatch},
      {tablekind::Mbr, "MBRPosition=-1\n", rc::TableFileMismatch},
      {tablekind::Mbr, "MBRPosition=x\n", rc::TableFileMismatch},
      {tablekind::Mbr, "MBRPosition=4294967298\n", rc::TableFileMismatch},
      {tablekind::Mbr, "MBRPosition=1.0\n", rc::TableFileMismatch},
      {tablekind::Mbr, "MBRPosition=\n", rc::TableFileMismatch},
      {tablekind::Mbr, "MBRPosition= +2 \n", rc::Ok},
      {tablekind::Mbr, nul, rc::Ok},
      {tablekind::Mbr, "Boot=0\n", rc::Ok, 0},
      {tablekind::Mbr, "Boot=1\n", rc::Ok, 1},
      {tablekind::Mbr, "Boot=-1\n", rc::Ok, 1},
      {tablekind::Mbr, "Boot=2147483647\n", rc::Ok, 1},
      {tablekind::Mbr, "Boot=2147483648\n", rc::TableFileMismatch},
      {tablekind::Mbr, "Boot=99999999999\n", rc::TableFileMismatch},
      {tablekind::Mbr, "Boot=x\n", rc::TableFileMismatch},
      {tablekind::Mbr, "Boot=1.0\n", rc::TableFileMismatch},
      {tablekind::Mbr, "Boot=\n", rc::TableFileMismatch},
      {tablekind::BootManager, "Boot=x\n", rc::TableFileMismatch},
      {tablekind::Extended, "Boot=7\n", rc::Ok, 1},
      {tablekind::BootManager, "MBRPosition=3\n", rc::Ok},
      {tablekind::BootManager, "MBRPosition=4\n", rc::TableFileMismatch},
      {tablekind::BootManager, "MBRPosition=x\n", rc::TableFileMismatch},
      {tablekind::BootManager, "MBRPosition=4294967298\n", rc::TableFileMismatch},
      {tablekind::BootManager, nul, rc::TableFileMismatch},
      {tablekind::Extended, "MBRPosition=0\n", rc::Ok},
      {tablekind::Extended, "MBRPosition=1\n", rc::TableFileMismatch},
      {tablekind::Extended, nul, rc::Ok},
  };
  // Each case gets a freshly opened table, and WriteTable is not called, so the entries loaded by
  // one case do not reach the next.
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.kind) + ": " + c.keys;
    TResult err = 99;
    // Logical drives need the bounds of their extended partition, here cylinders 10 to 49; both
    // entries of the test file lie inside them.
    std::unique_ptr<TPartitionTable> table =
        c.kind == tablekind::Extended ? TExtendedPartitionTable::Create(0x80, ext, extLast, &restart, err)
                                      : TPartitionTable::Create(c.kind, 0x80, kSpt, kLastSector, &restart, err);
    ASSERT_EQ(err, rc::Ok) << what;
    // The first entry is good; the second carries the value under test.
    WriteAll(file, "[Partition 1]\nStartCylinder=12\nStartHead=1\nEndCylinder=14\nEndHead=15\nEndSector=63\nID=06\n"
                   "[Partition 2]\nStartCylinder=20\nStartHead=1\nEndCylinder=30\nEndHead=15\nEndSector=63\nID=06\n" +
                       c.keys);
    table->Modified = false;
    // A refused load must leave this count as it was, whatever the disk held, so it is taken from
    // the table and not assumed.
    const std::uint8_t before = table->UsedCount();
    const bool loads = c.expected == rc::Ok;
    // Set to the opposite of the expected outcome, so a load that leaves it alone fails either
    // way.
    bool ok = !loads;
    EXPECT_EQ(table->LoadFromFile(file.string(), ok), c.expected) << what;
    EXPECT_EQ(ok, loads) << what;
    EXPECT_EQ(table->UsedCount(), loads ? 2 : before) << what;
    // Sector 12159 is the start of the good first entry. If it turned up after a refusal, the
    // entries would have been taken over one by one before the whole file was checked.
    EXPECT_EQ(table->Entries[0].First == 12 * kCyl + kSpt, loads) << what << ": all or nothing";
    if (loads) {
      EXPECT_EQ(table->Entries[1].Boot, c.boot) << what;
    }
    EXPECT_EQ(table->Modified, loads) << what;
  }
}

// Every list name loads back as it was saved, also with blanks or quotes at its ends (the track
// keeps them), and a file saved from the loaded table is the same file.
TEST_F(TableFile, ListNamesLoadBackAsSaved) {
  // Each name has something an INI reader likes to strip or alter: blanks at either end, paired
  // quotes of both kinds, and two blanks in a row. The second is 16 characters long with the blank
  // last, so cutting one character shows too.
  const std::vector<std::string> names = {"Ende ", "abcdefghijklmno ", " vorn", "\"zitiert\"", "'x'", "Mitte  drin"};
  auto track = dvtest::FirstTrackBuilder::Installed(disks.Info(0));
  // Entry i lies at cylinder 1 + 2 * i and is one cylinder long, so the six take cylinders 1, 3,
  // 5, 7, 9 and 11 and never overlap.
  for (std::size_t i = 0; i < names.size(); ++i)
    track.ListEntry(static_cast<int>(i), 0, static_cast<std::uint32_t>(1 + 2 * i) * kCyl, kCyl, 0x06, names[i]);
  track.WriteTo(disks, 0);
  auto list = Open(tablekind::BootManager);
  // Checks the starting point first, so that a name already altered on reading the track is not
  // blamed on the file.
  for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(list->Entries[i].Name, names[i]) << "as the track holds it";
  ASSERT_EQ(list->SaveToFile(file.string()), rc::Ok);
  const std::string saved = ReadAll(file);

  // Overwrites the names in memory, so the ones compared next must come from the file.
  for (std::size_t i = 0; i < names.size(); ++i) list->Entries[i].Name = "anders";
  bool ok = false;
  ASSERT_EQ(list->LoadFromFile(file.string(), ok), rc::Ok);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(list->Entries[i].Name, names[i]);
  // The second half takes the loaded names through the disk: written to the track, read by a new
  // table and saved once more.
  ASSERT_EQ(list->WriteTable(), rc::Ok);
  auto reread = Open(tablekind::BootManager);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(reread->Entries[i].Name, names[i]) << "from the disk";
  // Saving merges into an existing file. Without the removal, the comparison could be met by text
  // left over from the first save.
  std::filesystem::remove(file);
  ASSERT_EQ(reread->SaveToFile(file.string()), rc::Ok);
  EXPECT_EQ(ReadAll(file), saved);
}

// A file may not take the disk's logical drives away: an extended entry that would no longer hold
// them, or an entry over them, refuses the whole file; one that keeps them loads and is written.
TEST_F(TableFile, AFileThatWouldLoseTheLogicalDrivesIsRefused) {
  // The extended partition spans 10080 to 20159. Its EBR is at 10080 and the drive covers 10143 to
  // 15142, 5000 sectors, so it ends inside cylinder 15.
  const std::uint32_t ext = 10 * kCyl, drive = ext + kSpt, driveLast = drive + 5000 - 1;
  dvtest::PartitionImageBuilder({kHeads, kSpt})
      .Primary(0, 0x06, kSpt, ext - 1, true)
      .Primary(1, 0x05, ext, 20 * kCyl - 1)
      .Primary(2, 0x06, 20 * kCyl, 40 * kCyl - 1)
      .Chain(ext, {{drive, driveLast, 0x06}})
      .WriteTo(image);
  fattest::MkfsFat(image, drive, driveLast - drive + 1, "-F 12 -g 16/63 -h " + std::to_string(drive));
  const std::filesystem::path data = disks.Folder() / "zahlen.txt";
  // Puts real data on the drive, so that the end of the test can show that the contents survived
  // and not merely the table entry.
  dvtest::RunCommand("seq 1 100000 > " + dvtest::ShellQuote(data.string()));
  fattest::Mtools("mcopy", image, drive, dvtest::ShellQuote(data.string()) + " ::/ZAHLEN.TXT");
  const std::string content = fattest::Mtools("mtype", image, drive, "::/ZAHLEN.TXT");
  // Makes sure the file was really stored and read back. Otherwise the last comparison could match
  // two equal error messages.
  ASSERT_NE(content.find("\n100000"), std::string::npos);

  // Builds a section of whole cylinders. One that starts in cylinder 0 begins at head 1, since
  // head 0 there is refused with StartsAtCylinder0Head0.
  const auto section = [](int n, int startCyl, int endCyl, const char* id) {
    return "[Partition " + std::to_string(n) + "]\nStartCylinder=" + std::to_string(startCyl) + "\nStartHead=" +
           (startCyl == 0 ? "1" : "0") + "\nStartSector=1\nEndCylinder=" + std::to_string(endCyl) +
           "\nEndHead=15\nEndSector=63\nID=" + id + "\n";
  };
  // The first and third partitions stay as they are in every case, so only the entries added to
  // them decide the outcome.
  const std::string kept = section(1, 0, 9, "06") + section(3, 20, 39, "06");
  struct Case {
    const char* what;
    std::string file;
    TResult expected;
  };
  // The drive ends at 15142. Cutting the extended entry after cylinder 12 ends it at 13103;
  // cutting it after 14 ends it at 15119, just 23 sectors short. The entry over the EBR alone
  // covers 10080 to 10142 and stops right before the drive's first sector, yet still destroys the
  // record that leads to it. The case that loads must stay last, because it writes the table and
  // the others expect the original disk.
  const std::vector<Case> cases = {
      {"extended entry cut under its drive, a new entry behind it",
       kept + section(2, 10, 12, "05") + section(4, 13, 19, "06"), rc::TableFileMismatch},
      {"no extended entry, another entry over the drive", kept + section(4, 10, 19, "06"), rc::TableFileMismatch},
      {"another system's extended type cut under the drive", kept + section(2, 10, 14, "85"), rc::TableFileMismatch},
      {"no extended entry, an entry over the EBR alone",
       kept + "[Partition 4]\nStartCylinder=10\nStartHead=0\nStartSector=1\nEndCylinder=10\nEndHead=0\nEndSector=63\nID=06\n",
       rc::TableFileMismatch},
      {"extended entry kept, a new entry elsewhere", kept + section(2, 10, 19, "0F") + section(4, 40, 49, "06"), rc::Ok},
  };
  for (const Case& c : cases) {
    WriteAll(file, c.file);
    auto table = Open();
    const auto before = table->Entries;
    // Begins as the wrong answer for each case, so LoadFromFile must set it.
    bool ok = c.expected != rc::Ok;
    EXPECT_EQ(table->LoadFromFile(file.string(), ok), c.expected) << c.what;
    EXPECT_EQ(ok, c.expected == rc::Ok) << c.what;
    EXPECT_EQ(table->Modified, c.expected == rc::Ok) << c.what;
    if (c.expected != rc::Ok) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(table->Entries[i].Last, before[i].Last) << c.what << ": all or nothing";
      continue;
    }
    ASSERT_EQ(table->WriteTable(), rc::Ok);
    const std::string verify = dvtest::SfdiskVerify(image);
    EXPECT_NE(verify.find("No errors detected"), std::string::npos) << verify;
    const auto tool = dvtest::SfdiskPartitions(image);
    // Four primary entries and the one logical drive. The drive comes last as number 5, with its
    // start, length and type unchanged, while the entry holding it has taken type 0F from the
    // file.
    ASSERT_EQ(tool.size(), 5u);
    EXPECT_EQ(tool[1].Type, 0x0F);
    EXPECT_EQ(tool[4], (dvtest::ToolPartition{5, drive, driveLast - drive + 1, 0x06, false}));
  }
  // The table alone could look right while the data was damaged, so the file system and the stored
  // file are checked after the refusals and the write.
  fattest::ExpectFsckClean(image, drive, driveLast - drive + 1);
  EXPECT_EQ(fattest::Mtools("mtype", image, drive, "::/ZAHLEN.TXT"), content);
}
