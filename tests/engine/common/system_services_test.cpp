/*
 * Exercises the services around the program: restart and power-off requests, starting other
 * programs, the paths beside the program, and the print and message hooks. Shutdown requests are
 * diverted by DVWIN_SHUTDOWN_LOG, which the fixture demands and then points to a file of its own.
 * Reboot mode, paths and hooks are program-wide, so the tests put back or clear what they set.
 */
#include "engine/common/system_services.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/common/messages.h"
#include "platform/process_launch.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Restart and power-off must only ever be written down here.
class ShutdownLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DVWIN_SHUTDOWN_LOG"), nullptr) << "tests must run with DVWIN_SHUTDOWN_LOG";
    // Copied into a string because the setenv below may invalidate the pointer from getenv.
    saved = std::getenv("DVWIN_SHUTDOWN_LOG");
    log = fs::temp_directory_path() / ("dv_shutdown_" + std::to_string(::getpid()) + ".log");
    fs::remove(log);
    setenv("DVWIN_SHUTDOWN_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    setenv("DVWIN_SHUTDOWN_LOG", saved.c_str(), 1);
    fs::remove(log);
    RebootMode = 0;
  }
  std::string saved;
  fs::path log;
};

TEST_F(ShutdownLog, RequestsAreAppendedAndNothingElseHappens) {
  EXPECT_EQ(RebootSystem(), 0);
  EXPECT_EQ(ShutdownSystem(), 0);
  EXPECT_EQ(ReadFile(log), "reboot\npoweroff\n");
}

TEST_F(ShutdownLog, PerformRebootModeFollowsTheMode) {
  // Modes 0 and 3 must do nothing, 1 restarts and 2 powers off, so four calls leave only two
  // lines.
  for (std::uint8_t mode : {0, 3, 1, 2}) {
    RebootMode = mode;
    PerformRebootMode();
  }
  EXPECT_EQ(ReadFile(log), "reboot\npoweroff\n");
}

TEST_F(ShutdownLog, AnEmptySettingStillBlocksTheRequest) {
  // Set but empty still counts as set: the request fails with a nonzero result and no file is
  // written.
  setenv("DVWIN_SHUTDOWN_LOG", "", 1);
  EXPECT_NE(RebootSystem(), 0);
  EXPECT_FALSE(fs::exists(log));
}

TEST(ProcessLaunch, ArgumentsReachTheProgramUnchanged) {
  // No shell in between: ';' and '$' are plain characters of the argument.
  EXPECT_EQ(RunProgramAndWait({"test", "a;b $HOME", "=", "a;b $HOME"}), 0);
  // The program's own exit code comes back, here 1 from a false comparison; -1 is returned when
  // nothing could be started.
  EXPECT_EQ(RunProgramAndWait({"test", "a;b", "=", "a"}), 1);
  EXPECT_EQ(RunProgramAndWait({"dvwin-no-such-program"}), -1);
  EXPECT_EQ(RunProgramAndWait({}), -1);
}

TEST(ProgramPaths, PathsBesideTheProgram) {
  const fs::path dir = fs::temp_directory_path() / ("dv_globals_" + std::to_string(::getpid()));
  fs::create_directories(dir / "bin");
  std::ofstream(dir / "bin" / "dvwin").put('x');
  InitGlobals((dir / "bin" / ".." / "bin" / "dvwin").string());
  // The detour through ".." must be gone from the result, and canonical also resolves links in the
  // temporary folder.
  const std::string folder = fs::canonical(dir / "bin").string() + "/";
  EXPECT_EQ(ProgramFolder(), folder);
  EXPECT_EQ(ProgramPath(), folder + "dvwin");
  EXPECT_EQ(IniFile, folder + "DV.INI");
  EXPECT_EQ(FreeDOSFile, folder + "FreeDOS.bin");

  // A bare name (found through PATH) is asked of the system: here the test program itself.
  InitGlobals("dvwin");
  EXPECT_EQ(ProgramPath(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(ApplicationTitle(), fs::path(ProgramPath()).stem().string());

  DoneGlobals();
  EXPECT_TRUE(IniFile.empty());
  EXPECT_TRUE(FreeDOSFile.empty());
  fs::remove_all(dir);
}

TEST(ServiceHooks, PrintTextAndProcessMessages) {
  EXPECT_EQ(PrintText("nobody prints"), 0);
  ProcessMessages();
  std::vector<std::string> printed;
  int loops = 0;
  // Returns 0 for the first text and 101 for later ones, to show that PrintText passes on the
  // hook's result.
  SetPrintTextHook([&](const std::string& text) {
    printed.push_back(text);
    return printed.size() == 1 ? 0 : 101;
  });
  SetProcessMessagesHook([&] { ++loops; });
  EXPECT_EQ(PrintText("a\r\nb"), 0);
  EXPECT_EQ(PrintText("c"), 101) << "a job that could not be started is reported";
  // Takes "c" off again, so that the check below compares only the first text.
  printed.pop_back();
  ProcessMessages();
  ProcessMessages();
  EXPECT_EQ(printed, std::vector<std::string>{"a\r\nb"});
  EXPECT_EQ(loops, 2);
  // Both lambdas refer to local variables, so they must be removed before the test returns.
  SetPrintTextHook(nullptr);
  SetProcessMessagesHook(nullptr);
}

TEST(WaitForKeyDeathTest, EndsWithRuntimeError211) {
  // The call runs in a child process, so its exit with code 211 does not end the test program.
  EXPECT_EXIT(WaitForKey(), ::testing::ExitedWithCode(211), "Runtime error 211");
}

}  // namespace
