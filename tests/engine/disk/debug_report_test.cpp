// The "/DEBUG" run of the real program, in a folder of its own (the report lies next to the program).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <unistd.h>

#include "support/temp_disks.h"

namespace {

namespace fs = std::filesystem;
using dvtest::RunCommand;
using dvtest::ShellQuote;

const fs::path kProgram = fs::path(DV_BINARY_DIR) / "ui" / "dvwin";

struct ProgramRun {
  int exitCode = -1;
  std::string report;
  std::string messages;
};

// Gives each test a folder with its own copy of the program, so a report or message log left by
// one test cannot reach another. Runs within one test share the folder, and some tests rely on
// that.
class DebugReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp at once and keeps the test body from running, so the copy below is
    // not tried without a program.
    if (!fs::exists(kProgram)) GTEST_SKIP() << "dvwin not built";
    fs::copy_file(kProgram, dir_ / "dvwin");
  }

  // Runs the copy of the program in `folder` (the test's own folder when empty).
  ProgramRun Start(const std::string& disks, const std::string& parameter, const std::string& platform = "2",
                   fs::path folder = {}) {
    if (folder.empty()) folder = dir_.Path();
    ProgramRun run;
    // The cd comes first because ./dvwin and msg.log are relative names. Letters and floppies are
    // set to empty so that values from the caller's environment cannot add devices. Platform "2"
    // takes the NT path, "1" the Windows 95/98 path.
    std::string cmd = "cd " + ShellQuote(folder.string()) + " && DVWIN_PLATFORM=" + platform +
                      " DVWIN_DISKS=" + ShellQuote(disks) +
                      " DVWIN_LETTERS= DVWIN_FLOPPIES= DVWIN_MESSAGE_LOG=msg.log QT_QPA_PLATFORM=offscreen ./dvwin " +
                      ShellQuote(parameter) + " > /dev/null";
    RunCommand(cmd, &run.exitCode);
    run.report = Slurp(folder / "dvwin.DBG");
    run.messages = Slurp(folder / "msg.log");
    return run;
  }

  // A file that does not exist reads as an empty string, so a run that wrote no report gives an
  // empty report, not an error.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Hex digits of one sector's dump in the report, as "xxd -p" writes them (without line breaks).
  static std::string DumpHex(const std::string& report, const std::string& header) {
    // Reads 32 lines of 16 bytes, which make up the 512 bytes of a sector. The two getline calls
    // before the loop drop the header line and the one after it; the hex digits start at column 7
    // of each dump line. A header that is not found returns "missing", which no hex dump can
    // equal.
    auto at = report.find(header);
    if (at == std::string::npos) return "missing";
    std::istringstream in(report.substr(at));
    std::string line, hex;
    std::getline(in, line);
    std::getline(in, line);
    for (int i = 0; i < 32 && std::getline(in, line); ++i) {
      std::istringstream words(line.substr(7, 49));
      std::string w;
      while (words >> w) hex += w;
    }
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
  }

  static std::string Xxd(const fs::path& image, int sector) {
    std::string out = RunCommand("xxd -p -s " + std::to_string(sector * 512) + " -l 512 " + ShellQuote(image.string()));
    // xxd breaks its plain output into lines; they are joined so that the result compares with
    // DumpHex as one string.
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    return out;
  }

  dvtest::TempDir dir_;
};

TEST_F(DebugReport, BothDisksWithTheirFirstSectors) {
  dvtest::TempDir images;
  std::string list = RunCommand("bash " + ShellQuote(std::string(DV_SOURCE_DIR) + "/scripts/make-demo-disks.sh") + " " +
                                ShellQuote(images.Path().string()));
  // The script's output serves as the disk list, so its final line break has to go. If nothing was
  // printed, npos + 1 is 0 and the erase leaves an empty list.
  list.erase(list.find_last_not_of("\n") + 1);
  ProgramRun run = Start(list, "/debug");
  EXPECT_EQ(run.exitCode, 0);
  // rfind with position 0 tests the start of the report alone, which makes it a prefix check.
  EXPECT_EQ(run.report.rfind("DVWin.exe: 1.39  Windows NT/2000: 5.0  CheckAdmin: 0\n\nDate: ", 0), 0u) << run.report;
  // Size is the last sector number, not the count: 1000 * 16 * 63 = 1008000 sectors, less one. The
  // megabytes are cut, not rounded up: 1008000 / 2048 = 492.19.
  EXPECT_NE(run.report.find("\nDriveNum: 128 " + std::string(62, '-') + "\n\nSize: 1007999 = (1000,16,63) = 492 MB\n\n"
                            "\nGetDriveInfoInt: 0\nParameter: (1000,16,63) = 492 MB\n\n\n"),
            std::string::npos) << run.report;
  EXPECT_NE(run.report.find("Size: 4819499 = (300,255,63) = 2353 MB"), std::string::npos);
  EXPECT_EQ(DumpHex(run.report, "DriveNum: 128, Sector: 0 = (0,0,1) - ReadSector: 0"), Xxd(images / "a.img", 0));
  EXPECT_EQ(DumpHex(run.report, "DriveNum: 129, Sector: 0 = (0,0,1) - ReadSector: 0"), Xxd(images / "b.img", 0));
  EXPECT_NE(run.report.find("DriveNum: 129, Sector: 1 = (0,0,2) - ReadSector: 0\n\n<Empty>\n"), std::string::npos);
  EXPECT_EQ(run.report.find("Sector: 3 "), std::string::npos);
  EXPECT_NE(run.messages.find("The file " + (dir_ / "dvwin.DBG").string() + " was written!"), std::string::npos);
}

TEST_F(DebugReport, SingleSectorFormAppendsAndNeverShowsSector3) {
  dvtest::TempDir images;
  fs::path img = images / "e.img";
  std::ofstream(img).close();
  // Growing an empty file fills it with zeros, so each sector of these 4 cylinders is blank.
  fs::resize_file(img, 4 * 16 * 63 * 512);
  std::string disks = img.string() + "@16/63";

  ProgramRun first = Start(disks, "/DEBUG");
  EXPECT_EQ(first.exitCode, 0);
  // An empty disk shows "<Empty>" for both sectors.
  std::size_t empties = 0;
  for (auto p = first.report.find("<Empty>"); p != std::string::npos; p = first.report.find("<Empty>", p + 1)) ++empties;
  EXPECT_EQ(empties, 2u);

  // The numbers in brackets are drive, cylinder, head and sector, with sectors from 1: the 4 here
  // is linear sector 3.
  ProgramRun sector3 = Start(disks, "/DEBUG:(128,0,0,4)");
  EXPECT_EQ(sector3.report.substr(0, first.report.size() - 0).find("DVWin.exe"), 0u);
  EXPECT_GT(sector3.report.size(), first.report.size()) << "appended to the existing report";
  // The single-sector form adds to the end of the file, so what a run wrote begins at the length
  // of the report before it.
  std::string added = sector3.report.substr(first.report.size());
  EXPECT_EQ(added.find("DriveNum: 128, Sector"), std::string::npos) << added;

  ProgramRun sector0 = Start(disks, "/debug:(128,0,0,1)");
  added = sector0.report.substr(sector3.report.size());
  EXPECT_NE(added.find("DriveNum: 128, Sector: 0 = (0,0,1) - ReadSector: 0\n\n<Empty>\n"), std::string::npos) << added;
  // The single-sector form writes the dump without the disk's size lines.
  EXPECT_EQ(added.find("Size:"), std::string::npos);
}

TEST_F(DebugReport, WithoutHardDisksOnlyTheHead) {
  // Having no hard disk is not a failure of the run: the exit code stays 0 and CheckAdmin carries
  // the 5.
  ProgramRun run = Start("", "/DEBUG");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.report.find("DriveNum"), std::string::npos);
  EXPECT_NE(run.report.find("CheckAdmin: 5"), std::string::npos);
}

TEST_F(DebugReport, RefusedDeviceMapEndsTheStart) {
  ProgramRun run = Start("/nonexistent/disk.img", "/DEBUG");
  EXPECT_EQ(run.exitCode, 6);
  EXPECT_NE(run.messages.find("/nonexistent/disk.img"), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("Runtime Error 6 (HDISK:Initialize)"), std::string::npos);
}

TEST_F(DebugReport, AReportThatCannotBeWrittenIsNotCalledWritten) {
  fs::create_directory(dir_ / "dvwin.DBG");  // the report's name is taken by a folder
  ProgramRun run = Start("", "/DEBUG");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.messages.find("could not be written!"), std::string::npos) << run.messages;
  EXPECT_EQ(run.messages.find("was written!"), std::string::npos) << run.messages;
}

TEST_F(DebugReport, Windows9xPathWritesTheLibraryBlocksAndLeavesNoLibraryFile) {
  dvtest::TempDir images, temp;
  std::string list = RunCommand("bash " + ShellQuote(std::string(DV_SOURCE_DIR) + "/scripts/make-demo-disks.sh") + " " +
                                ShellQuote(images.Path().string()));
  list.erase(list.find_last_not_of("\n") + 1);
  ::setenv("TMPDIR", temp.Path().c_str(), 1);
  // Both runs use the same folder and disks; the NT report is kept in memory for the comparison of
  // sizes.
  ProgramRun nt = Start(list, "/DEBUG");
  ProgramRun run = Start(list, "/DEBUG", "1");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  // The NT run has just written the same file, so this prefix also requires that a plain /DEBUG
  // start the report afresh.
  EXPECT_EQ(run.report.rfind("DVWin.exe: 1.39  Windows 95/98: 4.10\nDate: ", 0), 0u) << run.report;
  // The two paths write different heads and blocks, so the comparison is limited to the lines that
  // begin with "Size: ".
  auto sizes = [](const std::string& report) {
    std::string lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Size: ", 0) == 0) lines += line + "\n";
    return lines;
  };
  EXPECT_EQ(sizes(run.report), sizes(nt.report));
  EXPECT_EQ(sizes(run.report), "Size: 1007999 = (1000,16,63) = 492 MB\nSize: 4819499 = (300,255,63) = 2353 MB\n");
  // Each disk: its lines, the library's block, then the sector dumps.
  for (const char* disk : {"128", "129"}) {
    // The line break before and the blank after the number pick the disk's heading; the dump
    // headers have a comma there.
    auto at = run.report.find(std::string("\nDriveNum: ") + disk + " ");
    ASSERT_NE(at, std::string::npos);
    auto block = run.report.find("\n\n\nCheckBIOSExt: 1\nBIOSExt: Found\n", at);
    auto dump = run.report.find(std::string("DriveNum: ") + disk + ", Sector: 0", at);
    // A missing block fails here too, since npos is larger than any position. A missing dump would
    // pass, but the next check requires it.
    EXPECT_LT(block, dump) << disk;
    EXPECT_NE(run.report.find("ParamHDPTValid: True\n\n\nDriveNum: " + std::string(disk) + ", Sector: 0", at),
              std::string::npos);
  }
  EXPECT_EQ(DumpHex(run.report, "DriveNum: 129, Sector: 0 = (0,0,1) - ReadSector: 0"), Xxd(images / "b.img", 0));
  // No library file is left behind, only the private folder.
  std::string left = RunCommand("find " + ShellQuote(temp.Path().string()) + " -name '~*'");
  EXPECT_EQ(left, "");
  // Mode 700 keeps the folder to its owner, and the user id in its name keeps the folders of
  // different users apart.
  EXPECT_EQ(RunCommand("stat -c %a " + ShellQuote((temp / ("dvwin-" + std::to_string(::geteuid()))).string())), "700\n");
}

// From a folder so deep that the report's name does not fit the library's length-byte string (cut
// to 255 characters it would be ".../dvwin.D"): the library's block is left out, nothing is written
// under another name, and the rest of the report stands. The disk of one cylinder keeps it.
TEST_F(DebugReport, ALibraryBlockWhoseFileNameDoesNotFitIsLeftOut) {
  dvtest::TempDir temp;
  const fs::path image = temp / "one.img";
  std::ofstream(image).close();
  // 8225280 bytes are 255 * 63 * 512, exactly one cylinder of the geometry the report is expected
  // to show.
  fs::resize_file(image, 8225280);
  fs::path deep = dir_.Path();
  // The folder must be 247 characters long, since "/dvwin.D" takes the other 8 of 255. Each round
  // adds a slash and 100 letters; the last folder fills the rest, less its slash. Starting from 20
  // characters: 121, 222, then a slash and 24 letters make 247.
  const std::size_t wanted = 255 - std::string("/dvwin.D").size();
  while (wanted - deep.string().size() > 101) deep /= std::string(100, 'd');
  deep /= std::string(wanted - deep.string().size() - 1, 'e');
  // Proves the set-up before the program runs: if the length were off by one, the cut would fall
  // elsewhere and the test would check another case.
  ASSERT_EQ((deep / "dvwin.DBG").string().substr(0, 255), (deep / "dvwin.D").string());
  fs::create_directories(deep);
  // Start runs ./dvwin in the folder it is given, so the deep folder needs its own copy.
  fs::copy_file(kProgram, deep / "dvwin");
  ::setenv("TMPDIR", temp.Path().c_str(), 1);
  ProgramRun run = Start(image.string(), "/DEBUG", "1", deep);
  ::unsetenv("TMPDIR");
  EXPECT_EQ(run.exitCode, 0) << run.messages;
  EXPECT_NE(run.report.find("\nSize: 16064 = (1,255,63) = 7 MB\n\n\nDriveNum: 128, Sector: 0"), std::string::npos)
      << run.report;
  EXPECT_EQ(run.report.find("CheckBIOSExt"), std::string::npos) << run.report;
  // The complete list of files is compared, so a report under a shortened name would add a line.
  // The last entry is the copy from SetUp, which this test does not run.
  EXPECT_EQ(RunCommand("cd " + ShellQuote(dir_.Path().string()) + " && find . -type f | sort"),
            "./" + fs::relative(deep, dir_.Path()).string() + "/dvwin\n./" +
                fs::relative(deep, dir_.Path()).string() + "/dvwin.DBG\n./" +
                fs::relative(deep, dir_.Path()).string() + "/msg.log\n./dvwin\n");
}

TEST_F(DebugReport, ALibraryRefusedUnderWindowsNTEndsTheStart) {
  dvtest::TempDir temp;
  ::setenv("TMPDIR", temp.Path().c_str(), 1);
  ::setenv("DVWIN_BIOS_NT", "1", 1);
  ::setenv("OS", "Windows_NT", 1);
  ProgramRun run;
  // Start throws standard output away, but here the refusal is printed there, so the command is
  // built by hand.
  const std::string out = RunCommand("cd " + ShellQuote(dir_.Path().string()) +
                                     " && DVWIN_PLATFORM=1 DVWIN_DISKS= DVWIN_MESSAGE_LOG=msg.log ./dvwin /DEBUG",
                                     &run.exitCode);
  ::unsetenv("OS");
  ::unsetenv("DVWIN_BIOS_NT");
  ::unsetenv("TMPDIR");
  run.messages = Slurp(dir_ / "msg.log");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(out.find("This program cannot run under Windows NT/2000!\n"), std::string::npos) << out;
  EXPECT_NE(run.messages.find("kind=simple"), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("text=LoadLibrary16 failed!"), std::string::npos) << run.messages;
  // The start ends before a report is begun, so not even its head may exist.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dvwin.DBG"));
  EXPECT_EQ(RunCommand("find " + ShellQuote(temp.Path().string()) + " -name '~*'"), "") << "the library file is deleted";
}

}  // namespace
