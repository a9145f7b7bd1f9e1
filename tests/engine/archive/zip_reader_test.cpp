/*
 * Runs ExtractZipFile on archives built in a temporary directory and checks its result code, the
 * extracted file and the message boxes shown. The fixture installs a recording message handler and
 * supplies one archive path and one output path, which the tests reuse from call to call. The
 * cases cover stored and imploded entries, refused and damaged ones, archives split into volumes
 * with and without a callback that locates the next one, data descriptors, archives made by
 * Info-ZIP, and output onto a floppy image.
 */
#include "engine/archive/zip_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <random>

#include "engine/common/messages.h"
#include "support/temp_disks.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using dvtest::Bytes;

// Answers a box with OK at once and keeps its text, so a test can compare the exact list of
// messages and never waits for a user.
class TBoxes : public IMessageHandler {
 public:
  int Show(const TMessageBox& box) override {
    texts.push_back(box.Text);
    return idbtn::OK;
  }
  void ShowPlain(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

class ZipReader : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageHandler(&boxes); }
  // The handler is installed as a bare pointer to a fixture member, so it has to be withdrawn
  // before boxes is destroyed.
  void TearDown() override { SetMessageHandler(nullptr); }

  // Writes to the same path on each call, so a new archive replaces the one before. A path
  // returned earlier then names the new contents; use it before building the next archive.
  std::string Archive(const std::vector<dvtest::ZipEntryLayout>& entries, bool marker = false) {
    const auto path = dir / "FreeDOS.bin";
    dvtest::WriteFile(path, dvtest::BuildZip(entries, marker));
    return path.string();
  }
  std::string Out() const { return (dir / "out.sys").string(); }
  std::string Text(const std::string& path) const {
    const Bytes b = dvtest::ReadFile(path);
    return std::string(b.begin(), b.end());
  }

  dvtest::TempDir dir;
  TBoxes boxes;
};

// "Hello" imploded in binary mode with the smallest dictionary, as a hand-checked stream.
Bytes ImplodedAiai() { return {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}; }

// Method 10 is the ZIP number for PKWARE DCL imploding. The CRC covers the 13 unpacked bytes, not
// the 8 stored ones, because the check is made on the output.
dvtest::ZipEntryLayout ImplodedEntry(const std::string& name) {
  dvtest::ZipEntryLayout e;
  e.Name = name;
  e.Method = 10;
  e.Data = ImplodedAiai();
  e.Crc = dvtest::ZipCrc(dvtest::ToBytes("AIAIAIAIAIAIA"));
  return e;
}

// DOS times in a ZIP carry no time zone. Reading the file time back as local time lets the tests
// expect the same clock values in whatever zone they run.
std::tm LocalMTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  return tm;
}

TEST(VolumeNames, NumberedFromTheArchiveName) {
  // k counts the volumes after the first, so the number in the name is k + 1, padded to three
  // digits: 9 gives .010. It comes from k and not from the old extension, as .002 with k = 2 gives
  // .003. With k = 0 the given extension is put back. A dot in a directory name is no extension,
  // so /a.b/FreeDOS stays as it is.
  const struct {
    const char* name;
    std::uint16_t k;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"/a/FreeDOS.bin", 1, "", "/a/FreeDOS.002"},
      {"/a/FreeDOS.bin", 9, "", "/a/FreeDOS.010"},
      {"/a/FreeDOS.bin", 99, "", "/a/FreeDOS.100"},
      {"/a/FreeDOS.002", 2, "", "/a/FreeDOS.003"},
      {"/a/FreeDOS.002", 0, ".bin", "/a/FreeDOS.bin"},
      {"/a.b/FreeDOS", 1, "", "/a.b/FreeDOS"},
  };
  for (const auto& c : cases) EXPECT_EQ(VolumeFileName(c.name, c.k, c.ext), c.expected) << c.name << " " << c.k;
}

TEST_F(ZipReader, ExtractsStoredAndImplodedEntriesWhateverTheCase) {
  // Placed behind another entry, so the search has to step over a.txt before it finds the name,
  // which also differs in case from the one asked for.
  auto kernel = dvtest::StoredEntry("kernel.sys", "kernel contents");
  kernel.ExternalAttributes = 0x21;  // read-only, archive
  const std::string zip = Archive({dvtest::StoredEntry("a.txt", "first"), kernel, ImplodedEntry("Command.com")});
  EXPECT_EQ(ExtractZipFile(zip, "KERNEL.SYS", Out(), nullptr), rc::Ok);
  EXPECT_EQ(Text(Out()), "kernel contents");
  const std::tm tm = LocalMTime(Out());
  // Packs the time into one number: 15:19:30 becomes 15 * 10000 + 19 * 100 + 30 = 151930.
  EXPECT_EQ(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec, 151930);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections; the result reads as
  // 2003-02-17.
  EXPECT_EQ((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday, 20030217);
  // The read-only attribute of the entry turns into a missing owner write permission.
  EXPECT_EQ(fs::status(Out()).permissions() & fs::perms::owner_write, fs::perms::none);

  // Uses a second path because Out() now holds a file without write permission.
  const std::string out2 = (dir / "command.com").string();
  EXPECT_EQ(ExtractZipFile(zip, "COMMAND.COM", out2, nullptr), rc::Ok);
  EXPECT_EQ(Text(out2), "AIAIAIAIAIAIA");
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(ZipReader, EmptyStoredEntryGetsItsTime) {
  const std::string zip = Archive({dvtest::StoredEntry("EMPTY.TXT", "")});
  EXPECT_EQ(ExtractZipFile(zip, "empty.txt", Out(), nullptr), rc::Ok);
  // There is no data to write, yet the file must be created and must still get the time of the
  // entry, checked by its minute.
  EXPECT_EQ(fs::file_size(Out()), 0u);
  EXPECT_EQ(LocalMTime(Out()).tm_min, 19);
}

TEST_F(ZipReader, FailuresLeaveNoOutputAndShowTheirMessage) {
  auto deflated = dvtest::StoredEntry("KERNEL.SYS", "xx");
  // Method 8 is deflate, which the reader refuses; the data is never expected to be unpacked.
  deflated.Method = 8;
  auto badCrc = dvtest::StoredEntry("KERNEL.SYS", "data");
  // Flipping one bit is enough to make the recorded CRC differ from that of the intact data.
  badCrc.Crc ^= 1;
  auto badImplode = ImplodedEntry("KERNEL.SYS");
  // Keeps 5 of the 8 bytes, so the stream stops before its end code and the decoder's own error
  // has to come through.
  badImplode.Data.resize(5);
  const struct {
    const char* what;
    std::vector<dvtest::ZipEntryLayout> entries;
    TResult expected;
    std::vector<std::string> messages;
  } cases[] = {
      {"method 8", {deflated}, rc::GeneralFailure, {}},
      {"crc mismatch", {badCrc}, rc::DataError, {}},
      {"broken implode stream", {badImplode}, rc::BootManagerIncompatible, {}},
      {"entry missing", {dvtest::StoredEntry("OTHER", "x")}, rc::InvalidFileData, {"Error# 3"}},
  };
  for (const auto& c : cases) {
    // The boxes and the output path outlive one round of the loop, so both are cleared; otherwise
    // a leftover message or file could decide the next case.
    boxes.texts.clear();
    fs::remove(Out());
    EXPECT_EQ(ExtractZipFile(Archive(c.entries), "KERNEL.SYS", Out(), nullptr), c.expected) << c.what;
    EXPECT_FALSE(fs::exists(Out())) << c.what;
    // Just the missing entry shows a box; the other failures are reported by their code alone.
    EXPECT_EQ(boxes.texts, c.messages) << c.what;
  }
}

TEST_F(ZipReader, MissingOrForeignArchiveGives11AndError6) {
  dvtest::WriteFile(dir / "plain.bin", dvtest::ToBytes("MZ not a zip"));
  // A file that does not exist and one without ZIP contents are answered alike, by the same code
  // and the same message.
  for (const std::string& archive : {(dir / "missing.bin").string(), (dir / "plain.bin").string()}) {
    boxes.texts.clear();
    EXPECT_EQ(ExtractZipFile(archive, "KERNEL.SYS", Out(), nullptr), rc::InvalidFileData);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Error# 6"});
    EXPECT_FALSE(fs::exists(Out()));
  }
}

TEST_F(ZipReader, NamesOf256BytesAreRefused) {
  // 255 bytes is the longest name accepted. This archive has to be read before the next one is
  // built, since both use the same path.
  const std::string zip255 = Archive({dvtest::StoredEntry(std::string(255, 'N'), "x")});
  EXPECT_EQ(ExtractZipFile(zip255, std::string(255, 'n'), Out(), nullptr), rc::Ok);
  const std::string zip256 = Archive({dvtest::StoredEntry(std::string(256, 'N'), "x")});
  // The name asked for is short, so the refusal is due to the length of the name stored in the
  // archive.
  EXPECT_EQ(ExtractZipFile(zip256, "X", Out(), nullptr), rc::InvalidParameter);
}

// Volumes cut anywhere: inside a header, inside the data, inside the central directory.
TEST_F(ZipReader, FollowsVolumesCutAnywhere) {
  std::mt19937 gen(3);
  std::string big(5000, '\0');
  for (char& c : big) c = static_cast<char>('A' + gen() % 26);
  const Bytes zip = dvtest::BuildZip(
      {dvtest::StoredEntry("FIRST.BIN", big), dvtest::StoredEntry("KERNEL.SYS", big.substr(0, 3000)),
       ImplodedEntry("COMMAND.COM")},
      true);
  // Each cut is a byte offset in the whole archive; the last one falls 100 bytes before its end.
  for (std::size_t cut : {std::size_t{10}, std::size_t{40}, std::size_t{2000}, zip.size() - 100}) {
    dir.Path();
    const auto first = dir / "FreeDOS.bin";
    // The list holds absolute offsets, not sizes. The second cut lies 3000 bytes after the first,
    // or one byte before the end where that would go too far, so there are three volumes and the
    // last has at least one byte. Cut 10 gives 10 and 3010.
    dvtest::WriteVolumes(first, zip, {cut, cut + 3000 < zip.size() - 1 ? cut + 3000 : zip.size() - 1});
    EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), nullptr), rc::Ok) << cut;
    EXPECT_EQ(Text(Out()), big.substr(0, 3000)) << cut;
    EXPECT_EQ(ExtractZipFile(first.string(), "COMMAND.COM", Out(), nullptr), rc::Ok) << cut;
    EXPECT_EQ(Text(Out()), "AIAIAIAIAIAIA") << cut;
    // Removes the later volumes so that the next round cannot read a leftover from this one.
    fs::remove(dir / "FreeDOS.002");
    fs::remove(dir / "FreeDOS.003");
  }
}

TEST_F(ZipReader, MissingVolumesAskTheCallbackOnce) {
  const Bytes zip = dvtest::BuildZip({dvtest::StoredEntry("KERNEL.SYS", std::string(400, 'k'))});
  const auto first = dir / "FreeDOS.bin";
  // The first volume keeps 100 bytes, so the 400 bytes of entry data must run on into the second,
  // which is then moved out of reach.
  dvtest::WriteVolumes(first, zip, {100});
  fs::create_directory(dir / "disk2");
  fs::rename(dir / "FreeDOS.002", dir / "disk2" / "FreeDOS.002");

  // With no callback there is nobody to ask, and the missing volume is a read error.
  EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), nullptr), rc::ReadError);

  int calls = 0;
  // The volume number is the same count that VolumeFileName takes, so 1 stands for FreeDOS.002.
  // The code 80 is just a value to recognise: it must come back unchanged as the result of the
  // extraction.
  auto giveUp = [&](std::uint16_t volume, std::string&, std::uint8_t) {
    ++calls;
    EXPECT_EQ(volume, 1);
    return TResult{80};
  };
  EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), giveUp), 80);
  EXPECT_EQ(calls, 1);

  // Claims success but leaves the name alone. The reader tries to open the file again, fails, and
  // must give up and not ask a second time.
  auto stillMissing = [&](std::uint16_t, std::string&, std::uint8_t) {
    ++calls;
    return rc::Ok;
  };
  calls = 0;
  EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), stillMissing), rc::FileNotOpened);
  EXPECT_EQ(calls, 1);

  // The callback answers by changing the name it receives by reference; extraction then goes on
  // with that file. maxLength tells it how long the name may be.
  auto nextDisk = [&](std::uint16_t, std::string& name, std::uint8_t maxLength) {
    EXPECT_EQ(maxLength, 255);
    name = (dir / "disk2" / "FreeDOS.002").string();
    return rc::Ok;
  };
  EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), nextDisk), rc::Ok);
  EXPECT_EQ(Text(Out()), std::string(400, 'k'));
}

// An archive whose name has no extension has no volume after the first (its name would be its own
// next volume): the entry's data or the central directory beyond its end is a missing volume.
TEST_F(ZipReader, ANameWithoutExtensionHasNoFurtherVolumes) {
  const Bytes zip = dvtest::BuildZip({dvtest::StoredEntry("KERNEL.SYS", std::string(400, 'k'))});
  // The directory has a dot on purpose: a search for the extension through the whole path would
  // find this one.
  fs::create_directory(dir / "a.b");
  const auto first = dir / "a.b" / "FREEDOS";
  // The ZIP end record takes 22 bytes, so a cut 30 bytes before the end also removes the tail of
  // the last directory entry.
  for (std::size_t cut : {std::size_t{100}, zip.size() - 30}) {  // in the data, in the central directory
    dvtest::WriteFile(first, Bytes(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(cut)));
    dvtest::WriteFile(dir / "rest", Bytes(zip.begin() + static_cast<std::ptrdiff_t>(cut), zip.end()));
    EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), nullptr), rc::ReadError) << cut;
    EXPECT_FALSE(fs::exists(Out())) << cut;

    std::vector<std::string> asked;
    // Builds a callback with a fixed answer. code and next are captured by value because the
    // returned lambda outlives them; asked is shared so that the calls add to one list. An empty
    // next leaves the suggested name unchanged.
    auto answer = [&](TResult code, std::string next) {
      return [&asked, code, next](std::uint16_t volume, std::string& name, std::uint8_t) {
        asked.push_back(std::to_string(volume) + " " + name);
        if (!next.empty()) name = next;
        return code;
      };
    };
    EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), answer(80, "")), 80) << cut;
    EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), answer(rc::Ok, "")), rc::FileNotOpened) << cut;
    // Both calls are offered the archive's own name, since no numbered name can be formed from it.
    EXPECT_EQ(asked, (std::vector<std::string>{"1 " + first.string(), "1 " + first.string()})) << cut;
    // The remainder under an unrelated name is accepted, so the callback is free to point to a
    // different file.
    EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), answer(rc::Ok, (dir / "rest").string())), rc::Ok)
        << cut;
    EXPECT_EQ(Text(Out()), std::string(400, 'k')) << cut;
    // The next round checks that a failed extraction leaves no file, so this successful output has
    // to go.
    fs::remove(Out());
  }
}

TEST_F(ZipReader, AnEmptyVolumeGives100) {
  const Bytes zip = dvtest::BuildZip({dvtest::StoredEntry("KERNEL.SYS", std::string(400, 'k'))});
  const auto first = dir / "FreeDOS.bin";
  // Two equal offsets make FreeDOS.002 an empty file. It can be opened but yields no byte, which
  // counts as a read error and not as a reason to go on to the third volume.
  dvtest::WriteVolumes(first, zip, {100, 100});
  EXPECT_EQ(ExtractZipFile(first.string(), "KERNEL.SYS", Out(), nullptr), rc::ReadError);
  EXPECT_FALSE(fs::exists(Out()));
}

// Data descriptors: flag 8 with or without signature (its CRC counts), flag 8 without a size is
// refused, flag 4 skips 12 bytes only when no header follows at once.
TEST_F(ZipReader, DataDescriptors) {
  auto streamed = dvtest::StoredEntry("KERNEL.SYS", "streamed");
  streamed.Flags = 8;
  // With no usable CRC in the local header, the value in the descriptor is the one to check
  // against.
  streamed.LocalCrcZero = true;
  dvtest::Bytes d = {0x50, 0x4B, 0x07, 0x08};
  // Appends the CRC with its low byte first, as ZIP stores numbers.
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(streamed.Crc >> (8 * i)));
  // Fills the two size fields with zeros. Extraction still succeeds, so the length of the data is
  // not taken from here.
  d.insert(d.end(), 8, 0);
  streamed.Descriptor = d;
  auto before = dvtest::StoredEntry("FIRST", "abc");
  before.Flags = 8;
  before.Descriptor.assign(12, 0);  // without signature
  // Reaching the second entry proves that the 12 bytes after the first were skipped, although no
  // signature marks them.
  EXPECT_EQ(ExtractZipFile(Archive({before, streamed}), "KERNEL.SYS", Out(), nullptr), rc::Ok);
  EXPECT_EQ(Text(Out()), "streamed");

  auto wrongCrc = streamed;
  // Index 4 is the first CRC byte after the four signature bytes. The data is intact, so the error
  // shows that this CRC is really compared.
  wrongCrc.Descriptor[4] ^= 1;
  EXPECT_EQ(ExtractZipFile(Archive({wrongCrc}), "KERNEL.SYS", Out(), nullptr), rc::DataError);

  // Flag 8 with a size of zero does not tell where the data ends, so the entry is refused even
  // though it is empty.
  auto sizeless = dvtest::StoredEntry("KERNEL.SYS", "");
  sizeless.Flags = 8;
  sizeless.Descriptor.assign(12, 0);
  EXPECT_EQ(ExtractZipFile(Archive({sizeless}), "KERNEL.SYS", Out(), nullptr), rc::InvalidFileData);

  auto level = dvtest::StoredEntry("LEVEL", "no descriptor follows");
  level.Flags = 4;
  auto old = dvtest::StoredEntry("OLD", "old descriptor");
  old.Flags = 4;
  // 0xEE cannot begin a header, which starts with the letter P, so the reader can tell these bytes
  // from a following entry.
  old.Descriptor.assign(12, 0xEE);
  // The wanted entry comes last, so it is found just when nothing is skipped after LEVEL and
  // exactly 12 bytes after OLD.
  EXPECT_EQ(ExtractZipFile(Archive({level, old, dvtest::StoredEntry("KERNEL.SYS", "k")}), "KERNEL.SYS", Out(),
                           nullptr),
            rc::Ok);
  EXPECT_EQ(Text(Out()), "k");
}

// Archives of Info-ZIP: stored, compression level 1 (flag 4 on stored, incompressible entries,
// one before the wanted one) and streamed to standard output (flag 8, CRC only in the descriptor).
TEST_F(ZipReader, ReadsInfoZipArchives) {
  // Random bytes do not shrink, so zip stores them even at level 1 and does not use deflate, which
  // the reader refuses.
  std::mt19937 gen(5);
  Bytes noise(3000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(gen());
  dvtest::WriteFile(dir / "noise.bin", noise);
  Bytes kernel(2000);
  for (auto& b : kernel) b = static_cast<std::uint8_t>(gen());
  dvtest::WriteFile(dir / "KERNEL.SYS", kernel);
  const std::string files = " noise.bin KERNEL.SYS";
  const std::string cd = "cd " + dvtest::ShellQuote(dir.Path().string()) + " && ";
  // The file names are appended to each command. The streaming one already has them before the
  // pipe, so its trailing # turns the appended copy into a shell comment.
  const char* commands[] = {"zip -q -0 a.zip", "zip -q -1 a.zip", "zip -q -0 - noise.bin KERNEL.SYS | cat > a.zip #"};
  for (const char* command : commands) {
    // zip updates an archive that already exists, which would mix the entries of two commands.
    fs::remove(dir / "a.zip");
    int exitCode = -1;
    dvtest::RunCommand(cd + command + files, &exitCode);
    ASSERT_EQ(exitCode, 0) << command;
    const std::string out = (dir / "got.sys").string();
    const TResult r = ExtractZipFile((dir / "a.zip").string(), "kernel.sys", out, nullptr);
    EXPECT_EQ(r, rc::Ok) << command;
    EXPECT_TRUE(dvtest::ReadFile(out) == kernel) << command;
  }
}

// Output on A: goes onto the floppy image through mtools, with the entry's time and DOS attributes.
TEST_F(ZipReader, ExtractsOntoTheFloppy) {
  dvtest::TempDisks disks({}, {}, {2880});
  const std::string image = disks.FloppyPath(0).string();
  int exitCode = -1;
  dvtest::RunCommand("mkfs.fat -F 12 " + dvtest::ShellQuote(image), &exitCode);
  ASSERT_EQ(exitCode, 0);
  // 40000 bytes fill 79 sectors of 512 bytes, so the file needs a chain of clusters and not just
  // one.
  auto kernel = dvtest::StoredEntry("KERNEL.SYS", std::string(40000, 'k'));
  // Adds up read-only 1, hidden 2 and system 4; mattrib shows them as SHR below.
  kernel.ExternalAttributes = 0x07;
  const std::string zip = Archive({kernel, ImplodedEntry("COMMAND.COM")});
  EXPECT_EQ(ExtractZipFile(zip, "kernel.sys", "A:\\KERNEL.SYS", nullptr), rc::Ok);
  EXPECT_EQ(ExtractZipFile(zip, "COMMAND.COM", "A:\\COMMAND.COM", nullptr), rc::Ok);
  // Turns off the mtools sanity checks on the disk format for the commands below.
  const std::string mt = "MTOOLS_SKIP_CHECK=1 ";
  EXPECT_EQ(dvtest::RunCommand(mt + "mtype -i " + dvtest::ShellQuote(image) + " ::COMMAND.COM"), "AIAIAIAIAIAIA");
  EXPECT_EQ(dvtest::RunCommand(mt + "mattrib -i " + dvtest::ShellQuote(image) + " ::KERNEL.SYS"),
            "     SHR     ::/KERNEL.SYS\n");
  EXPECT_NE(dvtest::RunCommand(mt + "mdir -a -i " + dvtest::ShellQuote(image) + " ::KERNEL.SYS").find("2003-02-17  15:19"),
            std::string::npos);
  // A failed extraction leaves nothing on the floppy either.
  auto bad = dvtest::StoredEntry("BAD.SYS", "x");
  bad.Crc ^= 1;
  EXPECT_EQ(ExtractZipFile(Archive({bad}), "BAD.SYS", "A:\\BAD.SYS", nullptr), rc::DataError);
  // The exact listing shows that BAD.SYS has no entry left; -a is needed to see the hidden
  // KERNEL.SYS.
  EXPECT_EQ(dvtest::RunCommand(mt + "mdir -b -a -i " + dvtest::ShellQuote(image) + " ::"), "::/KERNEL.SYS\n::/COMMAND.COM\n");
  // Checks without repairing. A zero exit means the FAT is consistent, so the failed file has left
  // no lost clusters behind either.
  dvtest::RunCommand("fsck.fat -n " + dvtest::ShellQuote(image), &exitCode);
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
