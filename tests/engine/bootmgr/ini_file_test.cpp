/*
 * Checks TIniFile as a text that is read, edited line by line and written back. Most tests load
 * text with SetText and compare the result of Text, while the last two use real files for
 * UpdateFile and LoadCode. Edits change only the text in memory until UpdateFile replaces the
 * file.
 */
#include "engine/common/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temp_disks.h"

namespace {

// Binary mode keeps the CR characters, so the line ends can be compared too.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(IniFile, ReadsLikeTheProfileFunctions) {
  TIniFile ini;
  // Names match without regard to case, and blanks around names and values are dropped. Quotes are
  // removed only as a pair, so the half-quoted value keeps its quote.
  ini.SetText("; comment\n[Global]\r\n  Default = Image 2 \r\nquoted=\"  a b \"\nsingle='x'\nhalf=\"x\n"
              "dup=first\ndup=second\nno equals sign\n[ image 1 ]\nName=Linux\n");
  EXPECT_EQ(ini.ReadString("global", "DEFAULT", "?"), "Image 2");
  EXPECT_EQ(ini.ReadString("Global", "quoted", "?"), "  a b ");
  EXPECT_EQ(ini.ReadString("Global", "single", "?"), "x");
  EXPECT_EQ(ini.ReadString("Global", "half", "?"), "\"x");
  EXPECT_EQ(ini.ReadString("Global", "dup", "?"), "first");
  EXPECT_EQ(ini.ReadString("Global", "missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("Image 1", "name", "?"), "Linux");
  EXPECT_EQ(ini.ReadString("Nowhere", "Name", "def"), "def");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Global", "image 1"}));
  // A repeated key is listed each time it occurs, although ReadString returns only its first
  // value.
  EXPECT_EQ(ini.ReadSection("GLOBAL"), (std::vector<std::string>{"Default", "quoted", "single", "half", "dup", "dup"}));
  EXPECT_TRUE(ini.ValueExists("global", "Half"));
  EXPECT_FALSE(ini.ValueExists("global", "no equals sign"));
}

TEST(IniFile, ReadInteger) {
  TIniFile ini;
  // The default applies to the whole value or not at all: "12x" gives 5 and not 12. So do an empty
  // value, a missing key and 99999999999, which is beyond a 32-bit integer.
  ini.SetText("[S]\na=42\nb= -7 \nc=12x\nd=\ne=99999999999\n");
  EXPECT_EQ(ini.ReadInteger("S", "a", 0), 42);
  EXPECT_EQ(ini.ReadInteger("S", "b", 0), -7);
  EXPECT_EQ(ini.ReadInteger("S", "c", 5), 5);
  EXPECT_EQ(ini.ReadInteger("S", "d", 5), 5);
  EXPECT_EQ(ini.ReadInteger("S", "e", 5), 5);
  EXPECT_EQ(ini.ReadInteger("S", "f", 5), 5);
}

TEST(IniFile, WritesKeyByKeyWithoutReordering) {
  TIniFile ini;
  ini.SetText("top line\n[A]\n; about a\nx=1\nY=2\n\n[B]\nz=3\n");
  EXPECT_TRUE(ini.WriteString("a", "y", "20"));     // in place, the file's spelling kept
  EXPECT_TRUE(ini.WriteString("A", "new", "n"));    // after the last line of A, before the blank
  EXPECT_TRUE(ini.WriteString("C", "k", "\x81\x94"));  // new section at the end, bytes unchanged
  EXPECT_TRUE(ini.WriteInteger("B", "z", -4));
  // Line ends become CR LF throughout, though the input had LF alone, and a blank line is put
  // before the new section.
  EXPECT_EQ(ini.Text(),
            "top line\r\n[A]\r\n; about a\r\nx=1\r\nY=20\r\nnew=n\r\n\r\n[B]\r\nz=-4\r\n\r\n[C]\r\nk=\x81\x94\r\n");
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  TIniFile ini;
  ini.SetText("[Global]\nDefault=Image 1\nOwn=kept\n[Image 1]\nName=a\nPassword=p\n[Image 2]\nName=b\n[Other]\nq=1\n");
  ini.EraseSection("IMAGE 1");
  ini.DeleteKey("Image 2", "name");
  ini.DeleteKey("Image 2", "absent");
  ini.EraseSection("absent");
  // EraseSection removes the header with its lines, while DeleteKey leaves the header of [Image 2]
  // even though no key remains. Absent names change nothing.
  EXPECT_EQ(ini.Text(), "[Global]\r\nDefault=Image 1\r\nOwn=kept\r\n[Image 2]\r\n[Other]\r\nq=1\r\n");
  EXPECT_FALSE(ini.SectionExists("Image 1"));
}

TEST(IniFile, RefusesWritesThatWouldBreakTheFile) {
  TIniFile ini;
  ini.SetText("[S]\nk=v\n");
  const std::string before = ini.Text();
  struct Case {
    std::string section, key, value;
  };
  // A line break would start a new line, "a=b" would split at its first equals sign, and "[T]"
  // would look like a header. A key with a leading blank could not be found again, since reading
  // trims it. The NUL case gives its length, as the literal would otherwise end at the NUL.
  const Case cases[] = {
      {"S", "k", "a\r\nInjected=1"}, {"S", "k", "a\nb"},    {"S", "k", std::string("a\0b", 3)},
      {"S", "a=b", "v"},             {"S", "", "v"},        {"S", "[T]", "v"},
      {"S", "x\ny", "v"},            {"S]x", "k", "v"},     {"S\r\n[T", "k", "v"},
      {"S", " k", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key;
    // A refused write must leave the text as it was, without a half-added section or key.
    EXPECT_EQ(ini.Text(), before);
  }
  EXPECT_TRUE(ini.WriteString("S", "k", "tab\tand % and ; stay"));
}

TEST(IniFile, UpdateFileReplacesWholeFileWithModeAndCodes) {
  dvtest::TempDir dir;
  const auto path = dir / "profile.bmi";
  {
    // The enclosing block closes the stream, so the content is on disk before TIniFile loads it.
    std::ofstream(path, std::ios::binary) << "[Keep]\nx=1\n";
  }
  TIniFile ini(path.string());
  EXPECT_EQ(ini.ReadString("Keep", "x", ""), "1");
  ini.WriteString("Keep", "y", "2");
  ASSERT_EQ(ini.UpdateFile(/*ownerOnly=*/true), rc::Ok);
  EXPECT_EQ(ReadAll(path), "[Keep]\r\nx=1\r\ny=2\r\n");
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

  TIniFile missingFolder((dir / "no" / "such.ini").string());
  missingFolder.WriteString("A", "b", "c");
  EXPECT_EQ(missingFolder.UpdateFile(), rc::FolderNotOpened);
  TIniFile onFolder(dir.Path().string());
  EXPECT_EQ(onFolder.UpdateFile(), rc::AccessDenied);
}

TEST(IniFile, TellsAMissingOrUnreadableFileFromAnEmptyOne) {
  dvtest::TempDir dir;
  const auto path = dir / "empty.bmt";
  // Creates a file of zero bytes, which must load with Ok, unlike a missing one.
  std::ofstream(path, std::ios::binary).close();
  EXPECT_EQ(TIniFile(path.string()).LoadCode(), rc::Ok);
  EXPECT_EQ(TIniFile((dir / "missing.bmt").string()).LoadCode(), rc::FileNotOpened);
  TIniFile folder(dir.Path().string());
  EXPECT_EQ(folder.LoadCode(), rc::AccessDenied);
  // After a failed load the object can still be used and acts as an empty file.
  EXPECT_TRUE(folder.ReadSections().empty());
}

}  // namespace
