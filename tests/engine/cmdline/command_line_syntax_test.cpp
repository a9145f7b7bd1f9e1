// Parameter syntax, keyword matching, the dispatcher, the access rule, start commands and scripts
// of the command line, with the operations replaced by recorders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/cmdline/command_line.h"
#include "engine/cmdline/decimal_number.h"
#include "engine/cmdline/script_lines.h"
#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"
#include "support/permissions_apply.h"
#include "support/temp_disks.h"
#include "command_line_recorder.h"

namespace {

// Records lines and the operations the dispatcher calls, instead of running them.
class DispatchRecorder : public dvtest::RecordingCommandLine {
 public:
  // Granted from the start so that the dispatcher's own branches are reached; the access test sets
  // it back to false before it runs anything.
  explicit DispatchRecorder(std::vector<std::string> params = {}) : RecordingCommandLine(std::move(params)) {
    AccessGranted = true;
  }
  // Replaces the counting override of the base, so HelpCalls stays 0 here and help takes its place
  // in Calls in running order.
  void ShowHelp() override { Calls.push_back("help"); }
  void ClearMBRConfirm(DriveNum disk) override { Calls.push_back("clearmbr " + Hex(disk)); }
  // The value stands between two blanks even when it is empty: "/m" is recorded as "mbr  F3" with
  // two blanks, and "/r" likewise ends in one as "reboot ".
  void DoMBR(const std::string& value, DriveNum disk) override { Calls.push_back("mbr " + value + " " + Hex(disk)); }
  void ShowTable(DriveNum disk) override { Calls.push_back("table " + Hex(disk)); }
  void DoPartition(const std::string& value, DriveNum disk) override {
    Calls.push_back("partition " + value + " " + Hex(disk));
  }
  void Reboot(const std::string& value) override { Calls.push_back("reboot " + value); }

  // One parameter split and run as Execute does it.
  void Run(const std::string& param) {
    // SplitParameter writes its own error line, so a refused parameter ends here without a call
    // and without a second message.
    std::string name, value;
    DriveNum disk = 0;
    if (SplitParameter(param, name, value, disk)) ExecuteOption(name, value, disk);
  }
  static std::string Hex(DriveNum d) {
    // Room for two hex digits and the terminator with one byte to spare; snprintf cuts anything
    // longer instead of writing past the end.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", d);
    return buf;
  }

  std::vector<std::string> Calls;
};

// UTF-8 like the rest of the source: the recorder converts each line from code page 850 before
// storing it, so the texts compare directly.
const std::string kInvalid = "Fehler: Ungültiger Aufruf!";
const std::string kNoDrive = "Fehler: Laufwerk existiert nicht!";
const std::string kDenied = "Fehler: Zugriff verweigert! Kennwort erforderlich.";

class CommandLineSyntax : public ::testing::Test {
 protected:
  // Exactly two disks: numbers 1 and 2 resolve to 80h and 81h, and 3 is the first one that has to
  // fail.
  CommandLineSyntax() : disks_({dvtest::DiskSpec{}, dvtest::DiskSpec{}}) {}
  dvtest::TempDisks disks_;
};

TEST(KeywordMatch, AbbreviationsDownToTheirMinimum) {
  DispatchRecorder cl;
  struct Case {
    const char* name;
    const char* keyword;
    std::size_t min;
    bool match;
  };
  // A name matches when it is a beginning of the keyword, ignoring case, and has at least min
  // characters: "CL" reaches the 2 of CLEARMBR, "c" does not. An empty name fails, as does one
  // longer than the keyword, and "Ü" is not taken for "UE".
  const Case cases[] = {
      {"P", "PARTITION", 1, true},         {"pa", "PARTITION", 1, true},     {"PARTITION", "PARTITION", 1, true},
      {"PARTITIONS", "PARTITION", 1, false}, {"pas", "PARTITION", 1, false}, {"CL", "CLEARMBR", 2, true},
      {"c", "CLEARMBR", 2, false},         {"LO", "LOG", 3, false},          {"log", "LOG", 3, true},
      {"", "HIDDEN", 1, false},            {"hIdD", "HIDDEN", 1, true},      {"Ü", "UEBER", 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(cl.MatchKeyword(c.name, c.keyword, c.min), c.match) << c.name << " " << c.keyword;
}

TEST_F(CommandLineSyntax, SplitsOptionValueAndDisk) {
  struct Case {
    const char* param;
    bool ok;
    const char* name;
    const char* value;
    DriveNum disk;
  };
  // Only the first colon separates name and value, so a path keeps its own. The disk may follow
  // the name or the value: after the name it is cut off ("/P,2:1" gives "P" and "1"), after the
  // value it stays in the text ("2,HDD2") and is returned as well. Disk n becomes 80h + n - 1, so
  // 2 gives 81h.
  const Case cases[] = {
      {"/PARTITION:2,HDD2", true, "PARTITION", "2,HDD2", 0x81},
      {"/P,2:1", true, "P", "1", 0x81},
      {"-mbr", true, "mbr", "", drv::None},
      {"/MBR:c:/Pfad/Datei:x", true, "MBR", "c:/Pfad/Datei:x", drv::None},
      {"/P:1,hdd1", true, "P", "1,hdd1", 0x80},
      {"/P:Name-100", true, "P", "Name-100", drv::None},
      {"/", true, "", "", drv::None},
      {"x", false, "", "", 0},
      {"", false, "", "", 0},
      {"/P:1,3", false, "", "", 0},      // no third disk
      {"/P:1,0", false, "", "", 0},
      {"/P:1,HDD", false, "", "", 0},    // "HDD" alone is no number
      {"/P:1,HDD3", false, "", "", 0},
      {"/P:1,", false, "", "", 0},
      {"/P:1,x", false, "", "", 0},
      {"/P:1,+1", false, "", "", 0},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, because ErrorFlag and the recorded lines would otherwise carry
    // over into the next one.
    DispatchRecorder cl;
    std::string name, value;
    // Starts at 0 so that drv::None in the result must have been set by SplitParameter.
    DriveNum disk = 0;
    EXPECT_EQ(cl.SplitParameter(c.param, name, value, disk), c.ok) << c.param;
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.param;
      EXPECT_EQ(value, c.value) << c.param;
      EXPECT_EQ(disk, c.disk) << c.param;
      EXPECT_TRUE(cl.Lines.empty());
    } else {
      // Among the failing cases of this table a comma means that the disk part was at fault; the
      // others, "x" and the empty string, lack the leading sign and get the general message.
      const bool driveError = std::string(c.param).find(',') != std::string::npos;
      EXPECT_EQ(cl.Lines, std::vector<std::string>{driveError ? kNoDrive : kInvalid}) << c.param;
      EXPECT_TRUE(cl.ErrorFlag);
    }
  }
}

TEST_F(CommandLineSyntax, DispatcherOrderAndOperations) {
  struct Case {
    const char* param;
    const char* call;  // empty: no operation
    const char* line;  // empty: no line
  };
  // Disk F3 stands where the parameter names none. A value decides between two operations of one
  // keyword: "/p" shows the table, "/p:1" works on a partition. "/pa" still means PARTITION while
  // "/pas" is accepted without any effect, and "/c", "/l" and "/lo" are too short for their
  // keywords.
  const Case cases[] = {
      {"/h", "", ""},
      {"/r", "reboot ", ""},
      {"-REBOOT:off", "reboot off", ""},
      {"/?", "help", ""},
      {"/cl", "clearmbr F3", ""},
      {"/CLEARMBR,2", "clearmbr 81", ""},
      {"/c", "", "Fehler: Ungültiger Aufruf!"},
      {"/m", "mbr  F3", ""},
      {"/m:track", "mbr track F3", ""},
      {"/p", "table F3", ""},
      {"/pa,2", "table 81", ""},
      {"/p:1", "partition 1 F3", ""},
      {"/pas:x", "", ""},
      {"/log", "", ""},
      {"/lo", "", "Fehler: Ungültiger Aufruf!"},
      {"/l", "", "Fehler: Ungültiger Aufruf!"},
      {"/y:1", "", ""},
      {"/PARTITIONS", "", "Fehler: Ungültiger Aufruf!"},
      {"/unbekannt", "", "Fehler: Ungültiger Aufruf!"},
  };
  for (const Case& c : cases) {
    DispatchRecorder cl;
    cl.Run(c.param);
    // An empty expectation has to become an empty vector; a vector holding "" would demand one
    // empty call.
    EXPECT_EQ(cl.Calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.param;
    EXPECT_EQ(cl.Lines, *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.param;
  }
  DispatchRecorder hidden;
  // Hiding leaves neither a call nor a line, so only the flag can show that the abbreviation was
  // understood.
  hidden.Run("/HID");
  EXPECT_TRUE(hidden.Hidden);
}

TEST_F(CommandLineSyntax, TheAccessRuleRefusesEveryOptionAfterHelp) {
  // "/c" and "/zzz" would be invalid with access granted. Here they get the refusal instead, which
  // shows that access is checked before an option is found unknown.
  for (const char* param : {"/cl", "/c", "/p", "/p:1", "/mbr", "/log", "/pas", "/y:1", "/zzz"}) {
    DispatchRecorder cl;
    cl.AccessGranted = false;
    cl.Run(param);
    EXPECT_TRUE(cl.Calls.empty()) << param;
    EXPECT_EQ(cl.Lines, std::vector<std::string>{kDenied}) << param;
  }
  // These three are handled ahead of the access rule, so they must not produce the refusal.
  for (const char* param : {"/h", "/r", "/?"}) {
    DispatchRecorder cl;
    cl.AccessGranted = false;
    cl.Run(param);
    EXPECT_TRUE(cl.Lines.empty()) << param;
  }
}

TEST_F(CommandLineSyntax, TheFirstErrorStopsEveryLaterOptionButSyntaxIsStillChecked) {
  // "/p:1" runs and "/bad" writes the first error. "/p:2" and "/r" are then split without
  // complaint but not run, while "x" already fails in the split and writes the second error: one
  // call, two lines.
  DispatchRecorder cl({"/p:1", "/bad", "/p:2", "x", "/r"});
  // A value other than 0, so that the check below proves Execute sets the global itself, even
  // after errors.
  ExitCode = 7;
  cl.Execute();
  EXPECT_EQ(cl.Calls, std::vector<std::string>{"partition 1 F3"});
  EXPECT_EQ(cl.Lines, (std::vector<std::string>{kInvalid, kInvalid}));
  EXPECT_FALSE(cl.RunGui);
  EXPECT_EQ(ExitCode, 0);
}

TEST_F(CommandLineSyntax, StartCommands) {
  DispatchRecorder cl;
  // Fills all ten places with different numbers, 1007 to 10007, so a wrong order would show at
  // either end.
  for (int i = 1; i <= 10; ++i) cl.AddStartCommand(std::to_string(i * 1000 + 7));
  EXPECT_EQ(cl.StartCommands[0], 1007);
  EXPECT_EQ(cl.StartCommands[9], 10007);
  EXPECT_FALSE(cl.ErrorFlag);
  cl.AddStartCommand("1");  // an eleventh
  EXPECT_EQ(cl.Lines, std::vector<std::string>{kInvalid});

  // Valid numbers run from 1 to 32767 in plain digits. 32768 is one too many, and the long row of
  // digits must be refused rather than wrap round to something that fits.
  for (const char* bad : {"0", "", "x", "-1", " 1", "0x10", "32768", "99999999999999999999999"}) {
    DispatchRecorder one;
    one.AddStartCommand(bad);
    EXPECT_EQ(one.Lines, std::vector<std::string>{kInvalid}) << bad;
  }
  DispatchRecorder max;
  max.AddStartCommand("32767");
  EXPECT_EQ(max.StartCommands[0], 32767);
}

TEST(DecimalNumbers, PlainDigitsWithinTheirField) {
  std::uint64_t v = 0;
  EXPECT_TRUE(ParseDecimal("0", 4, v));
  // The second argument is the largest value allowed, not a number of digits: leading zeros do no
  // harm.
  EXPECT_TRUE(ParseDecimal("0004", 4, v));
  EXPECT_EQ(v, 4u);
  EXPECT_FALSE(ParseDecimal("5", 4, v));
  EXPECT_FALSE(ParseDecimal("9", 4, v));
  // The largest 64-bit value itself is accepted; one more must fail instead of overflowing to 0.
  EXPECT_TRUE(ParseDecimal("18446744073709551615", UINT64_MAX, v));
  EXPECT_FALSE(ParseDecimal("18446744073709551616", UINT64_MAX, v));
  for (const char* bad : {"", "+1", "-1", " 1", "1 ", "A", "1e3"}) EXPECT_FALSE(ParseDecimal(bad, 100, v)) << bad;
}

TEST(ScriptLines, LineEndsAndComments) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitScriptLines("/p\n/r\n"), (V{"/p", "/r"}));
  EXPECT_EQ(SplitScriptLines("/p\r\n/r\r\n"), (V{"/p", "/r"}));
  EXPECT_EQ(SplitScriptLines("/p\r\n/r"), (V{"/p", "/r"}));
  // A line end closes a line and does not open another, so only the second one here yields an
  // empty line.
  EXPECT_EQ(SplitScriptLines("/p\n\n"), (V{"/p", ""}));
  EXPECT_EQ(SplitScriptLines(""), V{});
  // The first semicolon starts the comment; blanks are trimmed from both ends of what is left.
  EXPECT_EQ(StripScriptLine("  /p:1   ; Kommentar ; mehr"), "/p:1");
  EXPECT_EQ(StripScriptLine("; nur Kommentar"), "");
  EXPECT_EQ(StripScriptLine("\t/p"), "\t/p");  // only blanks are trimmed
}

class Scripts : public CommandLineSyntax {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (disks_.Folder() / name).string();
    // Binary mode keeps "\r\n" and "\n" exactly as given. The unnamed stream is closed at the end
    // of the statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(Scripts, RunsEachLineWhateverItsLineEnds) {
  for (const char* text : {"/p:1\n/p:2\n", "/p:1\r\n/p:2\r\n", "/p:1\r\n/p:2", "/p:1  ; erste\n/p:2;zweite"}) {
    DispatchRecorder cl;
    cl.RunScript(Write("s.txt", text));
    EXPECT_EQ(cl.Calls, (std::vector<std::string>{"partition 1 F3", "partition 2 F3"})) << text;
    EXPECT_TRUE(cl.Lines.empty()) << text;
  }
}

TEST_F(Scripts, CommentOnlyAndEmptyLinesAreInvalid) {
  DispatchRecorder cl;
  // The first line is empty once its comment is gone and counts as a syntax error, which keeps the
  // valid "/p:1" after it from running.
  cl.RunScript(Write("s.txt", "; nur ein Kommentar\n/p:1\n"));
  EXPECT_TRUE(cl.Calls.empty());
  EXPECT_EQ(cl.Lines, std::vector<std::string>{kInvalid});
}

TEST_F(Scripts, HiddenInsideHidesTheLinesThatFollowAndCommandLineOnlyOptionsDoNothing) {
  DispatchRecorder cl;
  // "/y:5", "/log" and "/password:x" pass without effect, "/h" hides, and the error of "/bad"
  // therefore lands in HiddenLines.
  cl.RunScript(Write("s.txt", "/y:5\n/log\n/password:x\n/h\n/bad\n"));
  EXPECT_TRUE(cl.Hidden);
  EXPECT_TRUE(cl.Lines.empty());
  EXPECT_EQ(cl.HiddenLines, std::vector<std::string>{kInvalid});
  EXPECT_TRUE(cl.ErrorFlag);
  // Still 0: the "/y:5" of the script stored no start command.
  EXPECT_EQ(cl.StartCommands[0], 0);
}

TEST_F(Scripts, MissingUnreadableAndNestedScripts) {
  DispatchRecorder missing;
  const std::string name = (disks_.Folder() / "fehlt.scr").string();
  missing.RunScript(name);
  EXPECT_EQ(missing.Lines, std::vector<std::string>{"Fehler: Die Datei " + name + " existiert nicht!"});

  DispatchRecorder folder;
  folder.RunScript(disks_.Folder().string());
  // Stops the test here if no line came, since the next check reads the first element.
  ASSERT_EQ(folder.Lines.size(), 1u);
  EXPECT_NE(folder.Lines[0].find("(100)"), std::string::npos) << folder.Lines[0];

  {
    const std::string locked = Write("locked.scr", "/p:1\n");
    ::chmod(locked.c_str(), 0);
    DispatchRecorder unreadable;
    // Run beforehand to show that a script that cannot be opened leaves earlier operations in
    // place.
    unreadable.Run("/p:9");
    {
      PermissionsApply apply;  // root would read it all the same
      unreadable.RunScript(locked);
    }
    EXPECT_EQ(unreadable.Calls, std::vector<std::string>{"partition 9 F3"});  // what ran stays done
    EXPECT_EQ(unreadable.Lines, std::vector<std::string>{"Fehler: Datei kann nicht geöffnet werden!"});
  }

  // A script that runs itself stops at the nesting limit.
  const std::string self = (disks_.Folder() / "self.scr").string();
  // Each level runs "/p:1" once and then calls itself, so the number of calls equals the depth
  // reached, and the refused level adds a single error line.
  Write("self.scr", "/p:1\n/f:" + self + "\n");
  DispatchRecorder nested;
  nested.RunScript(self);
  EXPECT_EQ(nested.Calls.size(), static_cast<std::size_t>(TCommandLine::kMaxScriptDepth));
  EXPECT_EQ(nested.Lines, std::vector<std::string>{kInvalid});
}

TEST_F(Scripts, AnEmptyNameReadsTheProgramsOwnScript) {
  // InitGlobals changes program-wide state, so the old path is kept and set again at the end for
  // the tests that follow.
  const std::string saved = ProgramPath();
  InitGlobals((disks_.Folder() / "dvwin.bin").string());
  // The script name is the program's name with its extension replaced by "SCR" in capitals, in the
  // same folder.
  Write("dvwin.SCR", "/p:3\n");
  DispatchRecorder cl;
  cl.Run("/FILE");
  EXPECT_EQ(cl.Calls, std::vector<std::string>{"partition 3 F3"});
  InitGlobals(saved);
}

}  // namespace
