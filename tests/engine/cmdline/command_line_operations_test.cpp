// The operations of the command line over disk images, checked with sfdisk, fsck.fat and mtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/common/system_services.h"
#include "engine/disk/disk.h"
#include "engine/fs/fat_test_tools.h"
#include "engine/tables/bootstrap.h"
#include "support/disk_layouts.h"
#include "support/first_track_builder.h"
#include "support/memory_disks.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "command_line_recorder.h"

namespace {

using Lines = std::vector<std::string>;

struct RunResult {
  Lines Output;        // written while not hidden
  Lines HiddenOutput;  // written while hidden
  int Exit = -1;
  bool RunGui = true;
  TResult Code = 0;
};

// One run of the command line as the program block does it: construction, then Execute when
// the construction succeeded, then destruction.
RunResult RunCommandLine(std::vector<std::string> params) {
  ExitCode = 0;
  RebootMode = 0;
  RunResult r;
  {
    dvtest::RecordingCommandLine cl(std::move(params));
    r.Code = cl.Create();
    if (r.Code == rc::Ok) cl.Execute();
    r.Output = cl.Lines;
    r.HiddenOutput = cl.HiddenLines;
    r.RunGui = cl.RunGui;
  }
  r.Exit = ExitCode;
  return r;
}

constexpr std::uint32_t kCyl = 255 * 63;
constexpr std::uint32_t kDiskSectors = 16 * kCyl;

class Operations : public ::testing::Test {
 protected:
  explicit Operations(int disks = 1) : disks_(std::vector<dvtest::DiskSpec>(disks, dvtest::DiskSpec{})) {
    SetDrivePresenceTest(&IsDrivePresent);
  }
  std::filesystem::path Image(int disk = 0) const { return disks_.ImagePath(disk); }
  // Two primaries: 06h on cylinder 0 (after track 0), 0Bh on cylinders 1 and 2.
  void TwoPartitions(int disk = 0) {
    dvtest::PartitionImageBuilder b;
    b.Primary(0, 0x06, 63, kCyl - 1).Primary(1, 0x0B, kCyl, 3 * kCyl - 1);
    b.WriteTo(Image(disk));
  }
  std::string Bytes(int disk = 0) const {
    const auto raw = disks_.ReadRaw(disk, 0, 64);
    return std::string(raw.begin(), raw.end());
  }
  std::vector<dvtest::ToolPartition> Dump(int disk = 0) const { return dvtest::SfdiskPartitions(Image(disk)); }
  bool Verified(int disk = 0) const {
    return dvtest::SfdiskVerify(Image(disk)).find("No errors detected") != std::string::npos;
  }
  dvtest::TempDisks disks_;
};

const std::string kInvalid = "Fehler: Ungültiger Aufruf!";

// Each row against sfdisk, in its order: "<A>" where the bootable flag is set, and the first and
// last sector's cylinders.
TEST_F(Operations, ListsTheTableWithTheUsedCountAsExitCode) {
  dvtest::PartitionImageBuilder b;
  b.Primary(0, 0x06, 63, kCyl - 1).Primary(1, 0x0B, kCyl, 3 * kCyl - 1, true);
  b.WriteTo(Image());
  const RunResult r = RunCommandLine({"/P"});
  ASSERT_EQ(r.Output.size(), 4u) << ::testing::PrintToString(r.Output);
  EXPECT_EQ(r.Output[0].back(), ':');
  const auto parts = Dump();
  ASSERT_EQ(parts.size(), 2u);
  const std::regex columns(R"((<A>)? +(\d+) - +(\d+)  )");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& row = r.Output[2 + i];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(row, m, columns)) << row;
    EXPECT_EQ(m[1].matched, parts[i].Bootable) << row;
    EXPECT_EQ(std::stoull(m[2].str()), parts[i].Start / kCyl) << row;
    EXPECT_EQ(std::stoull(m[3].str()), (parts[i].Start + parts[i].Size - 1) / kCyl) << row;
  }
  EXPECT_EQ(r.Exit, 2);
  EXPECT_FALSE(r.RunGui);
}

TEST_F(Operations, ALoopingChainStillListsTheMBRTable) {
  dvtest::PartitionImageBuilder b;
  b.Primary(0, 0x06, 63, kCyl - 1).Primary(1, 0x05, kCyl, 5 * kCyl - 1);
  dvtest::EbrSpec ebr;
  ebr.Sector = kCyl;
  ebr.Drive = dvtest::LogicalDrive{kCyl + 63, 2 * kCyl - 1, 0x06};
  ebr.NextEbr = kCyl;  // links back to itself
  ebr.NextLast = 2 * kCyl - 1;
  b.Ebr(kCyl, ebr);
  b.WriteTo(Image());
  const RunResult r = RunCommandLine({"/P"});
  EXPECT_EQ(r.Output.size(), 4u);
  EXPECT_EQ(r.Exit, 2);
}

TEST_F(Operations, ActivatesByWholePartitionNumber) {
  TwoPartitions();
  RunResult r = RunCommandLine({"/P:2"});
  EXPECT_EQ(r.Output, Lines{"Die 2. Partition wurde aktiviert."});
  EXPECT_EQ(r.Exit, 2);
  auto parts = Dump();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_FALSE(parts[0].Bootable);
  EXPECT_TRUE(parts[1].Bootable);
  EXPECT_TRUE(Verified());

  r = RunCommandLine({"/P:0"});
  EXPECT_EQ(r.Output, Lines{"Die 1. Partition wurde aktiviert."});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_TRUE(Dump()[0].Bootable);

  const std::string before = Bytes();
  struct Case {
    const char* param;
    std::string line;
  };
  for (const Case& c : {Case{"/P:257", kInvalid}, Case{"/P:5", kInvalid}, Case{"/P:+2", kInvalid},
                        Case{"/P:3", "Fehler: Partition existiert nicht!"}}) {
    r = RunCommandLine({c.param});
    EXPECT_EQ(r.Output, Lines{c.line}) << c.param;
    EXPECT_EQ(r.Exit, 0) << c.param;
    EXPECT_EQ(Bytes(), before) << c.param;
  }
}

TEST_F(Operations, RetypesWithTheFirstMatchingRowAsTyped) {
  TwoPartitions();
  RunResult r = RunCommandLine({"/P:1=E4"});
  EXPECT_EQ(r.Output, Lines{"Der Typ der 1. Partition wurde geändert. (E4: SpeedStor FAT 16 ext)"});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_EQ(Dump()[0].Type, 0xE4);
  r = RunCommandLine({"/P:2=e4"});
  EXPECT_EQ(r.Output, Lines{"Der Typ der 2. Partition wurde geändert. (e4)"});
  EXPECT_EQ(r.Exit, 2);
  EXPECT_EQ(Dump()[1].Type, 0xE4);
  EXPECT_TRUE(Verified());

  const std::string before = Bytes();
  for (const char* bad : {"/P:1=G6", "/P:1=00", "/P:1=6", "/P:1=006", "/P:3=06", "/P:16=06", "/P:x=06"}) {
    r = RunCommandLine({bad});
    EXPECT_EQ(r.Output, Lines{kInvalid}) << bad;
    EXPECT_EQ(Bytes(), before) << bad;
  }
}

TEST_F(Operations, AddsUpToTheCylinderEndOfTheSize) {
  RunResult r = RunCommandLine({"/P:DATA-100"});
  ASSERT_FALSE(r.Output.empty());
  EXPECT_EQ(r.Output[0], "Neue Partition mit 100 MB hinzugefügt.");
  auto parts = Dump();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].Start, 63u);
  EXPECT_EQ(parts[0].Start + parts[0].Size, 13u * kCyl);  // the sector 100 MB on lies in cylinder 12
  EXPECT_TRUE(parts[0].Bootable);
  EXPECT_TRUE(Verified());
}

// The partition as fsck.fat and mtools see it: cut out with dd.
std::string CheckVolume(const std::filesystem::path& image, std::uint64_t start, std::uint64_t size,
                        const std::filesystem::path& cut) {
  int code = 0;
  dvtest::RunCommand("dd if=" + dvtest::ShellQuote(image.string()) + " of=" + dvtest::ShellQuote(cut.string()) +
                         " bs=512 skip=" + std::to_string(start) + " count=" + std::to_string(size) + " status=none",
                     &code);
  if (code != 0) return "dd failed";
  const std::string out = dvtest::RunCommand("fsck.fat -n " + dvtest::ShellQuote(cut.string()), &code);
  return code == 0 ? std::string() : out;
}

TEST_F(Operations, AddedPartitionsAreFormattedAndCarryTheTypeOfTheirFileSystem) {
  RunResult r = RunCommandLine({"/P:DATA-100"});
  EXPECT_EQ(r.Output, Lines{"Neue Partition mit 100 MB hinzugefügt."});
  EXPECT_EQ(r.Exit, 1);
  r = RunCommandLine({"/P:KLEIN-20"});
  EXPECT_EQ(r.Output, Lines{"Neue Partition mit 20 MB hinzugefügt."});
  EXPECT_EQ(r.Exit, 2);
  const auto parts = Dump();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].Type, 0x06);
  EXPECT_EQ(parts[1].Type, 0x04);  // FAT16 below 32 MiB, written after the format
  EXPECT_TRUE(Verified());
  for (const auto& p : parts) EXPECT_EQ(CheckVolume(Image(), p.Start, p.Size, disks_.Folder() / "cut.img"), "");
  const std::string label = dvtest::RunCommand("mlabel -s -i " + dvtest::ShellQuote(Image().string()) + "@@" +
                                               std::to_string(parts[0].Start * 512) + " ::");
  EXPECT_NE(label.find("DATA"), std::string::npos) << label;
}

TEST_F(Operations, CopiesAPartitionWithItsFiles) {
  ASSERT_EQ(RunCommandLine({"/P:QUELLE-20"}).Exit, 1);
  ASSERT_EQ(RunCommandLine({"/P:ZIEL-40"}).Exit, 2);
  auto parts = Dump();
  ASSERT_EQ(parts.size(), 2u);
  const std::string source = Image().string() + "@@" + std::to_string(parts[0].Start * 512);
  const std::string target = Image().string() + "@@" + std::to_string(parts[1].Start * 512);
  const auto file = disks_.Folder() / "gruss.txt";
  std::ofstream(file) << "Hallo aus der Quelle\n";
  int code = 0;
  dvtest::RunCommand("mcopy -i " + dvtest::ShellQuote(source) + " " + dvtest::ShellQuote(file.string()) + " ::GRUSS.TXT",
                     &code);
  ASSERT_EQ(code, 0);

  for (const char* bad : {"/P:2:3", "/P:3:1"}) EXPECT_EQ(RunCommandLine({bad}).Output, Lines{"Fehler: Partition existiert nicht!"});
  EXPECT_EQ(RunCommandLine({"/P:2:x"}).Output, Lines{kInvalid});

  const RunResult r = RunCommandLine({"/P:2:1"});
  ASSERT_FALSE(r.Output.empty());
  EXPECT_EQ(r.Output, Lines{"Die Partition wird aus einer anderen Partition geladen"});
  EXPECT_EQ(r.Exit, 1);
  parts = Dump();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(Verified());
  EXPECT_EQ(CheckVolume(Image(), parts[1].Start, parts[1].Size, disks_.Folder() / "cut.img"), "");
  EXPECT_EQ(dvtest::RunCommand("mtype -i " + dvtest::ShellQuote(target) + " ::GRUSS.TXT", &code),
            "Hallo aus der Quelle\n");
}

// Also another system's extended partition (85h): a copy onto it would take its logical drives.
TEST_F(Operations, ExtendedPartitionsAreNeitherSourceNorTargetOfACopy) {
  for (const std::uint8_t type : {0x05, 0x0F, 0x85}) {
    dvtest::PartitionImageBuilder b;
    b.Primary(0, 0x06, 63, kCyl - 1).Chain(kCyl, {{kCyl + 63, 3 * kCyl - 1, 0x06}});
    b.Primary(1, type, kCyl, 3 * kCyl - 1);
    b.WriteTo(Image());
    const std::string before = Bytes();
    const auto layout = Dump();
    ASSERT_EQ(layout.size(), 3u) << "sfdisk reads the logical drive";
    const auto chain = disks_.ReadRaw(0, kCyl, 64);
    for (const char* param : {"/P:1:2", "/P:2:1"}) {
      const RunResult r = RunCommandLine({param});
      EXPECT_EQ(r.Output, Lines{kInvalid}) << param << " " << int(type);
      EXPECT_EQ(Bytes(), before) << param;
      EXPECT_TRUE(disks_.ReadRaw(0, kCyl, 64) == chain) << param << " " << int(type);
      EXPECT_EQ(Dump(), layout) << param;
    }
  }
}

// A copy onto an entry that overlaps another partition is refused before anything is written, on
// both disk paths, given as a parameter or in a script: onto an entry that begins inside the
// extended partition (over its logical drive), and onto a primary that begins inside another one.
// The files read back unchanged.
TEST(OverlappingEntries, ACopyOntoThemIsRefusedBeforeAnythingIsWritten) {
  constexpr std::uint32_t cyl = 16 * 63;
  const std::string refused = "Fehler: Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem "
                              "weiterhin besteht! (223)";
  struct Case {
    const char* Param;
    std::uint32_t Extended;  // 0: none
    std::uint32_t Overlapping;  // first sector of the entry that overlaps (slot 2, 06h, to the disk's end)
    std::uint32_t Victim;       // the volume whose file must survive
    std::uint32_t VictimCount;
    int Used;
  };
  const Case cases[] = {
      {"/P:3:1", 10 * cyl, 12 * cyl, 10 * cyl + 63, 5000, 3},
      {"/P:2:3", 0, 5 * cyl, 63, 10 * cyl - 63, 3},
  };
  for (int platform : {2, 1}) {
    dvtest::UsePlatform(platform);
    for (const Case& c : cases) {
      const std::string what = std::to_string(platform) + ": " + c.Param;
      dvtest::TempDisks disks({dvtest::DiskSpec{40, 16, 63}});
      SetDrivePresenceTest(&IsDrivePresent);
      const std::filesystem::path image = disks.ImagePath(0);
      dvtest::PartitionImageBuilder b({16, 63});
      b.Primary(0, 0x06, 63, 10 * cyl - 1);
      if (c.Extended != 0) {
        b.Primary(1, 0x05, c.Extended, 20 * cyl - 1).Chain(c.Extended, {{c.Victim, c.Victim + c.VictimCount - 1, 0x06}});
        b.Primary(2, 0x06, c.Overlapping, 40 * cyl - 1);
      } else {
        b.Primary(1, 0x06, c.Overlapping, 15 * cyl - 1).Primary(2, 0x06, 20 * cyl, 40 * cyl - 1);
        fattest::MkfsFat(image, 20 * cyl, 20 * cyl, "-F 16 -s 1 -g 16/63 -h " + std::to_string(20 * cyl));
      }
      b.WriteTo(image);
      fattest::MkfsFat(image, 63, 10 * cyl - 63, "-F 16 -s 1 -g 16/63 -h 63");
      if (c.Victim != 63)
        fattest::MkfsFat(image, c.Victim, c.VictimCount, "-F 12 -g 16/63 -h " + std::to_string(c.Victim));
      const std::filesystem::path data = disks.Folder() / "daten.bin";
      dvtest::RunCommand("head -c 2300000 /dev/urandom > " + dvtest::ShellQuote(data.string()));
      ASSERT_EQ(fattest::Mtools("mcopy", image, c.Victim, dvtest::ShellQuote(data.string()) + " ::/DATEN.BIN"), "") << what;
      const std::filesystem::path saved = disks.Folder() / "before.img";
      dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));

      EXPECT_EQ(RunCommandLine({"/P"}).Exit, c.Used) << what;
      const std::filesystem::path script = disks.Folder() / "kopie.scr";
      std::ofstream(script) << c.Param << "\n";
      for (const std::string& param : {std::string(c.Param), "/FILE:" + script.string()}) {
        const RunResult r = RunCommandLine({param});
        EXPECT_EQ(r.Output, (Lines{"Die Partition wird aus einer anderen Partition geladen", refused})) << what << " " << param;
        EXPECT_EQ(r.Exit, 0) << what << " " << param << ": an error leaves the exit code 0";
      }
      int code = -1;
      const std::string diff =
          dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
      EXPECT_EQ(code, 0) << what << ": " << diff;
      const std::filesystem::path back = disks.Folder() / "back.bin";
      fattest::Mtools("mcopy", image, c.Victim, "::/DATEN.BIN " + dvtest::ShellQuote(back.string()));
      dvtest::RunCommand("cmp " + dvtest::ShellQuote(data.string()) + " " + dvtest::ShellQuote(back.string()), &code);
      EXPECT_EQ(code, 0) << what << ": the file reads back";
      // Repairs that write nothing into a partition still work.
      EXPECT_EQ(RunCommandLine({"/P:3=83"}).Output, Lines{"Der Typ der 3. Partition wurde geändert. (83: Linux nativ)"}) << what;
      EXPECT_EQ(dvtest::SfdiskPartitions(image).at(2).Type, 0x83) << what;
    }
  }
  dvtest::UsePlatform(2);
}

// A copy and an add end with the table's write: a table that its writer refuses (an entry of 0
// sectors, whose last sector lies before its first) stops them before their first write, on both
// disk paths, with the writer's code, and the image stays as it was.
TEST(UnwritableTable, ACopyOrAnAddIsRefusedBeforeItsFirstWrite) {
  constexpr std::uint32_t cyl = 16 * 63;
  for (int platform : {2, 1}) {
    dvtest::UsePlatform(platform);
    const std::string what = "platform " + std::to_string(platform);
    dvtest::TempDisks disks({dvtest::DiskSpec{60, 16, 63}});
    SetDrivePresenceTest(&IsDrivePresent);
    const std::filesystem::path image = disks.ImagePath(0);
    dvtest::PartitionImageBuilder({16, 63})
        .Primary(0, 0x06, 63, 10 * cyl - 1)
        .Primary(1, 0x06, 10 * cyl, 10 * cyl - 1)
        .Primary(2, 0x06, 30 * cyl, 40 * cyl - 1)
        .WriteTo(image);
    fattest::MkfsFat(image, 63, 10 * cyl - 63, "-F 16 -s 1 -n QUELLE -g 16/63 -h 63");
    fattest::MkfsFat(image, 30 * cyl, 10 * cyl, "-F 16 -s 1 -n ZIEL -g 16/63 -h " + std::to_string(30 * cyl));
    const std::filesystem::path saved = disks.Folder() / "before.img";
    dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));

    const RunResult r = RunCommandLine({"/P:3:1"});
    EXPECT_EQ(r.Output, (Lines{"Die Partition wird aus einer anderen Partition geladen",
                               "Fehler: Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem "
                               "weiterhin besteht! (201)"}))
        << what << ": the table's writer refuses the entry of 0 sectors before the copy begins";
    EXPECT_EQ(r.Exit, 0) << what;
    int code = -1;
    const std::string diff =
        dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
    EXPECT_EQ(code, 0) << what << ": nothing is written, yet cmp finds " << diff;

    // An entry read at sector 0 is another entry's oddity: the writer keeps it as it was read, and
    // an add elsewhere, which writes nothing there, runs.
    dvtest::PartitionImageBuilder({16, 63}).Primary(1, 0x42, 0, 0).Primary(2, 0x00, 0, 0).WriteTo(image);
    const auto slotBefore = disks.ReadRaw(0, 0);
    const RunResult added = RunCommandLine({"/P:NEU-5"});
    ASSERT_FALSE(added.Output.empty()) << what;
    EXPECT_EQ(added.Output.front(), "Neue Partition mit 5 MB hinzugefügt.") << what;
    const auto slotAfter = disks.ReadRaw(0, 0);
    EXPECT_TRUE(std::equal(slotBefore.begin() + 446 + 16, slotBefore.begin() + 446 + 32, slotAfter.begin() + 446 + 16))
        << what << ": the entry at sector 0 stays as it was read";
    const dvtest::ToolPartition added1 = dvtest::SfdiskPartitions(image).front();
    EXPECT_EQ(added1.Number, 1) << what << ": the new partition takes the free first slot";
    fattest::ExpectFsckClean(image, added1.Start, added1.Size);
  }
  dvtest::UsePlatform(2);
}

// A partition added over a logical drive that reaches out of its extended partition is refused
// before anything is written: neither the MBR nor the drive's volume changes.
TEST(OverlappingEntries, AnAddedPartitionOverALogicalDriveIsNotFormatted) {
  constexpr std::uint32_t cyl = 16 * 63;
  const std::uint32_t stray = 14 * cyl, strayCount = 4000;
  dvtest::TempDisks disks({dvtest::DiskSpec{40, 16, 63}});
  SetDrivePresenceTest(&IsDrivePresent);
  const std::filesystem::path image = disks.ImagePath(0);
  dvtest::PartitionImageBuilder b({16, 63});
  b.Primary(0, 0x06, 63, 10 * cyl - 1).Primary(1, 0x05, 10 * cyl, 12 * cyl - 1);
  b.Ebr(10 * cyl, {10 * cyl, dvtest::LogicalDrive{stray, stray + strayCount - 1, 0x06}, std::nullopt, 0});
  b.WriteTo(image);
  fattest::MkfsFat(image, stray, strayCount, "-F 12 -g 16/63 -n STREUNER -h " + std::to_string(stray));
  const std::filesystem::path saved = disks.Folder() / "before.img";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));

  const RunResult r = RunCommandLine({"/P:NEU-5"});
  // Refused before the entry reaches the disk: the area is cleared first, and it may not be.
  EXPECT_EQ(r.Output, (Lines{"Fehler: Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem "
                             "weiterhin besteht! (223)"}));
  EXPECT_EQ(r.Exit, 0);
  int code = -1;
  const std::string diff = dvtest::RunCommand(
      "cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
  EXPECT_EQ(code, 0) << "the image changed: " << diff;
  EXPECT_NE(fattest::Blkid(image, stray).find("STREUNER"), std::string::npos);
}

const std::string kOverlapRefused = "Fehler: Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem "
                                    "weiterhin besteht! (223)";

// A sparse copy of the image beside it, for Changes.
std::filesystem::path SavedCopy(const std::filesystem::path& image) {
  const std::filesystem::path saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));
  return saved;
}

// cmp's verdict on the image against its saved copy: empty when they are equal.
std::string Changes(const std::filesystem::path& image) {
  int code = -1;
  const std::string diff = dvtest::RunCommand(
      "cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(image.string() + ".before"), &code);
  return code == 0 ? "" : "the image changed: " + diff;
}

// A copy of a partition onto itself, on the first disk (its partition under a drive letter, also
// from a script) and on a second one, is refused before anything is written: the volume keeps its
// file and passes fsck.fat.
TEST(OverlappingEntries, ACopyOntoItselfIsRefusedBeforeAnythingIsWritten) {
  constexpr std::uint32_t first = 63, count = 4 * kCyl - 63;
  for (int platform : {2, 1}) {
    dvtest::UsePlatform(platform);
    dvtest::TempDisks disks({dvtest::DiskSpec{40}, dvtest::DiskSpec{40}}, {dvtest::LetterSpec{'C', 0, first, count}});
    SetDrivePresenceTest(&IsDrivePresent);
    const std::filesystem::path data = disks.Folder() / "daten.txt";
    std::ofstream(data) << "Hallo\n";
    for (int disk : {0, 1}) {
      dvtest::PartitionImageBuilder().Primary(0, 0x06, first, first + count - 1).WriteTo(disks.ImagePath(disk));
      fattest::MkfsFat(disks.ImagePath(disk), first, count, "-F 16 -h 63");
      ASSERT_EQ(fattest::Mtools("mcopy", disks.ImagePath(disk), first, dvtest::ShellQuote(data.string()) + " ::/DATEN.TXT"), "");
      SavedCopy(disks.ImagePath(disk));
    }
    const std::filesystem::path script = disks.Folder() / "kopie.scr";
    std::ofstream(script) << "/P:1:1\n";
    for (const auto& [param, disk] :
         {std::pair{std::string("/P:1:1"), 0}, std::pair{"/FILE:" + script.string(), 0}, std::pair{std::string("/P,2:1:1"), 1}}) {
      const std::string what = std::to_string(platform) + ": " + param;
      const RunResult r = RunCommandLine({param});
      EXPECT_EQ(r.Output, (Lines{"Die Partition wird aus einer anderen Partition geladen", kOverlapRefused})) << what;
      EXPECT_EQ(r.Exit, 0) << what;
      for (int d : {0, 1}) EXPECT_EQ(Changes(disks.ImagePath(d)), "") << what << ", disk " << d + 1;
      EXPECT_EQ(fattest::Mtools("mtype", disks.ImagePath(disk), first, "::/DATEN.TXT"), "Hallo\n") << what;
      fattest::ExpectFsckClean(disks.ImagePath(disk), first, count);
    }
  }
  dvtest::UsePlatform(2);
}

// A logical drive behind a link that is neither at a cylinder start nor inside its extended
// partition is still the disk's, as the kernel and sfdisk find it: an add over it is refused
// before anything is written, on both disk paths. So is one whose EBR lost its signature: the
// kernel stops there, but sfdisk still lists the drive.
TEST(OverlappingEntries, AnAddOverADriveBehindAStrayLinkIsRefused) {
  for (int platform : {2, 1}) {
    dvtest::UsePlatform(platform);
    for (const bool broken : {false, true}) {
      const std::string what = std::to_string(platform) + (broken ? ", EBR without signature" : "");
      dvtest::TempDisks disks({dvtest::DiskSpec{60, 16, 63}});
      SetDrivePresenceTest(&IsDrivePresent);
      const std::filesystem::path image = disks.ImagePath(0);
      dvtest::WriteDriveBehindAStrayLink(image);
      fattest::MkfsFat(image, dvtest::kStrayDrive, dvtest::kStrayDriveCount,
                       "-F 12 -g 16/63 -n STREUNER -h " + std::to_string(dvtest::kStrayDrive));
      const std::filesystem::path data = disks.Folder() / "daten.txt";
      std::ofstream(data) << "Streuner\n";
      ASSERT_EQ(fattest::Mtools("mcopy", image, dvtest::kStrayDrive, dvtest::ShellQuote(data.string()) + " ::/DATEN.TXT"), "");
      const auto parts = dvtest::SfdiskPartitions(image);
      ASSERT_TRUE(std::count(parts.begin(), parts.end(),
                             dvtest::ToolPartition{6, dvtest::kStrayDrive, dvtest::kStrayDriveCount, 0x06, false}) == 1)
          << what << ": sfdisk lists the drive behind the link";
      if (broken) {
        auto ebr = disks.ReadRaw(0, dvtest::kStrayEbr);
        ebr[510] = ebr[511] = 0;
        disks.WriteRaw(0, dvtest::kStrayEbr, ebr);
      }
      SavedCopy(image);

      const RunResult r = RunCommandLine({"/P:NEW-5"});
      EXPECT_EQ(r.Output, Lines{kOverlapRefused}) << what;
      EXPECT_EQ(r.Exit, 0) << what;
      EXPECT_EQ(Changes(image), "") << what;
      EXPECT_EQ(fattest::Mtools("mtype", image, dvtest::kStrayDrive, "::/DATEN.TXT"), "Streuner\n") << what;
    }
  }
  dvtest::UsePlatform(2);
}

// An MBR entry of 0 sectors owns no sector, not the one before its start: a copy onto the
// partition that ends there and an add that begins at its start are not refused for an overlap.
// The table's writer still refuses such an entry (201), before anything is written.
TEST(OverlappingEntries, AnEntryOfNoSectorsOwnsNone) {
  constexpr std::uint32_t cyl = 16 * 63;
  for (int platform : {2, 1}) {
    dvtest::UsePlatform(platform);
    for (const char* param : {"/P:1:3", "/P:NEW-5"}) {
      const std::string what = std::to_string(platform) + ": " + param;
      dvtest::TempDisks disks({dvtest::DiskSpec{60, 16, 63}});
      SetDrivePresenceTest(&IsDrivePresent);
      const std::filesystem::path image = disks.ImagePath(0);
      dvtest::PartitionImageBuilder b({16, 63});
      b.Primary(0, 0x06, 63, 10 * cyl - 1).Primary(2, 0x06, 30 * cyl, 40 * cyl - 1);
      b.Record(0).SetEntry(1, dvtest::MakeEntry({16, 63}, 0, 0x06, 10 * cyl, 0, 10 * cyl, 10 * cyl));
      b.WriteTo(image);
      fattest::MkfsFat(image, 63, 10 * cyl - 63, "-F 16 -s 1 -g 16/63 -h 63");
      fattest::MkfsFat(image, 30 * cyl, 10 * cyl, "-F 16 -s 1 -g 16/63 -h " + std::to_string(30 * cyl));
      SavedCopy(image);
      const RunResult r = RunCommandLine({param});
      ASSERT_FALSE(r.Output.empty()) << what;
      EXPECT_EQ(r.Output.back().find("(223)"), std::string::npos) << what << ": " << r.Output.back();
      EXPECT_NE(r.Output.back().find("(201)"), std::string::npos) << what << ": expected the table's writer to refuse, "
                                                                  << r.Output.back();
      EXPECT_EQ(Changes(image), "") << what << ": expected nothing written";
    }
  }
  dvtest::UsePlatform(2);
}

// Chains other tools wrote own their drives wherever those lie: a drive behind an EBR with a stray
// byte, a second data entry, the link in slot 3 (OS/2) or in slot 1 (DR-DOS), placed outside its
// small extended partition where the kernel and sfdisk still list it, is never written over by an
// add; the add is refused before anything is written, on both disk paths.
TEST(OverlappingEntries, DrivesOfChainsOtherToolsWriteAreNeverAddedOver) {
  constexpr std::uint32_t cyl = 16 * 63, ext = 10 * cyl, drive = 14 * cyl + 63, count = 4096;
  const dvtest::ImageGeometry g{16, 63};
  const auto entry = [&](std::uint8_t type, std::uint32_t base, std::uint32_t first, std::uint32_t n) {
    return dvtest::MakeEntry(g, 0, type, first - base, n, first, first + n - 1);
  };
  const std::array<std::uint8_t, 16> stray{0, 1};
  struct Layout {
    const char* what;
    std::function<void(dvtest::PartitionImageBuilder&)> ebrs;
  };
  const std::vector<Layout> layouts = {
      {"stray byte in slot 3", [&](auto& b) { b.Record(ext).SetEntry(0, entry(0x06, ext, drive, count)).SetEntry(2, stray); }},
      {"data entry in slot 2",
       [&](auto& b) { b.Record(ext).SetEntry(0, entry(0x06, ext, drive, count)).SetEntry(1, entry(0x06, ext, ext + 63, 500)); }},
      {"link in slot 3",
       [&](auto& b) {
         b.Record(ext).SetEntry(0, entry(0x06, ext, ext + 63, 500)).SetEntry(2, entry(0x05, ext, drive - 63, count + 63));
         b.Record(drive - 63).SetEntry(0, entry(0x06, drive - 63, drive, count));
       }},
      {"link in slot 1, drive in slot 2",
       [&](auto& b) {
         b.Record(ext).SetEntry(0, entry(0x05, ext, drive - 63, count + 63));
         b.Record(drive - 63).SetEntry(1, entry(0x06, drive - 63, drive, count));
       }},
  };
  for (int platform : {2, 1}) {
    dvtest::UsePlatform(platform);
    for (const Layout& l : layouts) {
      const std::string what = std::to_string(platform) + ": " + l.what;
      dvtest::TempDisks disks({dvtest::DiskSpec{40, 16, 63}});
      SetDrivePresenceTest(&IsDrivePresent);
      const std::filesystem::path image = disks.ImagePath(0);
      dvtest::PartitionImageBuilder b(g);
      b.Primary(0, 0x06, 63, ext - 1).Primary(1, 0x05, ext, 12 * cyl - 1);
      l.ebrs(b);
      b.WriteTo(image);
      fattest::MkfsFat(image, drive, count, "-F 12 -g 16/63 -n FREMD -h " + std::to_string(drive));
      const auto parts = dvtest::SfdiskPartitions(image);
      ASSERT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const dvtest::ToolPartition& p) { return p.Start == drive; }))
          << what << ": sfdisk lists the drive";
      SavedCopy(image);
      const RunResult r = RunCommandLine({"/P:NEU-5"});
      EXPECT_EQ(r.Output, Lines{kOverlapRefused}) << what;
      EXPECT_EQ(Changes(image), "") << what;
      fattest::ExpectFsckClean(image, drive, count);
    }
  }
  dvtest::UsePlatform(2);
}

// Another entry's oddity that the add's own writes never touch does not stop it: an entry at
// cylinder 0, head 0, two other entries overlapping each other, a chain whose last link leads to
// an all-zero sector (the kernel and sfdisk stop there). The add runs and leaves a clean volume;
// what stood before stays as it was.
TEST(OverlappingEntries, AnAddBesideAnotherEntrysOddityRuns) {
  struct Case {
    const char* layout;
    const char* param;
    int exit;
    bool formatted;  // 5 cylinders take neither FAT16 nor FAT32: the entry stays unformatted
  };
  const std::vector<Case> cases = {
      {"entry-at-cylinder-zero-head-zero", "/P:NEU-4", 3, true},
      {"two-overlapping-entries-and-a-clean-one", "/P:NEU-2", 4, false},
      {"chain-ending-at-a-zero-sector", "/P:NEU-4", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const auto& all = dvtest::DiskLayouts();
    const auto layout = std::find_if(all.begin(), all.end(), [&](const dvtest::DiskLayout& l) {
      return std::string(l.Name).find(c.layout) != std::string::npos;
    });
    ASSERT_NE(layout, all.end()) << c.layout;
    dvtest::TempDisks disks({dvtest::DiskSpec{layout->Cylinders, layout->Heads, layout->SectorsPerTrack}});
    SetDrivePresenceTest(&IsDrivePresent);
    const std::filesystem::path image = disks.ImagePath(0);
    layout->Build(image);
    const auto before = dvtest::SfdiskPartitions(image);
    const RunResult r = RunCommandLine({c.param});
    ASSERT_FALSE(r.Output.empty()) << c.layout;
    EXPECT_NE(r.Output.front().find("hinzugefügt"), std::string::npos) << c.layout << ": " << r.Output.front();
    EXPECT_EQ(r.Output.size(), 1u) << c.layout << ": " << r.Output.back();
    EXPECT_EQ(r.Exit, c.exit) << c.layout;
    const auto after = dvtest::SfdiskPartitions(image);
    for (const dvtest::ToolPartition& p : before)
      EXPECT_TRUE(std::count(after.begin(), after.end(), p) == 1) << c.layout << ": partition " << p.Number << " changed";
    const auto added = std::find_if(after.begin(), after.end(), [&](const dvtest::ToolPartition& p) { return p.Number == c.exit; });
    ASSERT_NE(added, after.end()) << c.layout;
    if (c.formatted) fattest::ExpectFsckClean(image, added->Start, added->Size);
  }
}

// A copy's fit to its cylinder's end stops before the first sector anyone else owns: an EBR and
// its drive in the rest of the destination's cylinder stay, and no reader finds an overlap.
TEST(OverlappingEntries, ACopysFitStopsBeforeAChainInTheRestOfItsCylinder) {
  for (int platform : {2, 1}) {
    dvtest::UsePlatform(platform);
    const std::string what = "platform " + std::to_string(platform);
    dvtest::TempDisks disks({dvtest::DiskSpec{40, 16, 63}});
    SetDrivePresenceTest(&IsDrivePresent);
    const std::filesystem::path image = disks.ImagePath(0);
    dvtest::WriteChainInTheRestOfAPrimarysCylinder(image);
    const auto before = dvtest::SfdiskPartitions(image);
    const auto rest = disks.ReadRaw(0, dvtest::kMidCylinderThirdLast + 1, 30 * 16 * 63 - dvtest::kMidCylinderThirdLast - 1);
    const RunResult r = RunCommandLine({"/P:3:1"});
    EXPECT_EQ(r.Exit, 1) << what << ": " << (r.Output.empty() ? "" : r.Output.back());
    EXPECT_EQ(dvtest::SfdiskVerify(image).find("overlaps"), std::string::npos) << what << ": " << dvtest::SfdiskVerify(image);
    EXPECT_TRUE(disks.ReadRaw(0, dvtest::kMidCylinderThirdLast + 1, 30 * 16 * 63 - dvtest::kMidCylinderThirdLast - 1) == rest)
        << what << ": the EBR and the drive behind the destination changed";
    const auto after = dvtest::SfdiskPartitions(image);
    const auto third = std::find_if(after.begin(), after.end(), [](const dvtest::ToolPartition& p) { return p.Number == 3; });
    ASSERT_NE(third, after.end()) << what;
    EXPECT_EQ(third->Start + third->Size - 1, dvtest::kMidCylinderThirdLast) << what;
    fattest::ExpectFsckClean(image, third->Start, third->Size);
    EXPECT_EQ(after.size(), before.size()) << what;
  }
  dvtest::UsePlatform(2);
}

// Ordinary jobs on a clean disk of each common geometry: two adds (formatted), a copy of the
// first onto the second, a retype and an activation. sfdisk finds no fault, both volumes pass
// fsck.fat and the copied file reads back.
TEST(OrdinaryJobs, RunOnCleanDisksOfEachGeometry) {
  struct Geometry {
    std::uint16_t heads;
    std::uint32_t cylinders;
  };
  for (const Geometry g : {Geometry{16, 140}, Geometry{255, 9}, Geometry{240, 10}}) {
    const std::string what = std::to_string(g.heads) + "/63";
    SCOPED_TRACE(what);
    dvtest::TempDisks disks({dvtest::DiskSpec{g.cylinders, g.heads, 63}});
    SetDrivePresenceTest(&IsDrivePresent);
    const std::filesystem::path image = disks.ImagePath(0);
    EXPECT_EQ(RunCommandLine({"/P:EINS-20"}).Exit, 1);
    EXPECT_EQ(RunCommandLine({"/P:ZWEI-20"}).Exit, 2);
    auto parts = dvtest::SfdiskPartitions(image);
    ASSERT_EQ(parts.size(), 2u);
    const std::filesystem::path data = disks.Folder() / "daten.txt";
    std::ofstream(data) << "Kopie\n";
    ASSERT_EQ(fattest::Mtools("mcopy", image, parts[0].Start, dvtest::ShellQuote(data.string()) + " ::/DATEN.TXT"), "");
    const RunResult copy = RunCommandLine({"/P:2:1"});
    EXPECT_EQ(copy.Exit, 1) << (copy.Output.empty() ? "" : copy.Output.back());
    EXPECT_EQ(RunCommandLine({"/P:2=0E"}).Exit, 2);
    EXPECT_EQ(RunCommandLine({"/P:2"}).Exit, 2);
    parts = dvtest::SfdiskPartitions(image);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].Type, 0x0E);
    EXPECT_TRUE(parts[1].Bootable && !parts[0].Bootable);
    EXPECT_NE(dvtest::SfdiskVerify(image).find("No errors detected"), std::string::npos) << dvtest::SfdiskVerify(image);
    for (const auto& p : parts) fattest::ExpectFsckClean(image, p.Start, p.Size);
    EXPECT_EQ(fattest::Mtools("mtype", image, parts[1].Start, "::/DATEN.TXT"), "Kopie\n");
  }
}

TEST_F(Operations, AddsWithoutSizeTheWholeFreeAreaAndNeverBeyondIt) {
  TwoPartitions();
  RunResult r = RunCommandLine({"/P:-"});
  ASSERT_FALSE(r.Output.empty());
  // Cylinders 3 to 15 are free: 13 x 16065 sectors, 101 whole MB.
  EXPECT_EQ(r.Output[0], "Neue Partition mit 101 MB hinzugefügt.");
  auto parts = Dump();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].Start, 3u * kCyl);
  EXPECT_EQ(parts[2].Start + parts[2].Size, kDiskSectors);
  EXPECT_FALSE(parts[2].Bootable);
  EXPECT_TRUE(Verified());
}

TEST_F(Operations, AddAtTheFirstIndexLeavesAnotherActiveEntryAlone) {
  dvtest::PartitionImageBuilder b;
  b.Primary(1, 0x06, 8 * kCyl, 10 * kCyl - 1, true);
  b.WriteTo(Image());
  RunCommandLine({"/P:A-10"});
  auto parts = Dump();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_FALSE(parts[0].Bootable);
  EXPECT_TRUE(parts[1].Bootable);
  EXPECT_TRUE(Verified());
}

TEST_F(Operations, AddRefusals) {
  TwoPartitions();
  struct Case {
    const char* param;
    std::string line;
  };
  const std::string noArea = "Fehler: Kein freier Festplattenbereich vorhanden!";
  for (const Case& c : {Case{"/P:X-200", noArea}, Case{"/P:X-x", kInvalid}, Case{"/P:X- 5", kInvalid},
                        Case{"/P:X-99999999999", kInvalid}}) {
    const std::string before = Bytes();
    const RunResult r = RunCommandLine({c.param});
    EXPECT_EQ(r.Output, Lines{c.line}) << c.param;
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(Bytes(), before) << c.param;
  }

  dvtest::PartitionImageBuilder full;
  full.Primary(0, 0x06, 63, kCyl - 1).Primary(1, 0x06, kCyl, 2 * kCyl - 1).Primary(2, 0x06, 2 * kCyl, kDiskSectors - 1);
  full.WriteTo(Image());
  EXPECT_EQ(RunCommandLine({"/P:X-"}).Output, Lines{noArea});  // size 0, no underflow
  EXPECT_EQ(RunCommandLine({"/P:X-1"}).Output, Lines{noArea});
  full.Primary(3, 0x06, 0, 0);
  full.Primary(2, 0x06, 2 * kCyl, 3 * kCyl - 1).Primary(3, 0x06, 3 * kCyl, kDiskSectors - 1);
  full.WriteTo(Image());
  EXPECT_EQ(RunCommandLine({"/P:X-1"}).Output, Lines{"Fehler: Keine freie Partition verfügbar!"});
}

TEST_F(Operations, ReinitialisingReportsTheMissingBootCode) {
  TwoPartitions();
  const std::string before = Bytes();
  const RunResult r = RunCommandLine({"/MBR"});
  EXPECT_EQ(r.Output, Lines{"Fehler: Unbekannter Fehler! Wenden Sie sich an den Hersteller, falls das Problem "
                            "weiterhin besteht! (6)"});
  EXPECT_EQ(r.Exit, 0);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(Operations, LoadsTheFirstTrackFromAFileWithTheDefaultExtension) {
  TwoPartitions();
  const auto track = disks_.ReadRaw(0, 0, 19);
  const auto file = disks_.Folder() / "spur.par";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(track.data()), track.size());
  dvtest::PartitionImageBuilder other;
  other.Primary(0, 0x0C, 63, 5 * kCyl - 1);
  other.WriteTo(Image());

  RunResult r = RunCommandLine({"/MBR:" + (disks_.Folder() / "spur").string()});
  EXPECT_EQ(r.Output, Lines{"Der Master-Boot-Record wurde aus der Datei geladen."});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_EQ(disks_.ReadRaw(0, 0, 19), track);

  r = RunCommandLine({"/MBR:" + (disks_.Folder() / "fehlt.bin").string()});
  EXPECT_EQ(r.Output, Lines{"Fehler: Datei kann nicht geöffnet werden!"});
  EXPECT_EQ(r.Exit, 0);
}

TEST_F(Operations, RestartAndPowerOffAreOnlyRequested) {
  struct Case {
    const char* param;
    int mode;
    std::string line;
  };
  for (const Case& c : {Case{"/R", 1, "Das System wird neu gebootet..."}, Case{"/REBOOT:off", 2, "Das System wird neu gebootet..."},
                        Case{"/R:on", 0, kInvalid}}) {
    ExitCode = 5;
    const RunResult r = RunCommandLine({c.param});
    EXPECT_EQ(RebootMode, c.mode) << c.param;
    EXPECT_EQ(r.Output, Lines{c.line}) << c.param;
    EXPECT_EQ(r.Exit, 0);
  }
  RebootMode = 0;
}

TEST_F(Operations, HelpAloneLeavesTheInteractiveProgramToFollow) {
  ExitCode = 0;
  dvtest::RecordingCommandLine cl({"/?", "/h"});
  ASSERT_EQ(cl.Create(), rc::Ok);
  cl.Execute();
  EXPECT_EQ(cl.HelpCalls, 1);
  EXPECT_TRUE(cl.RunGui);
  EXPECT_TRUE(cl.Lines.empty());
}

TEST_F(Operations, AHiddenRunStillWorksButWritesOnlyWhileHidden) {
  TwoPartitions();
  const RunResult r = RunCommandLine({"/h", "/P:2", "/bad"});
  EXPECT_TRUE(r.Output.empty()) << ::testing::PrintToString(r.Output);
  EXPECT_EQ(r.HiddenOutput, (Lines{"Die 2. Partition wurde aktiviert.", kInvalid}));
  EXPECT_TRUE(Dump()[1].Bootable);
}

TEST_F(Operations, HiddenYAndLogDuringConstruction) {
  struct Case {
    std::vector<std::string> params;
    bool hidden;
  };
  for (const Case& c : {Case{{"/log"}, true}, Case{{"/log", "/p"}, false}, Case{{"/h"}, true},
                        Case{{"/y:3", "/y:1"}, true}, Case{{"/p"}, false}}) {
    dvtest::RecordingCommandLine cl(c.params);
    ASSERT_EQ(cl.Create(), rc::Ok);
    EXPECT_EQ(cl.Hidden, c.hidden) << c.params[0];
    if (c.params[0] == "/y:3") {
      EXPECT_EQ(cl.StartCommands[0], 3);
      EXPECT_EQ(cl.StartCommands[1], 1);
      EXPECT_EQ(cl.StartCommands[2], 0);
    }
  }
}

// A command line whose program is asked to end as soon as an operation writes its first line,
// which an add writes between the table write and the format.
class EndingCommandLine : public dvtest::RecordingCommandLine {
 public:
  explicit EndingCommandLine(std::vector<std::string> params) : RecordingCommandLine(std::move(params)) {
    SetEndRequestHook([this] { return ending_; });
  }
  ~EndingCommandLine() override { SetEndRequestHook(nullptr); }
  void WriteLine(const std::string& text) override {
    RecordingCommandLine::WriteLine(text);
    ending_ = true;
  }

 private:
  bool ending_ = false;
};

Lines RunUntilEndRequest(std::vector<std::string> params) {
  EndingCommandLine cl(std::move(params));
  if (cl.Create() == rc::Ok) cl.Execute();
  return cl.Lines;
}

TEST_F(Operations, AnEndRequestLetsTheRunningOperationFinishAndStartsNoOther) {
  const auto script = disks_.Folder() / "auftrag.scr";
  std::ofstream(script) << "/P:DATA-100\n/P:1=0C\n";
  for (const std::vector<std::string>& params :
       {std::vector<std::string>{"/P:DATA-100", "/P:1=0C"}, std::vector<std::string>{"/F:" + script.string()}}) {
    std::filesystem::resize_file(Image(), 0);
    std::filesystem::resize_file(Image(), kDiskSectors * 512ull);
    EXPECT_EQ(RunUntilEndRequest(params), Lines{"Neue Partition mit 100 MB hinzugefügt."}) << params[0];
    const auto parts = Dump();
    ASSERT_EQ(parts.size(), 1u) << params[0];
    EXPECT_EQ(parts[0].Type, 0x06) << params[0];  // the retype never ran
    EXPECT_EQ(CheckVolume(Image(), parts[0].Start, parts[0].Size, disks_.Folder() / "cut.img"), "") << params[0];
  }
}

// A copy takes the end request as its cancel at its first block: no error, the destination keeps
// its entry and holds no file system, and nothing after it runs.
TEST_F(Operations, AnEndRequestCancelsARunningCopy) {
  ASSERT_EQ(RunCommandLine({"/P:QUELLE-20"}).Exit, 1);
  ASSERT_EQ(RunCommandLine({"/P:ZIEL-40"}).Exit, 2);
  const auto before = Dump();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(RunUntilEndRequest({"/P:2:1", "/P:1=0C"}), Lines{"Die Partition wird aus einer anderen Partition geladen"});
  EXPECT_EQ(Dump(), before) << "a cancelled copy and the retype that never ran leave the table as it was";
  int code = 0;
  const std::string found = dvtest::RunCommand(
      "blkid -p -O " + std::to_string(before[1].Start * 512) + " " + dvtest::ShellQuote(Image().string()), &code);
  EXPECT_EQ(code, 2) << found;
}

// The order of an add's writes and barriers as the recording double saw them: the new
// partition's boot record sector zeroed alone and flushed first, the rest of its head cleared and
// flushed before the MBR is written, once, with the final type; then the volume, its boot record
// written alone as the last write with a flush before it, and a flush before success.
void ExpectAddOrder(const std::vector<win::StoreEvent>& events, std::int64_t start) {
  const auto writes = RecordedWrites(events, 0);
  ASSERT_GE(writes.size(), 3u) << "an add writes the cleared head, the MBR and the volume";
  EXPECT_TRUE(writes[0].First == start && writes[0].Count == 1)
      << "expected the first write to zero sector " << start << " alone; it wrote " << writes[0].Count
      << " sectors at " << writes[0].First;
  EXPECT_TRUE(FlushedBefore(events, writes[1].Event)) << "the zeroed boot record is on the disk before the next write";
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const RecordedWrite& w) { return w.First == 0; }), 1)
      << "the MBR is written once";
  const auto mbr = std::find_if(writes.begin(), writes.end(), [](const RecordedWrite& w) { return w.First == 0; });
  ASSERT_NE(mbr, writes.end()) << "expected the MBR to be written";
  ASSERT_NE(mbr, writes.begin()) << "expected the head cleared before the MBR is written";
  EXPECT_TRUE(FlushedBefore(events, mbr->Event)) << "the cleared head is on the disk before the entry";
  const RecordedWrite& boot = writes.back();
  EXPECT_TRUE(boot.First == start && boot.Count == 1)
      << "expected the boot record at " << start << " alone as the last write; it wrote " << boot.Count
      << " sectors at " << boot.First;
  EXPECT_NE(mbr, writes.end() - 1) << "expected the volume after the entry";
  EXPECT_TRUE(FlushedBefore(events, boot.Event)) << "the volume is on the disk before its boot record";
  EXPECT_TRUE(FlushedBefore(events, events.size())) << "the boot record is on the disk before the add reports success";
}

class LargeDisk : public ::testing::Test {
 protected:
  // 600 cylinders: beyond what FAT16 can hold (4 GiB).
  LargeDisk() : disks_({dvtest::DiskSpec{600}}) { SetDrivePresenceTest(&IsDrivePresent); }
  dvtest::TempDisks disks_;
};

TEST_F(LargeDisk, AWholeDiskOfSeveralGigabytesBecomesFAT32AndSaysSoInItsType) {
  RunResult r;
  {
    // The entry is written once, with the type of its volume, before the volume.
    FaultyImageDisks faulty({0});
    r = RunCommandLine({"/P:GROSS-"});
    ExpectAddOrder(faulty.Double(0).Events(), 63);
  }
  ASSERT_FALSE(r.Output.empty());
  EXPECT_EQ(r.Exit, 1) << ::testing::PrintToString(r.Output);
  const auto parts = dvtest::SfdiskPartitions(disks_.ImagePath(0));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].Type == 0x0B || parts[0].Type == 0x0C) << int(parts[0].Type);
  // Too large to cut out for fsck.fat: mtools reads it in place.
  int code = 0;
  const std::string volume = disks_.ImagePath(0).string() + "@@" + std::to_string(parts[0].Start * 512);
  const std::string info = dvtest::RunCommand("minfo -i " + dvtest::ShellQuote(volume), &code);
  EXPECT_EQ(code, 0) << info;
  EXPECT_NE(info.find("FAT32"), std::string::npos) << info;
  dvtest::RunCommand("mdir -i " + dvtest::ShellQuote(volume) + " ::", &code);
  EXPECT_EQ(code, 0);
}

// A disk of 200 cylinders with 16 heads whose only partition holds a FAT volume made by mkfs.fat.
class OldVolume : public ::testing::Test {
 protected:
  OldVolume() : disks_({dvtest::DiskSpec{200, 16, 63}}) { SetDrivePresenceTest(&IsDrivePresent); }
  dvtest::TempDisks disks_;
};

// A partition too small for FAT16 and FAT32 is not formatted; what another volume left at its
// start goes: its boot record, a FAT record's reserved sectors (its own sector size counts, so a
// backup boot record goes too) and the first 128 KiB, where blkid finds ext4 (1 KiB), swap and btrfs.
TEST_F(OldVolume, AnAddedPartitionTooSmallToFormatKeepsNoOldBootRecord) {
  constexpr std::uint32_t kCylinder = 16 * 63;
  constexpr std::uint32_t kNewLast = 7 * kCylinder - 1;  // 3 MB from sector 63, out to its cylinder's end
  const std::vector<std::uint8_t> marker(512, 0xA5);
  struct Case {
    const char* Make;  // IMG: the disk image, OLD: a file of its own, KIB: the old volume's size
    std::uint8_t Type;
    std::uint32_t OldLast;
    std::uint32_t Cleared;  // sectors from 63 that must hold zeros
  };
  const std::string inPlace = " -n ALT --offset 63 IMG KIB";
  const std::string atSector63 = " -n ALT -C OLD KIB && dd if=OLD of=IMG bs=512 seek=63 conv=notrunc,sparse status=none";
  const Case cases[] = {
      {"mkfs.fat -F 16 -g 16/63", 0x06, 40318, 256},
      {"mkfs.fat -F 32 -s 1", 0x0B, 201598, 256},  // a geometry of its own; the backup record lies in sector 6
      {"mkfs.fat -F 16 -g 16/63 -R 8000", 0x06, 40318, kNewLast - 62},  // reserved sectors beyond the new partition
      // 4096-byte sectors: the backup record lies at sector 48, or with 64 reserved sectors at 320.
      {"mkfs.fat -F 32 -S 4096 -s 1", 0x0B, 201598, 256},
      {"mkfs.fat -F 32 -S 4096 -s 1 -R 64 -b 40", 0x0B, 201598, 512},
      {"mkfs.ext4 -q -F -L ALTEXT -E offset=32256 IMG KIBk", 0x83, 40318, 256},
  };
  const std::string image = disks_.ImagePath(0).string();
  const std::string old = (disks_.Folder() / "old.img").string();
  for (const Case& c : cases) {
    const auto size = std::filesystem::file_size(image);
    std::filesystem::resize_file(image, 0);
    std::filesystem::resize_file(image, size);
    std::filesystem::remove(old);
    std::string make = c.Make;
    if (make.find("IMG") == std::string::npos) make += make.find("-S 4096") != std::string::npos ? atSector63 : inPlace;
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"IMG", dvtest::ShellQuote(image)},
                                      {"OLD", dvtest::ShellQuote(old)},
                                      {"KIB", std::to_string((c.OldLast - 62) / 2)}})
      for (std::size_t at; (at = make.find(name)) != std::string::npos;) make.replace(at, name.size(), value);
    int code = 0;
    const std::string made = dvtest::RunCommand("(" + make + ")", &code);
    ASSERT_EQ(code, 0) << make << "\n" << made;
    disks_.WriteRaw(0, kNewLast + 1, marker);
    dvtest::PartitionImageBuilder({16, 63}).Primary(0, c.Type, 63, c.OldLast, true).WriteTo(image);
    const std::string blkid = "blkid -p -O 32256 -S " + std::to_string((kNewLast - 62) * 512) + " " + dvtest::ShellQuote(image);
    ASSERT_NE(dvtest::RunCommand(blkid), "") << c.Make;

    dvtest::QuestionRecorder boxes;
    const RunResult r = RunCommandLine({"/CL", "/P:NEU-3"});
    EXPECT_EQ(r.Output, (Lines{"Die Festplatte wurde gelöscht.", "Neue Partition mit 3 MB hinzugefügt."})) << c.Make;
    EXPECT_EQ(r.Exit, 1) << c.Make;
    const auto parts = dvtest::SfdiskPartitions(image);
    ASSERT_EQ(parts.size(), 1u) << c.Make;
    EXPECT_EQ(parts[0].Start, 63u);
    EXPECT_EQ(parts[0].Size, kNewLast - 62u);
    const auto cleared = disks_.ReadRaw(0, 63, c.Cleared);
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), 0), static_cast<long>(cleared.size())) << c.Make;
    EXPECT_EQ(disks_.ReadRaw(0, kNewLast + 1), marker) << c.Make;
    const std::string info = dvtest::RunCommand("minfo -i " + dvtest::ShellQuote(image + "@@32256") + " ::", &code);
    EXPECT_NE(code, 0) << c.Make << info;
    EXPECT_EQ(dvtest::RunCommand(blkid), "") << c.Make;
  }
}

// An added partition never shows the volume that was left in its area: its head is cleared, and
// that is on the disk, before the entry reaches the MBR; the format then writes its boot record last.
TEST_F(OldVolume, AnAddedPartitionClearsItsAreaBeforeItsEntryIsWritten) {
  const std::string image = disks_.ImagePath(0).string();
  int code = 0;
  dvtest::RunCommand("mkfs.fat -F 16 -g 16/63 -n ALT --offset 63 " + dvtest::ShellQuote(image) + " 20000", &code);
  ASSERT_EQ(code, 0);
  dvtest::QuestionRecorder boxes;
  ASSERT_EQ(RunCommandLine({"/CL"}).Exit, 1);
  ASSERT_NE(fattest::Blkid(image, 63).find("LABEL=\"ALT\""), std::string::npos);

  FaultyImageDisks faulty({0});
  const RunResult r = RunCommandLine({"/P:NEU-10"});
  ASSERT_EQ(r.Output, Lines{"Neue Partition mit 10 MB hinzugefügt."});
  ExpectAddOrder(faulty.Double(0).Events(), 63);
  EXPECT_NE(fattest::Blkid(image, 63).find("LABEL=\"NEU\""), std::string::npos);
}

// Disks at the edges of the cylinder count, as `truncate -s 8225280` and `truncate -s 520G` make
// them: on both paths the partition lies on the disk, as sfdisk sees it (the large disk shows its
// first 65,535 cylinders, so a partition of 1000 MB still finds room).
TEST(EdgeDisks, PartitionsLieOnTheDiskOnBothPaths) {
  const struct {
    dvtest::DiskSpec Disk;
    const char* Param;
    std::uint64_t End;
  } cases[] = {
      {{1, 255, 63}, "/PARTITION:DATA-", kCyl},
      {{67881, 255, 63, 10775}, "/PARTITION:DATA-1000", 128u * kCyl},
  };
  for (int platform : {2, 1}) {
    dvtest::UsePlatform(platform);
    for (const auto& c : cases) {
      const std::string what = std::to_string(platform) + ": " + std::to_string(c.Disk.Cylinders) + "/" +
                               std::to_string(c.Disk.Heads) + " " + c.Param;
      dvtest::TempDisks disks({c.Disk});
      SetDrivePresenceTest(&IsDrivePresent);
      const RunResult r = RunCommandLine({c.Param});
      ASSERT_FALSE(r.Output.empty()) << what;
      EXPECT_EQ(r.Output[0].rfind("Neue Partition mit ", 0), 0u) << what << ": " << r.Output[0];
      EXPECT_EQ(r.Exit, 1) << what;
      const auto parts = dvtest::SfdiskPartitions(disks.ImagePath(0));
      ASSERT_EQ(parts.size(), 1u) << what;
      EXPECT_EQ(parts[0].Start, c.Disk.SectorsPerTrack) << what;
      EXPECT_EQ(parts[0].Start + parts[0].Size, c.End) << what;
      const std::string verify = dvtest::SfdiskVerify(disks.ImagePath(0));
      EXPECT_NE(verify.find("No errors detected"), std::string::npos) << what << ": " << verify;
    }
  }
  dvtest::UsePlatform(2);
}

class TwoDisks : public Operations {
 protected:
  TwoDisks() : Operations(2) {}
};

TEST_F(TwoDisks, ClearMBRAsksForEveryDiskAndGoesOnAfterCancel) {
  TwoPartitions(0);
  TwoPartitions(1);
  const std::string first = Bytes(0);
  dvtest::QuestionRecorder boxes;
  boxes.Answers = {idbtn::Cancel, idbtn::Yes};
  const RunResult r = RunCommandLine({"/CL"});
  EXPECT_EQ(boxes.Questions, (Lines{"Soll die gesamte 1. Festplatte gelöscht werden? (J/N) ",
                                    "Soll die gesamte 2. Festplatte gelöscht werden? (J/N) "}));
  EXPECT_EQ(r.Output, Lines{"Die 2. Festplatte wurde gelöscht."});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_EQ(Bytes(0), first);
  EXPECT_TRUE(Dump(1).empty());
}

TEST_F(TwoDisks, ADiskWithAFaultyTableIsNotAnEmptyOne) {
  dvtest::PartitionImageBuilder bad;
  bad.Primary(0, 0x06, 63, kDiskSectors + 5000);
  bad.WriteTo(Image(0));
  TwoPartitions(1);
  const std::string before = Bytes(0);
  const std::string faulty =
      "Fehler: Die Partitionstabelle enthält Fehler! Bitte korrigieren Sie die fehlerhaften Werte vor dem Einsatz "
      "dieses Programmes";
  for (const char* param : {"/P", "/P:X-10", "/P:1=0B", "/P:1"}) {
    const RunResult r = RunCommandLine({param});
    EXPECT_EQ(r.Code, rc::Ok);
    EXPECT_EQ(r.Output, Lines{faulty}) << param;
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(Bytes(0), before) << param;
  }
  EXPECT_EQ(RunCommandLine({"/P,2"}).Exit, 2);

  // The remaining disk is still asked and cleared, and the exit code says a disk was cleared.
  dvtest::QuestionRecorder boxes;
  const RunResult r = RunCommandLine({"/CL"});
  EXPECT_EQ(boxes.Questions.size(), 2u);
  EXPECT_EQ(r.Output, (Lines{faulty, "Die 2. Festplatte wurde gelöscht."}));
  EXPECT_EQ(r.Exit, 1);
  EXPECT_TRUE(Dump(1).empty());
}

TEST_F(TwoDisks, AnEndRequestAfterTheFirstClearedDiskAsksForNoOther) {
  TwoPartitions(0);
  TwoPartitions(1);
  const std::string second = Bytes(1);
  dvtest::QuestionRecorder boxes;
  EXPECT_EQ(RunUntilEndRequest({"/CL", "/P:1=0C"}), Lines{"Die 1. Festplatte wurde gelöscht."});
  EXPECT_EQ(boxes.Questions.size(), 1u);
  EXPECT_TRUE(Dump(0).empty());
  EXPECT_EQ(Bytes(1), second);
}

TEST_F(TwoDisks, TheLastDisksFaultyTableStopsEverything) {
  TwoPartitions(0);
  dvtest::PartitionImageBuilder bad;
  bad.Primary(0, 0x06, 63, kDiskSectors + 5000);
  bad.WriteTo(Image(1));
  const RunResult r = RunCommandLine({"/P"});
  EXPECT_EQ(r.Code, rc::OutOfRange);
  EXPECT_EQ(r.Output.size(), 1u);
  EXPECT_FALSE(r.RunGui);
}

class BootManagerDisk : public Operations {
 protected:
  void Install(const std::string& password) {
    dvtest::FirstTrackBuilder::Installed(disks_.Info(0)).ManagerPassword(password).WriteTo(disks_, 0);
  }
};

TEST_F(BootManagerDisk, PasswordGatesEveryOptionAfterHelp) {
  Install("GEHEIM");
  const std::string denied = "Fehler: Zugriff verweigert! Kennwort erforderlich.";
  EXPECT_EQ(RunCommandLine({"/PARTITION"}).Output, Lines{denied});
  EXPECT_EQ(RunCommandLine({"/c"}).Output, Lines{denied});

  RunResult r = RunCommandLine({"/PAS:geheim", "/P"});
  ASSERT_FALSE(r.Output.empty());
  EXPECT_NE(r.Output[0], denied);

  r = RunCommandLine({"/PAS:falsch", "/R"});
  EXPECT_EQ(r.Output, Lines{"Fehler: Ungültiges Kennwort!"});
  EXPECT_EQ(RebootMode, 0);
  EXPECT_FALSE(r.RunGui);
}

TEST_F(BootManagerDisk, PasswordChange) {
  Install("ALT");
  RunResult r = RunCommandLine({"/PASSWORD:alt-neu"});
  EXPECT_EQ(r.Output, Lines{"Das Kennwort für Wendrake wurde geändert."});
  EXPECT_FALSE(r.RunGui);
  EXPECT_EQ(RunCommandLine({"/PAS:alt", "/P"}).Output, Lines{"Fehler: Ungültiges Kennwort!"});
  r = RunCommandLine({"/PAS:Neu", "/P"});
  ASSERT_FALSE(r.Output.empty());
  EXPECT_EQ(r.Output[0].back(), ':');
  // An old password with an umlaut matches also when given alone.
  EXPECT_EQ(RunCommandLine({"/PAS:neu-grün"}).Output, Lines{"Das Kennwort für Wendrake wurde geändert."});
  EXPECT_EQ(RunCommandLine({"/PAS:grün", "/R"}).Output, Lines{"Das System wird neu gebootet..."});
  RebootMode = 0;
}

TEST_F(BootManagerDisk, WithoutAPasswordTheOptionDoesNothing) {
  Install("");
  const auto before = disks_.ReadRaw(0, 0, 19);
  const RunResult r = RunCommandLine({"/PAS:a-b"});
  EXPECT_TRUE(r.Output.empty());
  EXPECT_TRUE(r.RunGui);
  EXPECT_EQ(disks_.ReadRaw(0, 0, 19), before);
}

TEST_F(BootManagerDisk, AddingAlsoAddsABootProfile) {
  Install("");
  RunResult r = RunCommandLine({"/P:DATEN-20"});
  EXPECT_EQ(r.Output, (Lines{"Neue Partition mit 20 MB hinzugefügt.", "Neues Bootprofil \"DATEN\" hinzugefügt."}));
  EXPECT_GE(r.Exit, 1);

  // As the boot manager reads the track: the list entry named DATEN in sector 1, and profile 0
  // in sector 2 with that name, blank-filled, the entry in map slot 0 of this disk, the others
  // empty, slot 0 active, booting this disk.
  const auto track = disks_.ReadRaw(0, 0, 19);
  const std::uint8_t* list = track.data() + 512;
  const std::uint8_t* menu = track.data() + 2 * 512;
  const auto text = [](const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); };
  int entry = -1;
  for (int i = 0; i < 15; ++i)
    if (list[16 * i + 4] != 0 && text(list + 256 + 16 * i, 16) == std::string("DATEN") + std::string(11, '\0')) entry = i;
  ASSERT_GE(entry, 0);
  EXPECT_EQ(r.Exit, entry + 1);
  EXPECT_EQ(text(menu, 25), "DATEN" + std::string(20, ' '));
  EXPECT_EQ(menu[26], 0xF0 | entry);
  EXPECT_EQ(menu[27], 0xFF);
  EXPECT_EQ(menu[28], 0);
  EXPECT_EQ(menu[31], 0x80);
  EXPECT_EQ(menu[496], 1);
}

TEST_F(BootManagerDisk, WithEveryProfileUsedThePartitionStaysAdded) {
  auto track = dvtest::FirstTrackBuilder::Installed(disks_.Info(0));
  for (int i = 0; i < 15; ++i) track.ProfileName(i, "P" + std::to_string(i));
  track.WriteTo(disks_, 0);
  const RunResult r = RunCommandLine({"/P:DATEN-20"});
  EXPECT_EQ(r.Output, (Lines{"Neue Partition mit 20 MB hinzugefügt.", "Fehler: Kein freies Bootprofil verfügbar!"}));
  EXPECT_EQ(r.Exit, 0);
  const RunResult list = RunCommandLine({"/P"});
  EXPECT_GE(list.Exit, 1);
}

TEST_F(BootManagerDisk, ClearingProtectsTheDiskWithoutAQuestion) {
  dvtest::FirstTrackBuilder::Installed(disks_.Info(0)).ListEntry(0, 0, 63, kCyl - 63, 0x06).WriteTo(disks_, 0);
  dvtest::PartitionImageBuilder b;
  b.Primary(0, 0x06, 63, kCyl - 1);
  b.WriteTo(Image());
  dvtest::QuestionRecorder boxes;
  const RunResult r = RunCommandLine({"/CLEARMBR"});
  EXPECT_TRUE(boxes.Questions.empty());
  EXPECT_EQ(r.Output, Lines{"Die Festplatte wurde geschützt."});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_TRUE(Dump().empty());
}

TEST_F(BootManagerDisk, ReinitialisingIsRefusedAndActivationInvalid) {
  Install("");
  EXPECT_EQ(RunCommandLine({"/MBR"}).Output, Lines{"Fehler: Boot-Manager ist installiert!"});
  EXPECT_EQ(RunCommandLine({"/P:1"}).Output, Lines{kInvalid});
  EXPECT_EQ(RunCommandLine({"/P:-10"}).Output, Lines{"Fehler: Kein Name für die Partition (Bootprofil) angegeben!"});
}

}  // namespace
