/*
 * Checks the settings from text to file: splitting into lines, the section and key object, the
 * byte scrambling, and loading and saving. Loading reads the bytes, unscrambles them, splits them
 * into lines and gives those to TSettingsIni; saving goes the other way and ends with CR LF lines.
 * The file tests work in a folder of their own and look at the raw bytes, the mode and the
 * folder's entries, so they also notice leftover temporary files and text that was not cut off.
 * Failed saves must raise InOutError, while failed loads just leave the object empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "losmark/core/errors.h"
#include "losmark/core/settings_file.h"
#include "losmark/core/settings_ini.h"
#include "support/permissions_apply.h"

using namespace losmark;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder and reads and writes files in it without the routines under
// test.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps parallel runs apart, the test name keeps the tests of one run
        // apart.
        folder_ = fs::temp_directory_path() /
                  ("losmark-settings-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An interrupted run may have left a folder of this name, and its files would upset the
        // checks of the folder's entries.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Ini() const { return folder_ / "losmark.ini"; }

    // Binary, so that CR LF and scrambled bytes arrive unchanged. A missing file also reads as "",
    // so a test that expects an empty file has to check its existence separately.
    std::string ReadRaw(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteRaw(const fs::path& p, const std::string& bytes) const {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // The order of a directory listing is unspecified; comparing the result with a list is sound
    // only for at most one entry, as in the tests here.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
        return names;
    }

    fs::path folder_;
};

// Takes plain text; scrambling belongs to the file routines and plays no part here.
TSettingsIni Parse(const std::string& text) {
    TSettingsIni ini;
    ini.SetStrings(SplitSettingsText(text));
    return ini;
}

}  // namespace

TEST(SettingsText, SplitsAtEveryLineEndAndStopsAtNul) {
    struct TCase {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR LF counts as one line end, and a line end at the very end opens no further line. The last
    // case gives its length of 7 explicitly, because a string built from the bare literal would
    // already stop at the NUL.
    const TCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\r\nb\r\r", {"a", "", "b", ""}},
        {"a\r\n\r\n", {"a", ""}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitSettingsText(c.text), c.lines) << c.text;
}

TEST(SettingsIniParse, ReadsAsTheProgramReadsIt) {
    const TSettingsIni ini = Parse(
        "stray=1\r\n"
        "[optionen]\r\n"
        "speichern=1\r\n"
        ";Codiert=1\r\n"
        "a=b=c\r\n"
        "  padded  =  value  \r\n"
        "no equals sign\r\n"
        "Speichern=0\r\n"
        "[ Optionen]\r\n"
        "Codiert=1\r\n"
        "[Leer]\r\n"
        "[optionen]\r\n"
        "Zweit=1\r\n");
    EXPECT_EQ(ini.ReadString("Optionen", "Speichern", "0"), "1");  // case ignored, first line wins
    EXPECT_EQ(ini.ReadString("Optionen", "Codiert", "0"), "0");    // comment dropped, "[ Optionen]" differs
    // The blank inside "[ Optionen]" belongs to the name, so this finds the other section; only
    // case is ignored.
    EXPECT_EQ(ini.ReadString(" optionen", "codiert", "0"), "1");
    // The key ends at the first "=", the rest is the value. That is why the key "a=b" in the next
    // line can never match.
    EXPECT_EQ(ini.ReadString("Optionen", "a", ""), "b=c");
    EXPECT_EQ(ini.ReadString("Optionen", "a=b", "none"), "none");
    // Blanks around key and value are kept, so the key must be asked for with them.
    EXPECT_EQ(ini.ReadString("Optionen", "  padded  ", ""), "  value  ");
    EXPECT_EQ(ini.ReadString("Optionen", "padded", "none"), "none");
    EXPECT_EQ(ini.ReadString("Optionen", "", "none"), "none");  // a line without "=" has no key
    EXPECT_EQ(ini.ReadString("Optionen", "stray", "none"), "none");
    EXPECT_EQ(ini.ReadString("Optionen", "Zweit", "none"), "none");  // a repeated header is a section of its own
    EXPECT_EQ(ini.ReadString("Fehlt", "x", "def"), "def");
    // Keys come in file order with repeats and with the spelling of the file; the line without "="
    // appears as an empty key.
    EXPECT_EQ(ini.ReadSection("OPTIONEN"),
              (std::vector<std::string>{"speichern", "a", "  padded  ", "", "Speichern"}));
    // An existing section without keys and a missing section give the same result.
    EXPECT_TRUE(ini.ReadSection("Leer").empty());
    EXPECT_TRUE(ini.ReadSection("Fehlt").empty());
}

TEST(SettingsIniEdit, WriteDeleteEraseAndText) {
    TSettingsIni ini;
    ini.WriteString("Optionen", "Speichern", "1");
    ini.WriteString("Zusatzinfos", "web.de<Z>", "");
    // Section and key are matched without regard to case. The header keeps its first spelling,
    // whereas the key line is rewritten in the new one.
    ini.WriteString("optionen", "SPEICHERN", "0");  // replaces, spelt as written now
    ini.WriteString("Zusatzinfos", "a=b", "u");     // never found again: appends each time
    ini.WriteString("Zusatzinfos", "a=b", "u");
    ini.WriteString("Zusatzinfos", ";kommentar", "");
    ini.WriteString("Zusatzinfos", "web.de<Z>", "Max");
    // Each section ends with an empty line. "web.de<Z>" was replaced where it stood, so its new
    // value did not move it behind the later keys.
    EXPECT_EQ(ini.GetStrings(), (std::vector<std::string>{"[Optionen]", "SPEICHERN=0", "",
                                                          "[Zusatzinfos]", "web.de<Z>=Max", "a=b=u", "a=b=u",
                                                          ";kommentar=", ""}));

    // Read back: "a=b" now has the key "a"; the ";" line is lost.
    const TSettingsIni back = Parse(JoinSettingsLines(ini.GetStrings()));
    EXPECT_EQ(back.ReadSection("Zusatzinfos"), (std::vector<std::string>{"web.de<Z>", "a", "a"}));

    ini.DeleteKey("ZUSATZINFOS", "a=b");  // not found: nothing happens
    ini.DeleteKey("Zusatzinfos", "WEB.DE<z>");
    ini.DeleteKey("Fehlt", "x");
    // The ";kommentar" line is still there: lines starting with ";" are dropped when text is
    // parsed, not when they are written into the object.
    EXPECT_EQ(ini.ReadSection("Zusatzinfos"), (std::vector<std::string>{"a", "a", ";kommentar"}));
    ini.EraseSection("zusatzinfos");
    ini.EraseSection("Fehlt");
    // Erasing takes the header, the keys and the closing empty line together, so no stray empty
    // lines pile up.
    EXPECT_EQ(ini.GetStrings(), (std::vector<std::string>{"[Optionen]", "SPEICHERN=0", ""}));
    ini.EraseSection("Optionen");
    EXPECT_TRUE(ini.IsEmpty());
    EXPECT_TRUE(ini.GetStrings().empty());
}

TEST(SettingsScramble, OneConstantByteBothWays) {
    // 0x5B ^ 0xA5 = 0xFE and 0x4F ^ 0xA5 = 0xEA.
    EXPECT_EQ(ScrambleText("[O"), "\xFE\xEA");
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string scrambled = ScrambleText(all);
    // The byte 0xA5 turns into NUL and NUL into 0xA5, so treating the text as a C string would cut
    // it short.
    ASSERT_EQ(scrambled.size(), all.size());
    for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(scrambled[b]), b ^ 0xA5);
    // XOR with the same byte undoes itself, which is why one constant serves both directions.
    EXPECT_EQ(UnscrambleText(scrambled), all);
}

TEST_F(SettingsFileTest, FirstStartThenRememberedUserGivesExactBytes) {
    TSettingsIni ini;
    LoadSettingsFile(folder_, ini);  // no file yet
    EXPECT_TRUE(ini.IsEmpty());
    EXPECT_EQ(ini.ReadString("Optionen", "Min-Laenge", "4"), "4");

    // Saving switched on, user-name box ticked, one password derived.
    ini.WriteString("Optionen", "Speichern", "1");
    ini.WriteString("Optionen", "Name-Eintrag", "1");
    // The name is stored as the key with an empty value, so the remembered names are read back
    // with ReadSection.
    ini.WriteString("Benutzername", "M\xE4x", "");
    SaveSettingsFile(ini, folder_);

    const std::string plain =
        "[Optionen]\r\nSpeichern=1\r\nName-Eintrag=1\r\n\r\n[Benutzername]\r\nM\xE4x=\r\n\r\n";
    std::string expected;
    // Scrambled by hand instead of with ScrambleText, so that an error in that function cannot
    // hide in the expected bytes.
    for (char c : plain) expected.push_back(static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5));
    EXPECT_EQ(ReadRaw(Ini()), expected);
    EXPECT_EQ(ReadRaw(Ini()).substr(0, 2), "\xFE\xEA");  // "[O" scrambled

    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    // The mask 07777 includes the set-id and sticky bits, so those must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"losmark.ini"});  // no temporary file left

    TSettingsIni again;
    LoadSettingsFile(folder_, again);
    EXPECT_EQ(again.GetStrings(), ini.GetStrings());
    EXPECT_EQ(again.ReadSection("benutzername"), std::vector<std::string>{"M\xE4x"});
}

TEST_F(SettingsFileTest, ReplacesAnOpenFileAndTightensItsMode) {
    WriteRaw(Ini(), ScrambleText("[Optionen]\r\nCodiert=1\r\n"));
    ::chmod(Ini().c_str(), 0644);
    TSettingsIni ini;
    LoadSettingsFile(folder_, ini);
    EXPECT_EQ(ini.ReadString("Optionen", "Codiert", "0"), "1");
    // Changing a value keeps its line; the saved text gains only the empty line that ends the
    // section, which the file written above did not have.
    ini.WriteString("Optionen", "Codiert", "0");
    SaveSettingsFile(ini, folder_);
    EXPECT_EQ(UnscrambleText(ReadRaw(Ini())), "[Optionen]\r\nCodiert=0\r\n\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Saving an object without sections means having no file: none is created, and an existing one is
// removed.
TEST_F(SettingsFileTest, EmptyObjectLeavesNoFile) {
    SaveSettingsFile(TSettingsIni(), folder_);
    EXPECT_FALSE(fs::exists(Ini()));

    WriteRaw(Ini(), ScrambleText("[Optionen]\r\nSpeichern=1\r\n"));
    TSettingsIni ini;
    LoadSettingsFile(folder_, ini);
    ini.EraseSection("Optionen");
    SaveSettingsFile(ini, folder_);
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(SettingsFileTest, UnreadableOrEmptyFileGivesEmptyObject) {
    WriteRaw(Ini(), "");
    TSettingsIni ini;
    // Loading must drop what the object held before, even if the file gives nothing.
    ini.WriteString("x", "y", "z");
    LoadSettingsFile(folder_, ini);
    EXPECT_TRUE(ini.IsEmpty());

    fs::remove(Ini());
    fs::create_directory(Ini());  // a folder in the file's place cannot be read
    // The old content shows that a failed load clears the text and does not leave it as it was.
    std::string text = "old";
    EXPECT_FALSE(LoadFileToString(Ini(), text));
    EXPECT_EQ(text, "");
    LoadSettingsFile(folder_, ini);
    EXPECT_TRUE(ini.IsEmpty());
}

TEST_F(SettingsFileTest, WriteFailureRaisesAndKeepsTheOldFile) {
    TSettingsIni ini;
    ini.WriteString("Optionen", "Speichern", "1");
    try {
        SaveSettingsFile(ini, folder_ / "missing");
        FAIL() << "no error";
    } catch (const InOutError& e) {
        // The error carries the errno value; ENOENT is 2, which is the number in the message.
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_STREQ(e.what(), "E/A-Fehler 2");
    }

    fs::create_directory(Ini());  // the file's name is taken by a folder: rename fails
    EXPECT_THROW(SaveSettingsFile(ini, folder_), InOutError);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"losmark.ini"});  // temporary file removed
    EXPECT_TRUE(fs::is_directory(Ini()));

    // Both permission errors share one text; other codes are shown by number.
    EXPECT_EQ(InOutErrorText(EACCES), "Dateizugriff verweigert");
    EXPECT_EQ(InOutErrorText(EPERM), "Dateizugriff verweigert");
    EXPECT_EQ(InOutErrorText(ENOSPC), "E/A-Fehler " + std::to_string(ENOSPC));
}

// A shared installation: the folder takes no new file, the settings file is writable.
TEST_F(SettingsFileTest, ReadOnlyFolderWritesTheFileInPlace) {
    WriteRaw(Ini(), ScrambleText("[Optionen]\r\nSpeichern=1\r\nCodiert=1\r\n"));
    ::chmod(Ini().c_str(), 0666);
    ::chmod(folder_.c_str(), 0555);
    // Has no Codiert key, so the new text is shorter than the old. Writing in place must also cut
    // the file, or the end of the old text would remain.
    TSettingsIni ini;
    ini.WriteString("Optionen", "Speichern", "1");
    {
        PermissionsApply apply;
        // Root is not bound by mode bits, and in that case the save would take the usual way
        // through a new file. The probe makes sure that the folder really refuses one.
        const int probe = ::open((folder_ / "probe").c_str(), O_WRONLY | O_CREAT, 0600);
        if (probe >= 0) ::close(probe);
        ASSERT_LT(probe, 0) << "the folder must refuse new files";
        SaveSettingsFile(ini, folder_);
        EXPECT_EQ(UnscrambleText(ReadRaw(Ini())), "[Optionen]\r\nSpeichern=1\r\n\r\n");
        SaveSettingsFile(TSettingsIni(), folder_);  // cannot be removed: left empty
    }
    ::chmod(folder_.c_str(), 0755);
    // The folder had to become writable again before this point, since TearDown cannot remove its
    // entries otherwise.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"losmark.ini"});
    EXPECT_EQ(ReadRaw(Ini()), "");
}

TEST_F(SettingsFileTest, SymbolicLinkStaysAndItsTargetIsReplaced) {
    const fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    WriteRaw(shared / "real.ini", ScrambleText("[Optionen]\r\nCodiert=1\r\n"));
    // The relative target is resolved from the folder of the link, not from the working folder of
    // the process.
    fs::create_symlink("shared/real.ini", Ini());
    TSettingsIni ini;
    ini.WriteString("Optionen", "Codiert", "0");
    SaveSettingsFile(ini, folder_);
    // Renaming a new file over the link itself would have turned it into a plain file and left
    // real.ini with the old text.
    EXPECT_TRUE(fs::is_symlink(Ini()));
    EXPECT_EQ(UnscrambleText(ReadRaw(shared / "real.ini")), "[Optionen]\r\nCodiert=0\r\n\r\n");
    // FolderEntries does not descend into sub-folders, and a temporary file for the target would
    // lie next to the target.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(shared)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"real.ini"});  // no temporary file left
}

TEST_F(SettingsFileTest, PlainFileRoutines) {
    const fs::path file = folder_ / "Losmark.txt";
    std::string text;
    EXPECT_FALSE(LoadFileToString(file, text));

    // False does not mean that no file was made: an empty text gives false although the file now
    // exists.
    EXPECT_FALSE(SaveStringToFile(file, "", true));  // created, nothing written
    ASSERT_TRUE(fs::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // An empty file and a missing one give the same result; telling them apart needs a separate
    // check for existence.
    EXPECT_FALSE(LoadFileToString(file, text));  // empty file

    EXPECT_TRUE(SaveStringToFile(file, "abcdef\r\n", true));
    EXPECT_TRUE(LoadFileToString(file, text));
    EXPECT_EQ(text, "abcdef\r\n");

    // Without create the text is written over the start of the file.
    EXPECT_TRUE(SaveStringToFile(file, "XY", false));
    // Two bytes are replaced and the other six stay, so this mode does not shorten a longer file.
    EXPECT_EQ(ReadRaw(file), "XYcdef\r\n");

    EXPECT_TRUE(CreateOrEmptyFile(file));
    EXPECT_EQ(ReadRaw(file), "");
    EXPECT_FALSE(CreateOrEmptyFile(folder_ / "missing" / "x.txt"));
    EXPECT_FALSE(SaveStringToFile(folder_ / "missing" / "x.txt", "abc", false));
}
