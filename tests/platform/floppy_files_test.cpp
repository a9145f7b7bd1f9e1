/*
 * Checks the layer that reads and writes files on floppy images through paths such as A:\NAME. The
 * fixture makes a freshly formatted image for A:, the tests change it through the layer, and
 * mtools, fatlabel and fsck.fat then look at the same image from outside. An error made alike in
 * the layer's writing and reading therefore still shows up. The engine's file writer and ini
 * reader are run on floppy paths as well.
 */
#include "platform/floppy_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/common/ini_file.h"
#include "engine/common/replace_file.h"
#include "support/temp_disks.h"

namespace {

namespace fs = std::filesystem;

// A: holds a 1.44 MB FAT12 floppy made by mkfs.fat; B: is not in the map.
class FloppyFiles : public ::testing::Test {
 protected:
  // The image has 2880 sectors of 512 bytes, 1474560 bytes in all.
  FloppyFiles() : disks({}, {}, {2880}) {
    image = disks.FloppyPath(0).string();
    int exitCode = -1;
    dvtest::RunCommand("mkfs.fat -F 12 -i 12345678 " + dvtest::ShellQuote(image), &exitCode);
    // EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(exitCode, 0);
  }
  // Works on the image directly, without the layer; in args, "::" stands for the root of the
  // image.
  std::string Mtools(const std::string& tool, const std::string& args, int* exitCode = nullptr) {
    return dvtest::RunCommand("MTOOLS_SKIP_CHECK=1 " + tool + " -i " + dvtest::ShellQuote(image) + " " + args, exitCode);
  }
  // The option -n keeps fsck.fat from repairing anything, so damage left by the layer shows in the
  // exit code.
  std::string Fsck() {
    int exitCode = -1;
    std::string out = dvtest::RunCommand("fsck.fat -n " + dvtest::ShellQuote(image), &exitCode);
    EXPECT_EQ(exitCode, 0) << out;
    return out;
  }
  dvtest::TempDisks disks;
  std::string image;
};

// A floppy path needs the letter, the colon and a separator: "A:" and "A:HDD1.mbr" are refused.
// The letter comes back in upper case, the name without its leading separator but otherwise
// unchanged.
TEST(FloppyPaths, OnlyARootsAndBRootsAreFloppyPaths) {
  const struct {
    const char* path;
    bool floppy;
    char letter;
    const char* name;
  } cases[] = {
      {"A:\\HDD1.mbr", true, 'A', "HDD1.mbr"}, {"b:/x/y.txt", true, 'B', "x/y.txt"},
      {"A:", false, 0, ""},                    {"C:\\HDD1.mbr", false, 0, ""},
      {"/tmp/A:\\x", false, 0, ""},            {"A:HDD1.mbr", false, 0, ""},
  };
  for (const auto& c : cases) {
    char letter = 0;
    std::string name;
    EXPECT_EQ(floppy::ParseFloppyPath(c.path, letter, name), c.floppy) << c.path;
    // For other paths only the return value is checked; letter and name are no result then.
    if (c.floppy) {
      EXPECT_EQ(letter, c.letter) << c.path;
      EXPECT_EQ(name, c.name) << c.path;
    }
  }
}

// A TMPDIR that names a missing folder or a file leaves no staging folder: a file for the floppy
// fails as a write error instead of ending the program. The folder is made once per process, so
// each case runs in a process of its own.
TEST_F(FloppyFiles, ATemporaryFolderThatIsNoFolderGivesWriteErrors) {
  // This style starts the test program anew for each EXPECT_EXIT instead of only forking. A fork
  // would inherit a staging folder that an earlier test had already made, and the new TMPDIR would
  // go unused.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = (disks.Folder() / "file").string();
  std::ofstream(file) << "x";
  for (const std::string& tmp : {(disks.Folder() / "missing").string(), file}) {
    EXPECT_EXIT(
        {
          ::setenv("TMPDIR", tmp.c_str(), 1);
          const bool refused = floppy::StagingFolder().empty() &&
                               floppy::PutFile("A:\\HDD1.MBR", "track") == floppy::WriteFailed;
          std::error_code ec;
          fs::remove_all(disks.Folder(), ec);  // the process ends without the fixture's clean-up
          std::exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << tmp;
  }
}

TEST_F(FloppyFiles, FilesGoOntoTheImageAndComeBack) {
  ASSERT_EQ(floppy::PutFile("A:\\AUTOEXEC.BAT", "DVDOS.EXE\r\n"), floppy::Ok);
  EXPECT_EQ(Mtools("mtype", "::AUTOEXEC.BAT"), "DVDOS.EXE\r\n");
  // The same file in lower case and with a slash: FAT names ignore case, so this has to find the
  // existing entry.
  ASSERT_EQ(floppy::PutFile("a:/autoexec.bat", "REM\r\n"), floppy::Ok);  // replaced, not doubled
  EXPECT_EQ(Mtools("mtype", "::AUTOEXEC.BAT"), "REM\r\n");

  EXPECT_TRUE(floppy::FileExists("A:\\autoexec.bat"));
  EXPECT_FALSE(floppy::FileExists("A:\\CONFIG.SYS"));
  std::string data;
  EXPECT_EQ(floppy::ReadFile("A:\\AUTOEXEC.BAT", data), floppy::Ok);
  EXPECT_EQ(data, "REM\r\n");
  // The drive is there but the file is not, which is a different code from NoDrive for a drive
  // outside the map.
  EXPECT_EQ(floppy::ReadFile("A:\\CONFIG.SYS", data), floppy::FileMissing);
  EXPECT_EQ(floppy::DeleteFile("A:\\CONFIG.SYS"), floppy::FileMissing);

  // The engine's whole-file writer hands floppy paths to the layer.
  EXPECT_EQ(ReplaceFileContents("A:\\HDD1.bmt", "[Global]\r\n", true), rc::Ok);
  EXPECT_EQ(Mtools("mtype", "::HDD1.BMT"), "[Global]\r\n");
  // The longer text must replace the whole file; the ini reader then has to see the new key.
  ASSERT_EQ(ReplaceFileContents("A:\\HDD1.bmt", "[Global]\r\nCylinder=5\r\n", true), rc::Ok);
  const TIniFile ini("A:\\HDD1.bmt");  // read through the layer, not from the working folder
  EXPECT_EQ(ini.LoadCode(), rc::Ok);
  EXPECT_EQ(ini.ReadInteger("Global", "Cylinder", 0), 5);
  EXPECT_EQ(TIniFile("A:\\HDD2.bmt").LoadCode(), rc::FileNotOpened);
  EXPECT_EQ(floppy::DeleteFile("A:\\HDD1.bmt"), floppy::Ok);
  EXPECT_FALSE(floppy::FileExists("A:\\HDD1.bmt"));
  Fsck();
}

TEST_F(FloppyFiles, TimeAttributesAndLabel) {
  const auto local = disks.Folder() / "kernel.sys";
  // FAT stores seconds in steps of two, so 30 can be kept exactly; mdir shows only hours and
  // minutes.
  dvtest::RunCommand("printf kernel > " + dvtest::ShellQuote(local.string()) + " && touch -d '2003-02-17 15:19:30' " +
                     dvtest::ShellQuote(local.string()));
  ASSERT_EQ(floppy::PutLocalFile(local.string(), "A:\\KERNEL.SYS"), floppy::Ok);
  EXPECT_NE(Mtools("mdir", "-a ::KERNEL.SYS").find("2003-02-17  15:19"), std::string::npos);
  // 0x07 is read-only 1, hidden 2 and system 4. The value replaces all attributes, so the archive
  // flag must be gone here, and the other three after 0x20 is set.
  ASSERT_EQ(floppy::SetAttributes("A:\\KERNEL.SYS", 0x07), floppy::Ok);
  EXPECT_EQ(Mtools("mattrib", "::KERNEL.SYS"), "     SHR     ::/KERNEL.SYS\n");
  ASSERT_EQ(floppy::SetAttributes("A:\\KERNEL.SYS", 0x20), floppy::Ok);
  EXPECT_EQ(Mtools("mattrib", "::KERNEL.SYS"), "  A          ::/KERNEL.SYS\n");
  EXPECT_EQ(floppy::PutLocalFile((disks.Folder() / "missing").string(), "A:\\X"), floppy::FileMissing);

  // The label is stored in upper case, as fatlabel shows.
  ASSERT_EQ(floppy::SetVolumeLabel("A:\\", "Dorvix"), floppy::Ok);
  EXPECT_EQ(dvtest::RunCommand("fatlabel " + dvtest::ShellQuote(image)), "DORVIX\n");
  Fsck();
}

TEST_F(FloppyFiles, FullFloppyAndMissingDrive) {
  // 1500000 bytes are more than the whole image of 1474560, so the write must fail whatever space
  // the file system itself takes. Nothing of the file may remain, and fsck.fat must find no lost
  // clusters.
  EXPECT_EQ(floppy::PutFile("A:\\BIG.BIN", std::string(1500000, 'x')), floppy::WriteFailed);
  EXPECT_FALSE(floppy::FileExists("A:\\BIG.BIN"));
  EXPECT_EQ(floppy::PutFile("B:\\X.TXT", "x"), floppy::NoDrive);
  EXPECT_EQ(floppy::SetVolumeLabel("B:\\", "Dorvix"), floppy::NoDrive);
  // A missing drive is simply "no such file" here, since the function has no way to return an
  // error code.
  EXPECT_FALSE(floppy::FileExists("B:\\X.TXT"));
  Fsck();
}

}  // namespace
