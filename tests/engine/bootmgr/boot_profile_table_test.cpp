/*
 * Runs TBootProfileTable against temporary disk images and checks what its edits, Check,
 * WriteTable, destructor and SaveToFile leave in memory, on disk and in the profile file. A test
 * first calls MakeDisks, which writes the first tracks and fills the fixture's lists and flags,
 * and then Open, which hands the table pointers to that shared state. Edits stay in memory until
 * WriteTable, except that the destructor writes the night profile. Saved files are read back with
 * Python's configparser, independently of the engine.
 */
#include "engine/tables/boot_profile_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/first_track_builder.h"
#include "support/temp_disks.h"

namespace {

namespace fs = std::filesystem;
using dvtest::FirstTrackBuilder;

// A boot-manager list whose used entries the test chooses.
class TFakeList : public TTable {
 public:
  explicit TFakeList(std::set<std::uint8_t> used, TResult& err) : TTable(tablekind::BootManager, nullptr, err), used_(std::move(used)) {}
  bool IsUsed(std::uint8_t index) override { return used_.count(index) != 0; }

 private:
  std::set<std::uint8_t> used_;
};

// Owns what the table only points to. A table must be destroyed before the fixture, because its
// destructor still writes to the disks.
struct ProfileTableTest : ::testing::Test {
  std::unique_ptr<dvtest::TempDisks> disks;
  std::array<TTableHolder, 8> cells;
  TBootProfileTable::TDiskFlags bmOnDisk{};
  std::uint8_t restart = 0;

  // Disks with the boot manager, every list with entries 0 to 5 used.
  void MakeDisks(int count, const std::function<void(FirstTrackBuilder&, int)>& fill) {
    std::vector<dvtest::DiskSpec> specs(count, dvtest::DiskSpec{16, 16, 63});
    disks = std::make_unique<dvtest::TempDisks>(specs);
    for (int d = 0; d < count; ++d) {
      // fill must run before WriteTo: changes made to the builder afterwards would not reach the
      // image.
      FirstTrackBuilder b = FirstTrackBuilder::Installed(disks->Info(d));
      fill(b, d);
      b.WriteTo(*disks, d);
      TResult err = 0;
      cells[d] = std::make_unique<TFakeList>(std::set<std::uint8_t>{0, 1, 2, 3, 4, 5}, err);
      bmOnDisk[d] = true;
    }
  }
  std::unique_ptr<TBootProfileTable> Open(TResult& err) {
    TBootProfileTable::TDiskTables refs{};
    // Passes the address of the holder, not of the list in it. Disks that MakeDisks did not create
    // get a null pointer.
    for (int d = 0; d < 8; ++d) refs[d] = cells[d] ? &cells[d] : nullptr;
    return std::make_unique<TBootProfileTable>(refs, &restart, &bmOnDisk, err);
  }
  std::unique_ptr<TBootProfileTable> Open() {
    TResult err = 1;
    auto t = Open(err);
    EXPECT_EQ(err, rc::Ok);
    return t;
  }
  static std::vector<std::string> Names(const TBootProfileTable& t) {
    std::vector<std::string> names;
    // Unnamed profiles are skipped, so the result shows the named ones in table order but not
    // their slot numbers.
    for (const TBootProfile& p : t.Profiles)
      if (!p.Name.empty()) names.push_back(p.Name);
    return names;
  }
};

// Profile i named Pi booting 80h with slot 0 active and entry i in it.
void SimpleProfiles(FirstTrackBuilder& b, int count) {
  // For i = 1 this gives "P1" with map {1, 0x0F, 0x0F, 0x0F}, where 0x0F stands for an empty slot.
  // Keep count at 6 or below, since MakeDisks marks only list entries 0 to 5 as used.
  for (int i = 0; i < count; ++i)
    b.ProfileName(i, "P" + std::to_string(i)).ProfileMap(i, {static_cast<std::uint8_t>(i), 0x0F, 0x0F, 0x0F}).ProfileBoot(i, 0, 0x80);
}

TEST_F(ProfileTableTest, DeleteEntryMovesProfilesAndDefault) {
  MakeDisks(1, [](FirstTrackBuilder& b, int) { SimpleProfiles(b, 3); });
  struct Case {
    std::uint8_t def, index, expDefault;
    std::vector<std::string> names;
  };
  // The default follows its profile: deleting 1 moves default 2 down to 1. Deleting the default
  // itself keeps the number, so 0 then means P1, unless it was the last profile: default 2 with 2
  // deleted falls back to 1. Deleting behind the default changes nothing.
  const Case cases[] = {
      {2, 1, 1, {"P0", "P2"}}, {0, 0, 0, {"P1", "P2"}}, {1, 2, 1, {"P0", "P1"}}, {2, 2, 1, {"P0", "P1"}},
  };
  for (const Case& c : cases) {
    // Each case starts from the three profiles on disk again, as DeleteEntry changes only the
    // table in memory.
    auto t = Open();
    EXPECT_EQ(t->UsedCount(), 3);
    t->Default = c.def;
    EXPECT_EQ(t->DeleteEntry(c.index), rc::Ok);
    EXPECT_EQ(t->Default, c.expDefault);
    EXPECT_EQ(Names(*t), c.names);
    EXPECT_TRUE(t->Modified);
    // Slot 14 is the last one, index 15 being refused below. Moving the later profiles down frees
    // it.
    EXPECT_EQ(t->Profiles[14].BootDrive, 0x80);  // cleared
    EXPECT_EQ(t->UsedCount(), 2);
  }
  auto t = Open();
  EXPECT_EQ(t->DeleteEntry(15), rc::InvalidParameter);
  EXPECT_FALSE(t->Modified);
}

TEST_F(ProfileTableTest, RemovingAListEntryDropsItsReferencesAndBrokenProfiles) {
  MakeDisks(1, [](FirstTrackBuilder& b, int) {
    // The only filled slot is also the active one, so losing entry 3 leaves nothing to boot and
    // the profile goes.
    b.ProfileName(0, "usesThree").ProfileMap(0, {3, 0x0F, 0x0F, 0x0F}).ProfileBoot(0, 0, 0x80);
    // Slot 0 loses entry 3, but the active slot 1 still holds entry 1, so this profile stays.
    b.ProfileName(1, "keeps").ProfileMap(1, {3, 1, 0x0F, 0x0F}).ProfileBoot(1, 1, 0x80);
    b.ProfileName(2, "behind").ProfileMap(2, {4, 0x0F, 0x0F, 0x0F}).ProfileBoot(2, 0, 0x80);
  });
  auto t = Open();
  EXPECT_EQ(t->RemovePartitionRefs(0x80, 3), rc::Ok);
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"keeps", "behind"}));
  // Index 0 is now "keeps", which moved down when "usesThree" was deleted.
  EXPECT_EQ(t->Profiles[0].MapOf(0x80, 0), kNoMapEntry);
  EXPECT_EQ(t->Profiles[0].MapOf(0x80, 1), 1);
  EXPECT_EQ(t->Profiles[1].MapOf(0x80, 0), 4);  // later entries keep their numbers
  EXPECT_TRUE(t->Modified);
}

TEST_F(ProfileTableTest, MovingAListEntrySwapsReferencesStepByStep) {
  MakeDisks(1, [](FirstTrackBuilder& b, int) {
    b.ProfileName(0, "a").ProfileMap(0, {2, 3, 4, 0x0F}).ProfileBoot(0, 0, 0x80);
  });
  auto t = Open();
  // Moves entry 2 to place 4 in two steps: {2, 3, 4} becomes {3, 2, 4} and then {4, 2, 3}. A swap
  // has to change both numbers in one pass, or the two references would merge.
  EXPECT_EQ(t->SwapPartitionRefs(0x80, 2, 3), rc::Ok);
  EXPECT_EQ(t->SwapPartitionRefs(0x80, 3, 4), rc::Ok);
  const auto& row = t->Profiles[0].Map[0];
  EXPECT_EQ(row, (std::array<std::uint8_t, 4>{4, 2, 3, 0x0F}));
  EXPECT_TRUE(t->Modified);
}

TEST_F(ProfileTableTest, Check) {
  MakeDisks(1, [](FirstTrackBuilder& b, int) { SimpleProfiles(b, 2); });
  auto t = Open();
  EXPECT_EQ(t->Check(), rc::Ok);

  t->Profiles[1].BootDrive = drv::None;
  EXPECT_EQ(t->Check(), rc::InvalidDrive);
  t->Profiles[1].BootDrive = drv::FloppyA;  // no floppy drive here
  EXPECT_EQ(t->Check(), rc::InvalidDrive);

  // References to unused list entries are dropped, and a profile left without its active
  // slot, or booting a disk without the boot manager, is deleted.
  t = Open();
  // Entry 9 is outside the used 0 to 5, so the active slot of P0 is emptied and P0 is deleted. P1
  // goes too, as there is no disk 81h here, and with no profile left the result is NoProfile.
  t->Profiles[0].MapOf(0x80, 0) = 9;
  t->Profiles[1].BootDrive = 0x81;
  EXPECT_EQ(t->Check(), rc::NoProfile);
  EXPECT_EQ(t->UsedCount(), 0);

  t = Open();
  // A disk has slots 0 to 3, so 4 names no slot of 80h. P0 is deleted, and the result is still Ok
  // because P1 remains.
  t->Profiles[0].Active = 4;
  EXPECT_EQ(t->Check(), rc::Ok);
  EXPECT_EQ(Names(*t), std::vector<std::string>{"P1"});
}

TEST_F(ProfileTableTest, WriteReadAndNightProfileAtDestruction) {
  MakeDisks(2, [](FirstTrackBuilder& b, int d) {
    if (d == 0) SimpleProfiles(b, 2);
    b.MenuIndexes(0, 0, 15, false);
  });
  auto t = Open();
  // Has to come before the fields are set, as clearing would wipe them again.
  t->ClearEntry(2);
  t->Profiles[2].Name = "new";
  t->Profiles[2].MapOf(0x81, 0) = 1;
  t->Profiles[2].BootDrive = 0x81;
  t->Profiles[2].MapOf(0x84, 0) = 1;  // absent disk
  ASSERT_EQ(t->WriteTable(), rc::Ok);
  // WriteTable reports through the fixture's restart flag, which started at 0.
  EXPECT_EQ(restart, 1);
  EXPECT_FALSE(t->Modified);
  // Profile 2 starts at 2 * 32 = 64, and byte 31 of it is the boot drive. Each disk records itself
  // as 80h, so disk 1 holds 0x80 where the table says 0x81.
  EXPECT_EQ(disks->ReadRaw(1, 2)[64 + 31], 0x80);
  EXPECT_EQ(disks->ReadRaw(0, 2)[496], 3);

  auto back = Open();
  EXPECT_EQ(Names(*back), (std::vector<std::string>{"P0", "P1", "new"}));
  EXPECT_EQ(back->Profiles[2].BootDrive, 0x81);
  EXPECT_EQ(back->Profiles[2].MapOf(0x84, 0), kNoMapEntry);

  // Destruction writes back the night profile, and nothing else.
  back->DefaultNight = 1;
  back->Profiles[0].Name = "unsaved";
  // The explicit reset runs the destructor before the raw reads below. The older table t lives
  // until the end of the test, so its own write-back comes after the checks.
  back.reset();
  for (int d = 0; d < 2; ++d) EXPECT_EQ(disks->ReadRaw(d, 2)[494], 1);
  EXPECT_EQ(Names(*Open()), (std::vector<std::string>{"P0", "P1", "new"}));
}

// Reads the profile file with Python's configparser and lists "section|key|value" lines.
std::string ReadWithConfigParser(const fs::path& file) {
  // strict=True makes Python fail on a repeated section or key, optionxform=str keeps the case of
  // the keys, and RawConfigParser leaves the % in a password alone.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.RawConfigParser(strict=True)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1],encoding='cp850')\n"
      "for s in c.sections():\n"
      "  print('['+s+']')\n"
      "  for k,v in c.items(s): print(k+'|'+v)\n";
  const fs::path py = file.parent_path() / "read_bmi.py";
  // The temporary stream closes at the end of this statement, so the script is complete before
  // Python starts.
  std::ofstream(py) << script;
  int code = -1;
  std::string out = dvtest::RunCommand("python3 " + dvtest::ShellQuote(py.string()) + " " + dvtest::ShellQuote(file.string()), &code);
  EXPECT_EQ(code, 0) << out;
  return out;
}

TEST_F(ProfileTableTest, ProfileFileOnOneDisk) {
  MakeDisks(1, [](FirstTrackBuilder& b, int) {
    SimpleProfiles(b, 2);
    b.ProfileName(1, "Ger\x84t").ProfileMap(1, {0x0F, 0, 0x0F, 2}).ProfileBoot(1, 3, 0x80).ProfileFlags(1, 0x02);
    b.ProfilePassword(1, "50%x").ProfileKeys(1, {0x3B00, 0x1E61, 0, 0x1C0D, 0x000A});
    b.ProfileName(2, "Diskette").ProfileBoot(2, 4, 0x01).ProfileFlags(2, 0x01);
    b.MenuIndexes(1, 5, 15, false);
  });
  const fs::path file = disks->Folder() / "Normal.bmi";
  // Saving must keep Own and [Other], which are not profile data, and drop the stale [Image 5].
  // DefaultNight goes as well, since night index 5 names no used profile.
  std::ofstream(file, std::ios::binary) << "[Global]\r\nOwn=kept\r\nDefaultNight=Image 9\r\n[Image 5]\r\nName=old\r\n[Other]\r\nx=1\r\n";
  auto t = Open();
  ASSERT_EQ(t->SaveToFile(file.string()), rc::Ok);
  // The file holds the profile password in plain text, so only its owner may have access.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Numbers are written one higher than stored: slot 3 with entry 2 becomes "Partition 4|3". The
  // zero in the key buffer is skipped, and byte 0x84 reads as a-umlaut in code page 850, printed
  // as UTF-8.
  EXPECT_EQ(ReadWithConfigParser(file),
            "[Global]\nOwn|kept\nDefault|Image 2\n"
            "[Other]\nx|1\n"
            "[Image 1]\nName|P0\nPartition 1|1\nBoot|1. Harddisk\nActive|Partition 1\nFloppyBoot|0\n"
            "[Image 2]\nName|Ger\xC3\xA4t\nPassword|50%x\nPartition 2|1\nPartition 4|3\nBoot|1. Harddisk\n"
            "Active|Partition 4\nKeyBuffer|<F1>a<Enter><#000A>\nFloppyBoot|0\nVisible|0\n"
            "[Image 3]\nName|Diskette\nBoot|Floppy B\nActive|Partition 1\n");
}

TEST_F(ProfileTableTest, ProfileFileOnTwoDisks) {
  MakeDisks(2, [](FirstTrackBuilder& b, int d) {
    b.ProfileName(0, "two").ProfileFlags(0, 0x01).MenuIndexes(0, 0, 15, false);
    // On disk 0 the profile boots 81h, and active slot 4 means that no partition of this disk is
    // the active one.
    if (d == 0) b.ProfileMap(0, {0x0F, 4, 0x0F, 0x0F}).ProfileBoot(0, 4, 0x81);
    // Disk 1 sees itself as 80h and supplies the active slot 1. Together they give "2. Harddisk"
    // and "Partition 2".
    if (d == 1) b.ProfileMap(0, {0x0F, 0, 0x0F, 0x0F}).ProfileBoot(0, 1, 0x80);
  });
  auto t = Open();
  const fs::path file = disks->Folder() / "two.bmi";
  ASSERT_EQ(t->SaveToFile(file.string()), rc::Ok);
  EXPECT_EQ(ReadWithConfigParser(file),
            "[Global]\nDefault|Image 1\nDefaultNight|Image 1\n"
            "[Image 1]\nName|two\nPartition 2 (1. Harddisk)|5\nPartition 2 (2. Harddisk)|1\n"
            "Boot|2. Harddisk\nActive|Partition 2\n");
}

TEST_F(ProfileTableTest, ProfileFileFailures) {
  MakeDisks(1, [](FirstTrackBuilder& b, int) { SimpleProfiles(b, 1); });
  auto t = Open();
  EXPECT_EQ(t->SaveToFile((disks->Folder() / "no" / "x.bmi").string()), rc::WriteError);
  const fs::path file = disks->Folder() / "x.bmi";
  std::ofstream(file) << "[Global]\n";
  // Written as it stands, this name would end its line and open a second [Global] section. The
  // save is refused and the file keeps its old bytes.
  t->Profiles[0].Name = "evil\r\n[Global]";
  EXPECT_EQ(t->SaveToFile(file.string()), rc::InvalidParameter);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "[Global]\n");
}

}  // namespace
