/*
 * Checks boot manager detection, saving and restoring the first track, and taking over stored disk
 * geometry, on temporary disk images. Tests compose a track with FirstTrackBuilder, write it to an
 * image and call the engine with the drive data from TempDisks. Sector 3 is scrambled on disk but
 * plain in the builder and in saved files, so it is compared apart from the other sectors. The
 * shell tools cmp and dd compare files and images without going through the engine.
 */
#include "engine/bootmgr/boot_track.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/bootmgr/partition_list.h"
#include "support/first_track_builder.h"
#include "support/temp_disks.h"

// Fields of packed records are compared as copies (+field): the assertions take references, and a
// reference to a misaligned member is undefined.
namespace {

namespace fs = std::filesystem;
using dvtest::FirstTrackBuilder;
using dvtest::RunCommand;
using dvtest::ShellQuote;

// Paths go into shell commands, where an unquoted space would split them.
std::string Q(const fs::path& p) { return ShellQuote(p.string()); }

// Replaces an existing file, and an empty vector gives a file of zero bytes. The stream closes at
// the end of the statement, so the data can be read at once.
void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BootTrack, DetectsTheBootManagerAndItsDataVersion) {
  dvtest::TempDisks disks({{16, 16, 63}});
  struct Case {
    const char* what;
    int v1, v2, v3;  // version per sector 1, 2, 3; -1 unmarked
    bool installed, outdated;
  };
  // One marked sector is enough for installed. In these cases outdated means that a marked sector
  // has a version below 6: the 5 in "6 6 5" sets it, while 7 does not.
  const Case cases[] = {
      {"6 6 5", 6, 6, 5, true, true},
      {"only sector 2", -1, 6, -1, true, false},
      {"none", -1, -1, -1, false, false},
      {"7 6 7", 7, 6, 7, true, false},
      {"only sector 3, version 2", -1, -1, 2, true, true},
  };
  for (const Case& c : cases) {
    FirstTrackBuilder b = FirstTrackBuilder::Installed(disks.Info(0));
    const int v[3] = {c.v1, c.v2, c.v3};
    for (int n = 1; n <= 3; ++n) {
      // Sectors count from 1 and the array from 0. A new builder for each case keeps marks from
      // carrying over.
      if (v[n - 1] < 0) b.Unmark(n);
      else b.Mark(n, static_cast<std::uint8_t>(v[n - 1]));
    }
    b.WriteTo(disks, 0);
    // All three start true, so a call that leaves a flag unwritten cannot pass where false is
    // expected.
    bool installed = true, outdated = true, incompatible = true;
    EXPECT_EQ(DetectBootManager(disks.Info(0), installed, outdated, incompatible), rc::Ok) << c.what;
    EXPECT_EQ(installed, c.installed) << c.what;
    EXPECT_EQ(outdated, c.outdated) << c.what;
    EXPECT_FALSE(incompatible);
  }
  // The mark in the form of sector 0 (bytes 3 and 4) counts too.
  FirstTrackBuilder b(16, 63);
  b.Sector(1)[3] = 'C';
  b.Sector(1)[4] = 'e';
  // Byte 509 holds the data version. With 6 here the track counts as installed and not outdated.
  b.Sector(1)[509] = 6;
  b.WriteTo(disks, 0);
  bool installed = false, outdated = true, incompatible = true;
  EXPECT_EQ(DetectBootManager(disks.Info(0), installed, outdated, incompatible), rc::Ok);
  EXPECT_TRUE(installed);
  EXPECT_FALSE(outdated);

  // A copy of a valid hard disk with only the drive number changed, so the refusal rests on that
  // number alone.
  TDriveInfo floppy = disks.Info(0);
  floppy.Drive = 0x00;
  EXPECT_EQ(DetectBootManager(floppy, installed, outdated, incompatible), rc::InvalidDrive);
  // installed was still true from the call before, so the refusing call has to clear the flags
  // itself.
  EXPECT_FALSE(installed || outdated || incompatible);
}

TEST(BootTrack, SavedTrackMatchesTheDiskWithSector3Plain) {
  dvtest::TempDisks disks({{40, 4, 17}});
  FirstTrackBuilder b = FirstTrackBuilder::Installed(disks.Info(0));
  b.ManagerPassword("GEHEIM").ProfilePassword(0, "pw");
  b.WriteTo(disks, 0);
  const fs::path file = disks.Folder() / "track.mbr";
  {
    std::ofstream(file) << "an older save";
  }
  // The older file is open to everyone, and the save must replace its mode as well as its content.
  fs::permissions(file, fs::perms::all);
  ASSERT_EQ(SaveBootTrack(disks.Info(0), file.string()), rc::Ok);

  // 19 records cover LBA 0 to 18, which on this disk of 17 sectors per track runs into the second
  // track.
  EXPECT_EQ(fs::file_size(file), 19u * 512);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // dd + cmp: every sector but 3 as on the disk; sector 3 differs there (scrambled on disk).
  const fs::path img = disks.ImagePath(0);
  int code = -1;
  // 1536 bytes are sectors 0 to 2.
  RunCommand("cmp -n 1536 " + Q(file) + " " + Q(img), &code);
  EXPECT_EQ(code, 0);
  // Skips 4 * 512 = 2048 bytes and compares 15 sectors, 4 to 18, which leaves out only sector 3.
  RunCommand("cmp -i 2048 -n 7680 " + Q(file) + " " + Q(img), &code);
  EXPECT_EQ(code, 0);
  const fs::path s3disk = disks.Folder() / "s3.disk", s3file = disks.Folder() / "s3.file";
  RunCommand("dd if=" + Q(img) + " of=" + Q(s3disk) + " bs=512 skip=3 count=1 status=none && dd if=" + Q(file) +
                 " of=" + Q(s3file) + " bs=512 skip=3 count=1 status=none && cmp -s " + Q(s3disk) + " " + Q(s3file),
             &code);
  // cmp exits with 1 when its inputs differ.
  EXPECT_EQ(code, 1);
  const std::vector<std::uint8_t> saved = ReadFile(file);
  // The builder's bytes hold sector 3 before scrambling, so a match shows that the save has undone
  // the scrambling.
  EXPECT_TRUE(std::equal(saved.begin() + 1536, saved.begin() + 2048, b.Bytes().begin() + 1536));

  // 19 records are more than one track of 17 sectors.
  EXPECT_EQ(RestoreBootTrack(disks.Info(0), file.string()), rc::InvalidParameter);
}

TEST(BootTrack, FailedSaveKeepsThePreviousFile) {
  // A save needs 19 sectors and the whole disk has 1 * 1 * 17.
  dvtest::TempDisks disks({{1, 1, 17}});  // 17 sectors: the track cannot be read
  const fs::path file = disks.Folder() / "track.mbr";
  {
    std::ofstream(file) << "previous";
  }
  EXPECT_EQ(SaveBootTrack(disks.Info(0), file.string()), rc::OutOfRange);
  EXPECT_EQ(ReadFile(file), (std::vector<std::uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
  // A third entry would be a temporary file left behind by the failed save.
  EXPECT_EQ(std::distance(fs::directory_iterator(disks.Folder()), fs::directory_iterator()), 2);  // image + file

  dvtest::TempDisks big({{16, 16, 63}});
  EXPECT_EQ(SaveBootTrack(big.Info(0), (big.Folder() / "no" / "x.mbr").string()), rc::FolderNotOpened);
  TDriveInfo floppy = big.Info(0);
  floppy.Drive = 0x01;
  EXPECT_EQ(SaveBootTrack(floppy, (big.Folder() / "x.mbr").string()), rc::InvalidDrive);
  EXPECT_FALSE(fs::exists(big.Folder() / "x.mbr"));
}

TEST(BootTrack, RestoreWritesWholeRecordsFromLba0) {
  dvtest::TempDisks disks({{16, 16, 63}});
  // The pattern makes sectors that the restore did not write recognizable afterwards.
  const std::vector<std::uint8_t> before(20 * 512, 0xEE);
  disks.WriteRaw(0, 0, before);
  FirstTrackBuilder b = FirstTrackBuilder::Installed(disks.Info(0));
  b.ManagerPassword("ABC");
  const fs::path file = disks.Folder() / "ten.mbr";
  std::vector<std::uint8_t> ten(b.Bytes().begin(), b.Bytes().begin() + 10 * 512);
  // 10 * 512 + 100 = 5220 bytes still give ten whole records.
  ten.resize(ten.size() + 100, 0x11);  // a partial record is ignored
  WriteFile(file, ten);

  ASSERT_EQ(RestoreBootTrack(disks.Info(0), file.string()), rc::Ok);
  int code = -1;
  RunCommand("cmp -n 1536 " + Q(file) + " " + Q(disks.ImagePath(0)), &code);
  EXPECT_EQ(code, 0);
  // 3072 bytes are the six sectors 4 to 9, the rest of the ten records after sector 3.
  RunCommand("cmp -i 2048 -n 3072 " + Q(file) + " " + Q(disks.ImagePath(0)), &code);
  EXPECT_EQ(code, 0);
  // Sector 3 was scrambled on its way to the disk.
  std::vector<std::uint8_t> s3(b.Bytes().begin() + 1536, b.Bytes().begin() + 2048);
  // Scrambles the plain sector with the test's own routine, so the engine's result is compared
  // with a second implementation.
  FirstTrackBuilder::Scramble(s3.data());
  EXPECT_EQ(disks.ReadRaw(0, 3), s3);
  // LBA 10 on is untouched.
  EXPECT_EQ(disks.ReadRaw(0, 10, 10), std::vector<std::uint8_t>(10 * 512, 0xEE));
}

TEST(BootTrack, RestoreRefusals) {
  dvtest::TempDisks disks({{16, 16, 63}});
  const fs::path folder = disks.Folder();
  // 25 records would fit into a track of 63 sectors, so this refusal comes from a limit other than
  // the track length.
  WriteFile(folder / "25.mbr", std::vector<std::uint8_t>(25 * 512, 1));
  WriteFile(folder / "empty.mbr", {});
  WriteFile(folder / "short.mbr", std::vector<std::uint8_t>(511, 1));
  const std::pair<fs::path, TResult> cases[] = {
      {folder / "25.mbr", rc::InvalidParameter},   {folder / "empty.mbr", rc::InvalidParameter},
      {folder / "short.mbr", rc::InvalidParameter}, {folder / "missing.mbr", rc::FileNotOpened},
      {folder / "no" / "x.mbr", rc::FolderNotOpened},
  };
  for (const auto& [file, expected] : cases) EXPECT_EQ(RestoreBootTrack(disks.Info(0), file.string()), expected) << file;
  // The fresh image is all zero while the files are filled with ones, so even a partly done
  // restore would show here.
  EXPECT_EQ(disks.ReadRaw(0, 0, 19), std::vector<std::uint8_t>(19 * 512, 0));
}

// Disk 80h: 1000 cylinders x 16 heads x 63 sectors (MaxSector 1,007,999).
struct AdoptCase {
  const char* what;
  std::uint16_t cylinders;
  // Last LBA, one less than the number of sectors: 1009 * 16 * 63 - 1 = 1017071.
  std::uint32_t maxSector;
  std::uint16_t heads;
  TResult code;
  std::uint16_t expCyl, expHeads, expSpt;
  std::uint32_t expMax;
};

TEST(BootTrack, AdoptsStoredGeometryOnlyWhenCloseAndSound) {
  dvtest::TempDisks disks({{1000, 16, 63}});
  // Sectors per track are (maxSector + 1) / (cylinders * heads), rounded up: 1002000 / 16032 =
  // 62.5 gives 63, and 1015001 / 16000 gives 64, which is too many. The size must differ by less
  // than 1 %, so 1010 cylinders, exactly 10080 sectors more, are refused. With equal heads and
  // sectors a smaller cylinder count is not adopted, but 1057 cylinders with 15 heads are. Zero
  // cylinders or heads would make the divisor zero and give NoGeometry.
  const AdoptCase cases[] = {
      {"same", 1000, 1007999, 16, rc::Ok, 1000, 16, 63, 1007999},
      {"0.9 % above", 1009, 1017071, 16, rc::Ok, 1009, 16, 63, 1017071},
      {"0.9 % below, 15 heads", 1057, 998864, 15, rc::Ok, 1057, 15, 63, 998864},
      {"0.9 % below, same heads and sectors", 991, 998927, 16, rc::Ok, 1000, 16, 63, 1007999},
      {"0.6 % above", 1002, 1001999, 16, rc::Ok, 1002, 16, 63, 1001999},
      {"exactly 1 % above", 1010, 1018079, 16, rc::Ok, 1000, 16, 63, 1007999},
      {"1.5 % above", 1015, 1023119, 16, rc::Ok, 1000, 16, 63, 1007999},
      {"1.5 % below", 985, 992879, 16, rc::Ok, 1000, 16, 63, 1007999},
      {"64 sectors per track", 1000, 1015000, 16, rc::Ok, 1000, 16, 63, 1007999},
      {"256 heads", 63, 1007999, 256, rc::Ok, 1000, 16, 63, 1007999},
      {"fewer cylinders, same heads and sectors", 995, 995 * 1008 - 1, 16, rc::Ok, 1000, 16, 63, 1007999},
      {"no cylinders", 0, 1007999, 16, rc::NoGeometry, 1000, 16, 63, 1007999},
      {"no heads", 1000, 1007999, 0, rc::NoGeometry, 1000, 16, 63, 1007999},
  };
  for (const AdoptCase& c : cases) {
    FirstTrackBuilder b = FirstTrackBuilder::Installed(disks.Info(0));
    b.Geometry(c.cylinders, c.maxSector, c.heads).WriteTo(disks, 0);
    // AdoptStoredGeometry changes its argument, so each case needs a new copy of the real
    // geometry.
    TDriveInfo d = disks.Info(0);
    EXPECT_EQ(AdoptStoredGeometry(d), c.code) << c.what;
    EXPECT_EQ(+d.Cylinders, c.expCyl) << c.what;
    EXPECT_EQ(+d.Heads, c.expHeads) << c.what;
    EXPECT_EQ(+d.SectorsPerTrack, c.expSpt) << c.what;
    EXPECT_EQ(+d.MaxSector, c.expMax) << c.what;
  }
}

TEST(BootTrack, ListEntryJustPastTheDiskAddsOneCylinder) {
  dvtest::TempDisks disks({{1000, 16, 63}});
  FirstTrackBuilder b = FirstTrackBuilder::Installed(disks.Info(0));
  // Ends at 63 + 1007937 - 1 = 1007999, the last sector of the disk, and so does not extend it.
  b.ListEntry(0, 0x80, 63, 1000 * 1008 - 63, 0x06, "DOS");
  b.ListEntry(1, 0x00, 1000 * 1008, 1008, 0x83, "past");  // on cylinder 1000
  b.WriteTo(disks, 0);
  TDriveInfo d = disks.Info(0);
  EXPECT_EQ(AdoptStoredGeometry(d), rc::Ok);
  EXPECT_EQ(+d.Cylinders, 1001);
  // One cylinder is 16 * 63 = 1008 sectors, which makes the new last sector 1009007.
  EXPECT_EQ(+d.MaxSector, 1007999u + 1008);

  // The own partition on the last cylinder changes nothing.
  FirstTrackBuilder own = FirstTrackBuilder::Installed(disks.Info(0));
  // 999 * 1008 is the start of cylinder 999, the last one when counting from 0.
  own.OwnPartition(999 * 1008).WriteTo(disks, 0);
  d = disks.Info(0);
  EXPECT_EQ(AdoptStoredGeometry(d), rc::Ok);
  EXPECT_EQ(+d.Cylinders, 1000);
  EXPECT_EQ(+d.MaxSector, 1007999u);
}

TEST(BootTrack, UnitStartAdoptsOnlyOnDisksWithTheBootManager) {
  dvtest::TempDisks disks({{1000, 16, 63}, {1000, 16, 63}});
  FirstTrackBuilder::Installed(disks.Info(0)).Geometry(1009, 1017071, 16).WriteTo(disks, 0);
  // Same stored geometry as on disk 0, but without marks, so the missing boot manager alone
  // decides the outcome.
  FirstTrackBuilder::Installed(disks.Info(1)).Geometry(1009, 1017071, 16).Unmark(1).Unmark(2).Unmark(3).WriteTo(disks, 1);
  // Works on the global DriveTable instead of a copy, so the images have to be written before this
  // call.
  BootManagerUnitStart();
  EXPECT_EQ(+DriveTable[0].Cylinders, 1009);
  EXPECT_EQ(+DriveTable[0].MaxSector, 1017071u);
  EXPECT_EQ(+DriveTable[1].Cylinders, 1000);
  EXPECT_EQ(+DriveTable[1].MaxSector, 1007999u);
}

}  // namespace
