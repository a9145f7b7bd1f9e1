/*
 * Checks how a drive letter is traced to its sectors and, if there is one, its block device and
 * mount point, and how those sectors are copied to an image file. The lookups get a mountinfo text
 * and a folder tree in place of the real system, so they need no devices. The copy is opened once
 * and then stepped until it is done, with the error text filled in on failure.
 */
#include "platform/letter_volume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_disks.h"

namespace {

namespace fs = std::filesystem;

// Ends the text with a line feed, as the files under /sys do, so the reader has to cope with it.
void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

std::vector<std::uint8_t> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LetterVolume, MountPointOfADeviceNumber) {
  // In each line the third field is the device number, the fourth the folder inside the file
  // system and the fifth the mount point, where \040 stands for a blank.
  const std::string mountinfo =
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "40 27 8:17 /sub /srv/bind rw - vfat /dev/sdb1 rw\n"
      "41 27 8:17 / /media/USB\\040STICK rw,nosuid - vfat /dev/sdb1 rw\n"
      "42 27 8:18 /data /mnt/data rw - vfat /dev/sdb2 rw\n"
      "43 27 8:170 / /mnt/other rw - vfat /dev/sdk10 rw\n";
  const struct {
    const char* number;
    const char* mountPoint;
  } cases[] = {
      {"8:17", "/media/USB STICK"},  // the root mount wins over an earlier bind of a sub-folder
      {"8:18", "/mnt/data"},         // only a sub-folder is mounted
      {"8:1", ""},
      {"8:170", "/mnt/other"},
      {"0:20", "/proc"},
  };
  // Numbers must match as a whole: "8:1" is a prefix of "8:17" and "8:170" but finds nothing.
  for (const auto& c : cases) EXPECT_EQ(win::MountPointIn(mountinfo, c.number), c.mountPoint) << c.number;
}

// A disk "sdb" in a tree laid out as /sys/class/block: two partitions and a folder that is none.
TEST(LetterVolume, BlockDeviceOfASectorRange) {
  dvtest::TempDir sys;
  WriteText(sys / "sdb" / "size", "1000000");
  WriteText(sys / "sdb" / "dev", "8:16");
  for (const auto& [name, start, size] :
       {std::tuple{"sdb1", "2048", "204800"}, std::tuple{"sdb2", "206848", "100000"}}) {
    WriteText(sys / "sdb" / name / "partition", "1");
    WriteText(sys / "sdb" / name / "start", start);
    WriteText(sys / "sdb" / name / "size", size);
  }
  // Has the same size as sdb1 but no "partition" file, so it must not be taken for a partition.
  WriteText(sys / "sdb" / "queue" / "size", "204800");
  const std::string root = sys.Path().string();
  // Start and count must both fit exactly. One sector less than sdb1 finds nothing, and the whole
  // disk matches only from 0 with its full size.
  const struct {
    const char* disk;
    std::uint64_t start, count;
    const char* device;
  } cases[] = {
      {"sdb", 2048, 204800, "sdb1"},  {"sdb", 206848, 100000, "sdb2"}, {"sdb", 2048, 204799, ""},
      {"sdb", 0, 1000000, "sdb"},     {"sdb", 0, 204800, ""},           {"sdc", 2048, 204800, ""},
      {"", 0, 1000000, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(win::BlockDeviceAt(c.disk, c.start, c.count, root), c.device) << c.disk << " " << c.start << "+" << c.count;
  EXPECT_EQ(win::KernelNameOf((sys / "sdb" / "size").string(), root), "") << "a regular file";
}

// A letter over an image has no block device; its copy holds exactly its sectors, zeros as holes.
TEST(LetterVolume, LetterOverAnImageIsCopiedSectorForSector) {
  // One cylinder has 255 x 63 = 16065 sectors. The volume starts at 63 and has 64197 sectors, so
  // it ends with the fourth cylinder at sector 64259.
  const std::uint32_t count = 4 * 16065 - 63;
  dvtest::TempDisks disks({{8, 255, 63}}, {{'C', 0, 63, count}});
  const std::vector<std::uint8_t> mark(512, 0xA5), outside(512, 0x5A);
  // The sectors just before and just after the volume hold another pattern, so a copy that is off
  // by one sector at either end differs.
  disks.WriteRaw(0, 62, outside);
  disks.WriteRaw(0, 63, mark);
  disks.WriteRaw(0, 63 + count - 1, mark);
  disks.WriteRaw(0, 63 + count, outside);

  EXPECT_FALSE(win::FindLetterVolume('D'));
  const std::optional<win::LetterVolume> volume = win::FindLetterVolume('c');
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->Letter, 'C');
  EXPECT_EQ(volume->StartSector, 63u);
  EXPECT_EQ(volume->SectorCount, count);
  EXPECT_EQ(volume->DeviceName, "");

  const fs::path file = disks.Folder() / "C.img";
  win::TRangeCopy copy(*volume);
  std::string error;
  ASSERT_TRUE(copy.Open(file.string(), error)) << error;
  int steps = 0;
  while (!copy.Done()) {
    // The step is 6145 sectors, and 64197 is ten times that plus 2747, so the copy ends with a
    // partial step.
    ASSERT_TRUE(copy.Step(3 * 1024 * 1024 + 512, error)) << error;
    // Ends the test if Step reports success without getting any further.
    ASSERT_LT(++steps, 100);
  }
  EXPECT_EQ(copy.Percent(), 100);
  EXPECT_EQ(ReadFile(file), disks.ReadRaw(0, 63, count));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // st_blocks counts units of 512 bytes. Only the first and last sector hold data, so far less
  // than a tenth may be allocated.
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{count} * 512 / 10) << "zeros are holes";

  win::TRangeCopy again(*volume);
  EXPECT_FALSE(again.Open(file.string(), error)) << "an existing file is never reused";
}

TEST(LetterVolume, AReadFailureStopsTheCopy) {
  auto memory = std::make_shared<win::MemoryBackend>(1024 * 512);
  auto faulty = std::make_shared<win::FaultyBackend>(memory);
  win::LetterVolume volume;
  volume.Store = faulty;
  // Not 0, so the message shows whether it names the sector on the disk or the one within the
  // volume.
  volume.StartSector = 100;
  volume.SectorCount = 500;
  dvtest::TempDir dir;
  win::TRangeCopy copy(volume);
  std::string error;
  ASSERT_TRUE(copy.Open((dir / "C.img").string(), error)) << error;
  faulty->FailNext(1, 23);
  // 1 << 20 bytes are 2048 sectors, more than the 500 of the volume, so the failure hits the step
  // that could have finished the copy; it must not count as done.
  EXPECT_FALSE(copy.Step(1 << 20, error));
  EXPECT_EQ(error, "read error 23 at sector 100");
  EXPECT_FALSE(copy.Done());
}

}  // namespace
