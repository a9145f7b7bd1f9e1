/*
 * Exercises the NT disk path against simulated devices, kept in memory or in image files. A test
 * describes disks, letters and floppies in a device map and installs it, which fills the global
 * PhysicalDriveMap and DriveTable; queries, sector transfers and volume locks then run on drive
 * numbers from those tables. Hard disks count from 0x80, letters use their character code, and
 * floppy units are 0x00 and 0x01. Transfers through a letter are compared with raw reads of the
 * image, so an error in the partition offset cannot cancel itself out. The device map tests also
 * cover the loader that reads the environment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "engine/disk/disk.h"
#include "engine/disk/nt_disk.h"
#include "support/memory_disks.h"
#include "support/required_tool.h"
#include "platform/win_device.h"
#include "support/temp_disks.h"

// Fields of packed records are compared as copies (+field): the assertions take references, and a
// reference to a misaligned member is undefined.
namespace {

using dvtest::LetterSpec;
using dvtest::TempDisks;

TEST(NtPath, RemovableDrivesAreSkippedAndModelsFollowTheMap) {
  win::DeviceMap map;
  AddMemoryDisk(map, {4, 16, 63, false, "FIRST DISK"});
  AddMemoryDisk(map, {4, 16, 63, true, "STICK"});
  AddMemoryDisk(map, {4, 16, 63, false, "THIRD DISK MODEL"});
  InstalledMap installed(map);
  ASSERT_EQ(installed.Code(), 0);
  // Index 0 stands for drive 0x80, index 1 for 0x81, and the value is the physical number. The
  // stick is physical drive 1 and gets no entry, so 0x81 leads to physical drive 2, and -1 marks
  // the end.
  EXPECT_EQ(PhysicalDriveMap[0], 0);
  EXPECT_EQ(PhysicalDriveMap[1], 2);
  EXPECT_EQ(PhysicalDriveMap[2], -1);
  EXPECT_TRUE(IsDrivePresent(0x81));
  EXPECT_FALSE(IsDrivePresent(0x82));
  EXPECT_EQ(LastHardDisk(), 0x81);
  // The model has to be looked up by physical number 2; taking the table index 1 would give
  // "STICK".
  EXPECT_EQ(DriveTable[1].NameText(), "THIRD DISK MODEL");
  EXPECT_EQ(DriveTable[0].NameText(), "FIRST DISK");
  EXPECT_EQ(CheckAdmin(), 0);
}

TEST(NtPath, ModelOfAPhysicalDriveAboveNineIsNotTakenFromAnother) {
  // The identification device has one digit: physical drive 10 must not answer as drive 0.
  win::DeviceMap map;
  AddMemoryDisk(map, {1, 1, 1, false, "FIRST DISK"});
  // Nine sticks take the physical numbers 1 to 9, so the next fixed disk is physical drive 10 but
  // the second hard disk.
  for (int n = 1; n <= 9; ++n) AddMemoryDisk(map, {1, 1, 1, true, "STICK"});
  AddMemoryDisk(map, {1, 1, 1, false, "ELEVENTH"});
  InstalledMap installed(map);
  ASSERT_EQ(installed.Code(), 0);
  ASSERT_EQ(PhysicalDriveMap[1], 10);
  EXPECT_EQ(DriveTable[0].NameText(), "FIRST DISK");
  // An empty name is the accepted answer; "FIRST DISK" would mean the 10 had been cut to one
  // digit.
  EXPECT_EQ(DriveTable[1].NameText(), "");
}

TEST(NtPath, NoHardDisks) {
  InstalledMap installed(win::DeviceMap{});
  EXPECT_EQ(LastHardDisk(), drv::None);
  EXPECT_EQ(CheckAdmin(), 5);
  TDriveInfo info;
  // 0x20 is neither a floppy unit, a letter nor a hard disk.
  EXPECT_EQ(GetDriveInfo(0x20, info), 15);
}

TEST(NtPath, CylindersStopAt65535) {
  win::DeviceMap map;
  auto store = std::make_shared<win::MemoryBackend>(0);
  // 70,000 cylinders of 1 head x 1 sector: 35 MB of memory.
  store = std::make_shared<win::MemoryBackend>(70000ull * 512);
  win::DiskDevice d;
  d.Store = store;
  d.Heads = 1;
  d.SectorsPerTrack = 1;
  map.Disks.push_back(d);
  InstalledMap installed(map);
  // The cylinder field has 16 bits, and 70000 would wrap to 4464. The count stops at 65535, and
  // MaxSector follows that capped count: 65535 * 1 * 1 - 1.
  EXPECT_EQ(+DriveTable[0].Cylinders, 65535);
  EXPECT_EQ(+DriveTable[0].MaxSector, 65534u);
}

TEST(NtPath, LetterLooksLikeItsDiskButStaysInsideItsPartition) {
  TempDisks disks({{8, 16, 63}}, {LetterSpec{'C', 0, 63, 1000}});
  TDriveInfo c;
  ASSERT_EQ(GetDriveInfo(0x43, c), 0);
  EXPECT_EQ(c.Drive, 0x43);
  // The record carries the geometry of the whole disk, although the letter covers just 1000
  // sectors from sector 63.
  EXPECT_EQ(+c.Heads, 16);
  EXPECT_EQ(+c.SectorsPerTrack, 63);
  std::vector<std::uint8_t> buf(512, 0x3C);
  ASSERT_EQ(WriteSector(c, 0, buf.data()), 0);
  // Sector 0 of the letter is sector 63 of the disk.
  EXPECT_EQ(disks.ReadRaw(0, 63), buf);
  // The letter's sectors run from 0 to 999, so 1000 is the first one outside, even though the disk
  // itself goes on.
  EXPECT_EQ(WriteSector(c, 1000, buf.data()), 201) << "beyond the partition: Windows' invalid parameter";
  win::PARTITION_INFORMATION p{};
  ASSERT_EQ(GetPartitionInfoNT(0x43, p), 0);
  EXPECT_EQ(+p.HiddenSectors, 63u);
  EXPECT_EQ(+p.StartingOffset, 63 * 512);
  EXPECT_TRUE(IsDrivePresent(0x43));
  EXPECT_FALSE(IsDrivePresent(0x44));
}

TEST(NtPath, VolumeLockHoldsItsHandle) {
  TempDisks disks({{8, 16, 63}}, {LetterSpec{'C', 0, 63, 1000}, LetterSpec{'D', 0, 2000, 1000}});
  TDriveInfo c, c2, d;
  ASSERT_EQ(GetDriveInfo(0x43, c), 0);
  // Copied before the lock, so c2 holds no handle and has to ask for a lock of its own.
  c2 = c;
  ASSERT_EQ(GetDriveInfo(0x44, d), 0);
  ASSERT_EQ(LockVolume(c), 0);
  EXPECT_NE(+c.Handle, -1);
  const TDriveInfo locked = c;  // keeps the lock's handle after the unlock closed it
  const std::vector<std::uint8_t> first(512, 7), second(512, 9);
  std::vector<std::uint8_t> buf = first;
  EXPECT_EQ(WriteSector(c, 1, buf.data()), 0);
  // Sector 1 of the letter lies at 63 + 1 on the disk.
  EXPECT_EQ(disks.ReadRaw(0, 64), first);
  EXPECT_EQ(LockVolume(c2), 5) << "a second holder of the same volume";
  // A refused lock must leave the record without a handle, or later transfers would go through one
  // that holds nothing.
  EXPECT_EQ(+c2.Handle, -1);
  EXPECT_EQ(LockVolume(d), 0) << "another letter of the same disk";
  EXPECT_EQ(UnlockVolume(c), 0);
  EXPECT_EQ(+c.Handle, -1);
  // A record's transfers go through its handle: the closed lock handle fails and writes nothing,
  // the unlocked record opens (and closes) a handle of its own.
  buf = second;
  EXPECT_NE(WriteSector(locked, 1, buf.data()), 0);
  // The first pattern still standing proves that the refused write did not reach the disk.
  EXPECT_EQ(disks.ReadRaw(0, 64), first);
  EXPECT_EQ(WriteSector(c, 1, buf.data()), 0);
  EXPECT_EQ(disks.ReadRaw(0, 64), second);
  EXPECT_EQ(+c.Handle, -1);
  // The record's handle is already -1, so there is nothing left to unlock and the call reports 6.
  EXPECT_EQ(UnlockVolume(c), 6);
  // The lock refused to c2 above is granted now, which shows that the unlock of c really released
  // the volume.
  EXPECT_EQ(LockVolume(c2), 0);
  EXPECT_EQ(UnlockVolume(c2), 0);
  EXPECT_EQ(UnlockVolume(d), 0);
  TDriveInfo disk = disks.Info(0);
  // A whole hard disk is not a volume, so its record cannot be locked.
  EXPECT_EQ(LockVolume(disk), 15);
}

TEST(NtPath, AFailedUnlockStillClosesTheHandle) {
  TempDisks disks({{8, 16, 63}}, {LetterSpec{'C', 0, 63, 1000}});
  TDriveInfo c;
  ASSERT_EQ(GetDriveInfo(0x43, c), 0);
  // A handle that holds no lock: the unlock request fails.
  c.Handle = win::CreateFileA("\\\\.\\C:", win::GENERIC_READ | win::GENERIC_WRITE, 0, win::OPEN_EXISTING, 0);
  ASSERT_NE(+c.Handle, win::INVALID_HANDLE_VALUE);
  // UnlockVolume sets the record's handle to -1, so the value is kept here for the check that it
  // was closed.
  const win::HANDLE held = c.Handle;
  EXPECT_EQ(UnlockVolume(c), 21);
  EXPECT_EQ(+c.Handle, -1);
  EXPECT_FALSE(win::CloseHandle(held)) << "already closed";
}

// Builds a sector with the 55 AA signature at its end. The tag fills the remaining bytes, so
// partitions that begin at the same sector number on different disks still differ in content.
std::vector<std::uint8_t> BootSector(std::uint8_t tag) {
  std::vector<std::uint8_t> s(512, tag);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

TEST(NtPath, DriveLetterOfAPartition) {
  // Two disks whose first partitions both begin at 63: C: on the first, D: on the second.
  TempDisks disks({{8, 16, 63}, {8, 16, 63}},
                  {LetterSpec{'C', 0, 63, 1000}, LetterSpec{'D', 1, 63, 1000}, LetterSpec{'E', 0, 2000, 500}});
  disks.WriteRaw(0, 63, BootSector(1));
  disks.WriteRaw(1, 63, BootSector(2));
  disks.WriteRaw(0, 2000, BootSector(3));
  DriveNum letter = 0;
  GetPartitionDriveLetter(0x80, 63, letter);
  EXPECT_EQ(letter, 'C');
  // C: also begins at 63, but on the other disk, so the start sector alone cannot decide.
  GetPartitionDriveLetter(0x81, 63, letter);
  EXPECT_EQ(letter, 'D');
  GetPartitionDriveLetter(0x80, 2000, letter);
  EXPECT_EQ(letter, 'E');
  // No letter begins at 4000; None must replace the 'E' still held from the call before.
  GetPartitionDriveLetter(0x80, 4000, letter);
  EXPECT_EQ(letter, drv::None);
}

TEST(NtPath, ALetterThatCannotBeVerifiedIsSkipped) {
  // C: lies on another disk at the same start and cannot be read; D: is the partition's letter.
  win::DeviceMap map;
  auto first = AddMemoryDisk(map, {});
  auto second = AddMemoryDisk(map, {});
  auto faulty = std::make_shared<win::FaultyBackend>(second);
  // The map keeps the wrapper in place of the second disk, so reads through C: can be made to fail
  // while the first disk stays readable.
  map.Disks[1].Store = faulty;
  map.Letters.push_back({'C', 1, 63, 500, false, 0});
  map.Letters.push_back({'D', 0, 63, 500, false, 0});
  auto boot = BootSector(9);
  std::copy(boot.begin(), boot.end(), first->Bytes().begin() + 63 * 512);
  InstalledMap installed(map);
  // Set after the map is installed, so that the installation itself does not meet the faults. The
  // count is far above what one lookup should need.
  faulty->FailNext(1000, win::ERROR_READ_FAULT);
  DriveNum letter = 0;
  GetPartitionDriveLetter(0x80, 63, letter);
  // The failed read of C: may neither end the search nor count as a match.
  EXPECT_EQ(letter, 'D');
}

TEST(NtPath, DriveLetterAmbiguousOrOnY) {
  TempDisks disks({{8, 16, 63}}, {LetterSpec{'C', 0, 63, 1000}, LetterSpec{'D', 0, 63, 1000},
                                  LetterSpec{'Y', 0, 2000, 500}});
  disks.WriteRaw(0, 63, BootSector(1));
  DriveNum letter = 0;
  GetPartitionDriveLetter(0x80, 63, letter);
  // With two equal candidates the lookup gives no letter instead of the first one found.
  EXPECT_EQ(letter, drv::None) << "the same partition under two letters";
  GetPartitionDriveLetter(0x80, 2000, letter);
  EXPECT_EQ(letter, drv::None) << "Y: is never tested";
}

TEST(DeviceMap, RefusesWhatItCannotServe) {
  dvtest::TempDir dir;
  auto tiny = dir / "tiny.img";
  // The comma expression creates the file by opening a stream and then yields its path for the
  // resize. 1008 sectors make one cylinder here; this image has 1007.
  std::filesystem::resize_file((std::ofstream(tiny), tiny), 16 * 63 * 512 - 512);
  auto ok = dir / "ok.img";
  std::filesystem::resize_file((std::ofstream(ok), ok), 16 * 63 * 512);
  // Another name of the same image: a link, another path, a hard link.
  const std::filesystem::path link = dir / "link.img", hard = dir / "hard.img";
  std::filesystem::create_symlink(ok, link);
  std::filesystem::create_hard_link(ok, hard);
  const std::string same = "names the same disk";
  // A floppy image, and loop devices over ok.img (one at an offset) with a second node of the first.
  const std::filesystem::path floppy = dir / "a.flp", twin = dir / "twin";
  // 1474560 bytes are 80 * 2 * 18 sectors of 512 bytes.
  std::filesystem::resize_file((std::ofstream(floppy), floppy), 1474560);
  dvtest::LoopDevice loop(ok), shifted(ok, 63 * 512);
  struct stat node {};
  // The order matters: stat fills in the device number that mknod then gives to the second node.
  // If any step fails, the loop device cases are left out and the others still run.
  const bool loops = !loop.Path().empty() && !shifted.Path().empty() && ::stat(loop.Path().c_str(), &node) == 0 &&
                     ::mknod(twin.c_str(), S_IFBLK | 0600, node.st_rdev) == 0;
  struct Case { std::string disks, letters; const char* fragment; std::string floppies = ""; };
  std::vector<Case> cases = {
      {tiny.string() + "@16/63", "", "smaller than one cylinder"},
      {ok.string() + "@0/63", "", "invalid geometry"},
      {ok.string() + "@16/64", "", "invalid geometry"},
      {(dir / "missing.img").string(), "", "missing.img"},
      {ok.string() + "@16/63#fast", "", "unknown flag"},
      {ok.string() + "@16/63", "C=1@0+10", "lacks"},
      {ok.string() + "@16/63", "C=0@1000+10", "outside"},
      {ok.string() + "@16/63", "C=0@0", "LETTER=DISK@START+COUNT"},
      {ok.string() + "@16/63:" + ok.string() + "@16/63", "", same.c_str()},
      {ok.string() + "@16/63:" + link.string() + "@16/63", "", same.c_str()},
      {link.string() + "@16/63:" + (dir / "." / "ok.img").string() + "@16/63", "", same.c_str()},
      {ok.string() + "@16/63:" + hard.string() + "@16/63#model=ZWEI", "", same.c_str()},
      // The rescue floppy would format the hard disk, or A: the floppy in B:.
      {ok.string() + "@16/63", "", same.c_str(), link.string() + "@2/18"},
      {"", "", same.c_str(), floppy.string() + ":" + (dir / "." / "a.flp").string()},
  };
  // An offset does not make a loop device another disk, since both lie over the same image. The
  // last case leaves the first floppy entry blank and names the disk in the second.
  if (loops)
    cases.insert(cases.end(), {
        {ok.string() + "@16/63:" + loop.Path() + "@16/63", "", same.c_str()},
        {loop.Path() + "@16/63:" + twin.string() + "@16/63", "", same.c_str()},
        {loop.Path() + "@16/63:" + shifted.Path() + "@16/63", "", same.c_str()},
        {ok.string() + "@16/63", "", same.c_str(), ":" + twin.string() + "@2/18"},
    });
  // All three variables are set in each round, so no case inherits a value from the one before.
  for (const auto& c : cases) {
    ::setenv("DVWIN_DISKS", c.disks.c_str(), 1);
    ::setenv("DVWIN_LETTERS", c.letters.c_str(), 1);
    ::setenv("DVWIN_FLOPPIES", c.floppies.c_str(), 1);
    win::DeviceMap map;
    std::string error;
    EXPECT_FALSE(win::LoadDeviceMapFromEnvironment(map, error)) << c.disks << " " << c.letters << " " << c.floppies;
    // The message is checked as well, because a case refused for some other reason would otherwise
    // pass.
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
  ::setenv("DVWIN_FLOPPIES", "", 1);
  // The counterpart to the refusals: equal content in a separate file is accepted, so identity
  // goes by the file and not by its bytes.
  const std::filesystem::path other = dir / "other.img";
  std::filesystem::copy_file(ok, other);
  ::setenv("DVWIN_DISKS", (ok.string() + "@16/63#model=TEST:" + other.string() + "@16/63").c_str(), 1);
  ::setenv("DVWIN_LETTERS", "c=0@63+100", 1);
  win::DeviceMap map;
  std::string error;
  ASSERT_TRUE(win::LoadDeviceMapFromEnvironment(map, error)) << error;
  EXPECT_EQ(map.Disks.size(), 2u) << "a copy of an image is another disk";
  EXPECT_EQ(map.Disks[0].Model, "TEST");
  // The letter was given as "c" and is stored in upper case.
  EXPECT_EQ(map.Letters[0].Letter, 'C');
  ::setenv("DVWIN_DISKS", "", 1);
  ::setenv("DVWIN_LETTERS", "", 1);
  // Placed last because FAIL and GTEST_SKIP both leave the test, and by now the other cases have
  // run and the variables are cleared. Under CI missing loop devices count as a failure, so the
  // gap cannot pass unnoticed.
  if (!loops) {
    const std::string why = !loop.Error().empty() ? loop.Error() : !shifted.Error().empty() ? shifted.Error() : "mknod failed";
    if (dvtest::UnderCi()) FAIL() << "no loop devices: " << why;
    GTEST_SKIP() << "no loop devices (as root): " << why;
  }
}

TEST(DeviceMap, DeviceNamesIgnoreCase) {
  TempDisks disks({{2, 16, 63}});
  for (const char* name : {"\\\\.\\PHYSICALDRIVE0", "\\\\.\\PhysicalDrive0", "\\\\.\\physicaldrive0"}) {
    win::HANDLE h = win::CreateFileA(name, win::GENERIC_READ, 0, win::OPEN_EXISTING, 0);
    EXPECT_NE(h, win::INVALID_HANDLE_VALUE) << name;
    win::CloseHandle(h);
  }
  // The map holds one disk, number 0, so a well-formed name with the next number must not open.
  EXPECT_EQ(win::CreateFileA("\\\\.\\PHYSICALDRIVE1", win::GENERIC_READ, 0, win::OPEN_EXISTING, 0),
            win::INVALID_HANDLE_VALUE);
}

TEST(Floppies, LettersAAndBAnswerWithTheFloppyUnit) {
  TempDisks disks({{2, 16, 63}}, {}, {2880});
  EXPECT_TRUE(IsDrivePresent(0x00));
  EXPECT_FALSE(IsDrivePresent(0x01));
  TDriveInfo a;
  // 0x41 is the letter A and reaches the floppy that IsDrivePresent knows as unit 0x00.
  ASSERT_EQ(GetDriveInfo(0x41, a), 0);
  EXPECT_EQ(+a.Cylinders, 80);
  EXPECT_EQ(+a.Heads, 2);
  EXPECT_EQ(+a.SectorsPerTrack, 18);
  std::vector<std::uint8_t> buf(512, 0x42);
  // 2879 is the last of the 2880 sectors, so the write covers the upper end of the range.
  ASSERT_EQ(WriteSector(a, 2879, buf.data()), 0);
  EXPECT_EQ(disks.ReadRawFile(disks.FloppyPath(0), 2879), buf);
  TDriveInfo unit;
  EXPECT_EQ(GetDriveInfo(0x00, unit), 15) << "floppy units have no record of their own on this path";
}

}  // namespace
