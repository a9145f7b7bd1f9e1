// The 32-bit side of the Windows 95/98 path: installing the library, calling it through the flat
// thunk, and the VWIN32 requests of drive letters, on the PC machine model.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/resource.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

#include "engine/common/system_services.h"
#include "engine/disk/disk_library.h"
#include "engine/disk/hdisk.h"
#include "engine/disk/qt_thunk.h"
#include "engine/disk/win9x_disk.h"
#include "support/memory_disks.h"
#include "platform/kernel16.h"
#include "platform/pc_machine.h"
#include "platform/vwin32_device.h"
#include "support/temp_disks.h"

namespace {

namespace fs = std::filesystem;

// Each test runs with TMPDIR set to a fresh folder of its own, so the library copies land in
// folder_ under names the test can work out. A test may first plant leftovers with Stale or Hold,
// then builds a map with Map, changes it as needed and hands it to Start. Leftovers have to be
// there before Start, because the clean-up under test happens during the start. The map stays
// installed as long as installed_ holds it, and resetting it is what stops the library.
class Win9xPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TMPDIR", temp_.Path().c_str(), 1);
    folder_ = temp_ / ("dvwin-" + std::to_string(::geteuid()));
    // The naming rule the tests expect: a tilde, the program's file name and a three-digit number
    // from File. A program called "demo" with number 2 gives "~demo.002".
    base_ = (folder_ / ("~" + fs::path(ProgramPath()).filename().string())).string();
  }
  void TearDown() override {
    // The map goes first, so the stop still sees the resource and the TMPDIR its start saw. Both
    // are process-wide and would otherwise leak into the next test.
    installed_.reset();
    UseBuiltDiskLibraryResource();
    ::unsetenv("TMPDIR");
  }
  win::DeviceMap Map(int disks = 1) {
    win::DeviceMap map;
    map.Platform = 1;
    // Stores are appended in disk order, so stores_[i] holds the bytes of disk i. Tests that add
    // another disk push its store too, to keep this true.
    for (int i = 0; i < disks; ++i) stores_.push_back(AddMemoryDisk(map, {4, 16, 63, false, "DISK " + std::to_string(i)}));
    return map;
  }
  int Start(win::DeviceMap map) {
    // The new InstalledMap is built before the assignment destroys an old one, so a test that
    // starts twice resets installed_ in between. When the constructor throws, installed_ stays
    // empty and TearDown has nothing to stop.
    installed_ = std::make_unique<InstalledMap>(std::move(map));
    return installed_->Code();
  }
  std::string File(int n) const {
    char digits[8];
    std::snprintf(digits, sizeof digits, ".%03d", n);
    return base_ + digits;
  }
  void Stale(int n) {
    fs::create_directories(folder_);
    // The mode must be owner-only whatever the umask is: a start refuses a folder open to others,
    // and the test would fail for the wrong reason.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(File(n)) << "stale";
  }
  // Another running copy: the file held with its lock.
  int Hold(int n) {
    Stale(n);
    // An flock lock belongs to this open file, not to the process, so it conflicts with the
    // library's own open in the same process. It lasts until the caller closes the returned
    // descriptor.
    int fd = ::open(File(n).c_str(), O_RDONLY);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return fd;
  }

  dvtest::TempDir temp_;
  fs::path folder_;
  std::string base_;
  // Shared with the map, so a test can plant or check disk bytes without going through the
  // library.
  std::vector<std::shared_ptr<win::MemoryBackend>> stores_;
  std::unique_ptr<InstalledMap> installed_;
};

TEST_F(Win9xPath, StaleCopiesAreDeletedAndTheFileGoesAtTheEnd) {
  Stale(0);
  Stale(1);
  ASSERT_EQ(Start(Map()), 0);
  EXPECT_EQ(DiskLibraryFile, File(0));
  EXPECT_NE(DiskLibrary, 0);
  EXPECT_FALSE(fs::exists(File(1)));
  EXPECT_EQ(fs::status(File(0)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  installed_.reset();
  EXPECT_FALSE(fs::exists(File(0)));
  EXPECT_EQ(DiskLibraryFile, "");
}

// File 0 has no holder and still survives: the clean-up ends at the held file 1 before it gets to
// 0. With both numbers taken, the new copy is written as number 2.
TEST_F(Win9xPath, AFileInUseStopsTheCleanUp) {
  Stale(0);
  int held = Hold(1);
  ASSERT_EQ(Start(Map()), 0);
  EXPECT_EQ(DiskLibraryFile, File(2));
  EXPECT_TRUE(fs::exists(File(0)));
  EXPECT_TRUE(fs::exists(File(1)));
  ::close(held);
}

TEST_F(Win9xPath, TwoRunningCopiesUseTwoFiles) {
  int held = Hold(0);
  ASSERT_EQ(Start(Map()), 0);
  EXPECT_EQ(DiskLibraryFile, File(1));
  ::close(held);
  // The copy we started holds its own file: a second start of ours sees it in use.
  int fd = ::open(File(1).c_str(), O_RDONLY);
  // A shared lock is refused only if someone holds an exclusive one. LOCK_NB makes the refusal an
  // immediate error; without it the test would wait forever on its own process.
  EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
  ::close(fd);
}

TEST_F(Win9xPath, StartFailuresGiveTheirCodes) {
  SetDiskLibraryResource(std::nullopt);
  EXPECT_EQ(Start(Map()), 6) << "no resource";
  UseBuiltDiskLibraryResource();
  installed_.reset();

  // A refused private folder: 6, and standard error names the folder and the reason.
  const std::string uid = std::to_string(::geteuid());
  // Each row puts the folder or TMPDIR into one refused state and gives the path and reason that
  // must appear on standard error. In the last two rows the path lies under the bad TMPDIR, so it
  // differs from folder_.
  const struct {
    const char* What;
    std::function<void()> Make;
    fs::path Folder;
    const char* Reason;
  } refusals[] = {
      {"open to others",
       [&] {
         fs::create_directories(folder_);
         fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
       },
       folder_, "open to other users"},
      {"a link",
       [&] {
         fs::create_directories(temp_ / "elsewhere");
         fs::create_directory_symlink(temp_ / "elsewhere", folder_);
       },
       folder_, "a link, not a folder"},
      {"a file", [&] { std::ofstream(folder_) << "x"; }, folder_, "not a folder"},
      {"TMPDIR missing", [&] { ::setenv("TMPDIR", (temp_ / "missing").c_str(), 1); },
       temp_ / "missing" / ("dvwin-" + uid), "No such file or directory"},
      {"TMPDIR a file",
       [&] {
         std::ofstream(temp_ / "file") << "x";
         ::setenv("TMPDIR", (temp_ / "file").c_str(), 1);
       },
       temp_ / "file" / ("dvwin-" + uid), "Not a directory"},
  };
  for (const auto& r : refusals) {
    r.Make();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Start(Map()), 6) << r.What;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(r.Folder.string() + ": " + r.Reason), std::string::npos) << r.What << ": " << err;
    installed_.reset();
    // remove_all deletes a link itself and not its target, so every row starts with nothing at
    // folder_.
    fs::remove_all(folder_);
    ::setenv("TMPDIR", temp_.Path().c_str(), 1);
  }
  if (::geteuid() == 0) {  // only root can give the folder to another user
    fs::create_directories(folder_);
    // Owner-only mode, so the foreign owner is the one thing left to refuse.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Start(Map()), 6) << "not ours";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(folder_.string() + ": owned by user 65534"), std::string::npos) << err;
    installed_.reset();
    fs::remove_all(folder_);
  }

  // A write that the file system refuses.
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
  // write fail with an error the library can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops to 4096 bytes. The hard limit is kept, because a process without
  // privileges could not raise it again afterwards.
  struct rlimit small = {4096, old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The code is kept and checked after the limit is lifted, so a failure report written to a file
  // is not cut off by it.
  int code = Start(Map());
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, 1);
  installed_.reset();
  EXPECT_TRUE(fs::is_empty(folder_)) << "the half-written file is deleted at the end";
}

TEST_F(Win9xPath, ALibraryThatDoesNotLoadRaisesAndIsDeleted) {
  // Static because the resource is passed as a span: the bytes must still exist when TearDown puts
  // the built one back.
  static const std::uint8_t garbage[] = {'n', 'o', 't', ' ', 'E', 'L', 'F'};
  SetDiskLibraryResource(std::span<const std::uint8_t>(garbage));
  try {
    Start(Map());
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_STREQ(e.what(), "LoadLibrary16 failed!");
  }
  // The exception left no InstalledMap whose destructor could stop the library, so the test stops
  // it by hand; this is what deletes the file.
  HDiskStop();
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(Win9xPath, TheLibraryRefusesWindowsNT) {
  win::DeviceMap map = Map();
  map.Quirks.EnhancedModeAL = 0;
  ::setenv("OS", "Windows_NT", 1);
  testing::internal::CaptureStdout();
  EXPECT_THROW(Start(map), EFOpenError);
  ::unsetenv("OS");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "This program cannot run under Windows NT/2000!\n");
  HDiskStop();
}

TEST_F(Win9xPath, MissingFunctionsAndThunkRaise) {
  ASSERT_EQ(Start(Map()), 0);
  try {
    GetProc16(DiskLibrary, "FormatTrack");
    FAIL() << "no exception";
  } catch (const EInvalidProc& e) {
    EXPECT_STREQ(e.what(), "GetProcAddress16 failed");
  }
  // The switch is global and must be turned back below. The final call then shows that the switch
  // alone caused the error.
  win::SetThunkEntryMissing(true);
  try {
    QTThunkStart();
    FAIL() << "no exception";
  } catch (const EThunkError& e) {
    EXPECT_STREQ(e.what(), "Flat thunks only supported under Windows 95");
  }
  win::SetThunkEntryMissing(false);
  EXPECT_NO_THROW(QTThunkStart());
}

TEST_F(Win9xPath, EveryBlockLivesForOneCall) {
  ASSERT_EQ(Start(Map(2)), 0);
  EXPECT_EQ(win::GlobalBlocksInUse(), 0u);
  TDriveInfo info = DriveTable[0];
  EXPECT_EQ(+info.Cylinders, 4);
  EXPECT_EQ(+info.ExtFlag, 1);
  EXPECT_EQ(info.NameText(), "DISK 0");
  EXPECT_EQ(DriveTable[1].NameText(), "DISK 1");
  // A marker: the query has to overwrite it with -1, the value of a record that holds no lock.
  info.Handle = 7;
  ASSERT_EQ(GetDriveInfoInt(0x80, info), 0);
  EXPECT_EQ(+info.Handle, -1);
  std::vector<std::uint8_t> buf(3 * 512, 0xEE);
  // This one read uses up all three failures, which is why the next read succeeds without any
  // reset.
  win::CurrentMachine().FailNextTransfers(0x80, 3, 0x10);
  EXPECT_EQ(BlockReadSector(DriveTable[0], 10, buf.data(), 3), 100);
  EXPECT_EQ(buf, std::vector<std::uint8_t>(3 * 512, 0xEE)) << "the caller's data came back";
  stores_[0]->Bytes()[10 * 512] = 0x42;
  EXPECT_EQ(BlockReadSector(DriveTable[0], 10, buf.data(), 3), 0);
  EXPECT_EQ(buf[0], 0x42);
  // A CHS read whose second track part fails every time: what the first part read still comes back.
  TDriveInfo chs = DriveTable[0];
  chs.ExtFlag = 0;
  for (int i = 0; i < 10; ++i) stores_[0]->Bytes()[(60 + i) * 512] = static_cast<std::uint8_t>(60 + i);
  std::vector<std::uint8_t> ten(10 * 512, 0xEE);
  // At 63 sectors a track, sectors 60 to 69 split into 3 on the first track and 7 on the next. The
  // script answers in pairs, first part good and second part failed, once for each of the three
  // tries. So sectors 60 to 62 arrive and the buffer keeps 0xEE from the fourth sector on.
  win::CurrentMachine().ScriptTransfers(0x80, {0, 0x10, 0, 0x10, 0, 0x10});
  EXPECT_EQ(BlockReadSector(chs, 60, ten.data(), 10), 100);
  EXPECT_EQ(ten[0], 60);
  EXPECT_EQ(ten[2 * 512], 62);
  EXPECT_EQ(ten[3 * 512], 0xEE);
  DriveNum letter = 0;
  // Finding no letter at that start sector is not an error: the call returns 0 and the letter is
  // drv::None.
  EXPECT_EQ(GetLDDNum(0x80, 63, letter), 0);
  EXPECT_EQ(letter, drv::None);
  // Counted after successful and failed calls alike, so a block left behind on an error path would
  // show here.
  EXPECT_EQ(win::GlobalBlocksInUse(), 0u);
  EXPECT_EQ(win::CurrentMachine().DosBlocksInUse(), 0u);
}

// Three units against two BIOS disks cannot be paired with certainty, so even the two real disks
// lose their names.
TEST_F(Win9xPath, ModelNamesOnlyWhenTheUnitsMatchTheDisks) {
  win::DeviceMap map = Map(2);
  stores_.push_back(AddMemoryDisk(map, {4, 16, 63, true, "CARD"}));  // an IDE unit, but no BIOS disk
  ASSERT_EQ(Start(map), 0);
  EXPECT_EQ(DriveTable[0].NameText(), "");
  EXPECT_EQ(DriveTable[1].NameText(), "");
}

class Win9xLetters : public Win9xPath {
 protected:
  win::DeviceMap LetterMap() {
    win::DeviceMap map = Map();
    // The letter starts at sector 63 of disk 0 and has 1000 sectors: its sector n is disk sector
    // 63 + n, and its last is 999.
    map.Letters.push_back(win::LetterDevice{'C', 0, 63, 1000});
    return map;
  }
  // Picks logged requests by the low 16 bits of ECX. The log keeps growing, so tests that count
  // requests clear it first.
  std::vector<win::Vwin32Call> Requests(std::uint32_t cx) {
    std::vector<win::Vwin32Call> calls;
    for (const auto& c : win::Vwin32Log())
      if ((c.In.reg_ECX & 0xFFFF) == cx) calls.push_back(c);
    return calls;
  }
};

TEST_F(Win9xLetters, VolumeRecordAndTransfers) {
  ASSERT_EQ(Start(LetterMap()), 0);
  TDriveInfo c;
  ASSERT_EQ(GetDriveInfo(0x43, c), 0);
  EXPECT_EQ(c.Drive, 0x43);
  EXPECT_EQ(+c.Cylinders, 4);
  EXPECT_EQ(+c.Heads, 16);
  EXPECT_EQ(+c.SectorsPerTrack, 63);
  EXPECT_EQ(+c.MaxSector, 999u);
  EXPECT_EQ(+c.Handle, -1);
  std::vector<std::uint8_t> buf(512, 0x5C);
  ASSERT_EQ(WriteSector(c, 2, buf.data()), 0);
  // Sector 2 of the letter is 63 + 2 = 65 on the disk.
  EXPECT_EQ(stores_[0]->Bytes()[65 * 512], 0x5C);
  EXPECT_EQ(ReadSector(c, 999, buf.data()), 0);
  DriveNum letter = 0;
  EXPECT_EQ(GetLDDNum(0x80, 63, letter), 0);
  EXPECT_EQ(letter, 'C');
}

TEST_F(Win9xLetters, RequestFailures) {
  struct Case {
    const char* Name;
    std::function<void(win::MachineQuirks&)> Quirks;
    bool Read;
    TResult Code;
  } cases[] = {
      {"ah 04h", [](auto& q) { q.AbsoluteIoErrors = {0x04}; }, true, 158},
      {"ah 80h", [](auto& q) { q.AbsoluteIoErrors = {0x80}; }, true, 21},
      {"ah 10h", [](auto& q) { q.AbsoluteIoErrors = {0x10}; }, true, 154},
      {"ah 40h", [](auto& q) { q.AbsoluteIoErrors = {0x40}; }, false, 156},
      {"ah 02h", [](auto& q) { q.AbsoluteIoErrors = {0x02}; }, false, 101},
      {"refused", [](auto& q) { q.RefusedVwin32Requests = {2}; }, true, 21},
      {"wrong length", [](auto& q) { q.Vwin32WrongLength = true; }, true, 1},
  };
  ASSERT_EQ(Start(LetterMap()), 0);
  TDriveInfo c;
  ASSERT_EQ(GetDriveInfo(0x43, c), 0);
  std::vector<std::uint8_t> buf(512);
  for (const Case& k : cases) {
    // Quirks are changed on the running machine and put back after each row, so failures do not
    // add up.
    win::MachineQuirks saved = win::CurrentMachine().Quirks();
    k.Quirks(win::CurrentMachine().Quirks());
    EXPECT_EQ(k.Read ? ReadSector(c, 1, buf.data()) : WriteSector(c, 1, buf.data()), k.Code) << k.Name;
    win::CurrentMachine().Quirks() = saved;
  }
  stores_[0]->SetReadOnly(true);
  EXPECT_EQ(WriteSector(c, 1, buf.data()), 150);
  // The device parameters: a refused request gives 21, a wrong length 1.
  win::CurrentMachine().Quirks().RefusedVwin32Requests = {1};
  EXPECT_EQ(GetDriveInfo(0x43, c), 21);
  // Cleared first, so the 1 below can only come from the wrong length.
  win::CurrentMachine().Quirks().RefusedVwin32Requests.clear();
  win::CurrentMachine().Quirks().Vwin32WrongLength = true;
  EXPECT_EQ(GetDriveInfo(0x43, c), 1);
}

TEST_F(Win9xLetters, FallBackToTheOlderCategory) {
  win::DeviceMap map = LetterMap();
  map.Quirks.RefuseVwin32Category48 = true;
  ASSERT_EQ(Start(map), 0);
  // Drops what the start logged; the counts below belong to GetDriveInfo alone.
  win::ClearVwin32Log();
  TDriveInfo c;
  ASSERT_EQ(GetDriveInfo(0x43, c), 0);
  EXPECT_EQ(+c.Heads, 16);
  EXPECT_EQ(Requests(0x4860).size(), 1u);
  EXPECT_EQ(Requests(0x0860).size(), 1u);
  EXPECT_EQ(Requests(0x086F).size(), 1u);
}

TEST_F(Win9xLetters, LockLevelsUnlockAndTheLockHandle) {
  win::DeviceMap map = LetterMap();
  map.Quirks.RefuseLockLevel3 = true;
  map.Quirks.RefuseUnlock48 = true;
  ASSERT_EQ(Start(map), 0);
  TDriveInfo c, other;
  ASSERT_EQ(GetDriveInfo(0x43, c), 0);
  // Copied before the lock, so this record has no handle and acts as a second user of the volume.
  other = c;
  win::ClearVwin32Log();
  ASSERT_EQ(LockVolume(c), 0);
  EXPECT_NE(+c.Handle, -1);
  ASSERT_EQ(Requests(0x484A).size(), 1u);
  // The high byte is the lock level and the low byte the drive, counted from A = 1: 0x303 is level
  // 3 on C. After the refusal the older category asks with 3, which is level 0 on C.
  EXPECT_EQ(Requests(0x484A)[0].In.reg_EBX, 0x303u);
  ASSERT_EQ(Requests(0x084A).size(), 1u);
  EXPECT_EQ(Requests(0x084A)[0].In.reg_EBX, 3u);
  EXPECT_EQ(LockVolume(other), 5) << "the volume is held by the first record";
  EXPECT_EQ(+other.Handle, -1);

  std::vector<std::uint8_t> buf(512);
  ASSERT_EQ(ReadSector(c, 0, buf.data()), 0);
  EXPECT_EQ(win::Vwin32Log().back().Handle, +c.Handle) << "the transfer used the lock's handle";
  EXPECT_EQ(win::Vwin32Log().back().Request, 2u);

  win::ClearVwin32Log();
  ASSERT_EQ(UnlockVolume(c), 0);
  EXPECT_EQ(+c.Handle, -1);
  EXPECT_EQ(Requests(0x486A).size(), 1u);
  EXPECT_EQ(Requests(0x086A).size(), 1u);
  auto resets = Requests(0x0001);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].In.reg_EAX & 0xFFFF, 0x710Du);
  // The first unlock set the handle to -1, so this record no longer owns a lock to give up.
  EXPECT_EQ(UnlockVolume(c), 6);
  EXPECT_EQ(LockVolume(other), 0) << "free again";
  EXPECT_EQ(UnlockVolume(other), 0);
  TDriveInfo disk = DriveTable[0];
  EXPECT_EQ(LockVolume(disk), 15);
}

// The size comes from the volume, 4 * 16 * 63 sectors, while heads and sectors stay 0. Code that
// divides by the geometry must check for this.
TEST_F(Win9xLetters, ALetterWithoutBiosUnitKeepsNoHeads) {
  win::DeviceMap map = Map();
  stores_.push_back(AddMemoryDisk(map, {4, 16, 63, true, ""}));
  map.Letters.push_back(win::LetterDevice{'E', 1, 0, 4 * 16 * 63});
  ASSERT_EQ(Start(map), 0);
  TDriveInfo e;
  ASSERT_EQ(GetDriveInfo(0x45, e), 0);
  EXPECT_EQ(+e.Heads, 0);
  EXPECT_EQ(+e.SectorsPerTrack, 0);
  EXPECT_EQ(+e.MaxSector, 4u * 16 * 63 - 1);
}

TEST_F(Win9xLetters, FloppyLettersAndUnits) {
  win::DeviceMap map = Map();
  auto floppy = std::make_shared<win::MemoryBackend>(1474560);
  // Marks the last sector: 1474560 / 512 = 2880 sectors, numbered 0 to 2879. Letter 0x41 and unit
  // 0x00 must both reach it.
  floppy->Bytes()[2879 * 512] = 0x99;
  win::FloppyDevice f;
  f.Store = floppy;
  map.Floppies[0] = f;
  ASSERT_EQ(Start(map), 0);
  EXPECT_TRUE(IsDrivePresent(0x00));
  EXPECT_FALSE(IsDrivePresent(0x01));
  TDriveInfo a;
  ASSERT_EQ(GetDriveInfo(0x41, a), 0);
  EXPECT_EQ(a.Drive, 0x41);
  EXPECT_EQ(+a.MaxSector, 2879u);
  std::vector<std::uint8_t> buf(512);
  ASSERT_EQ(ReadSector(a, 2879, buf.data()), 0);
  EXPECT_EQ(buf[0], 0x99);
  TDriveInfo unit;
  ASSERT_EQ(GetDriveInfo(0x00, unit), 0);
  EXPECT_EQ(+unit.Cylinders, 80);
  // Wipes the marker from the first read, so the second has to fetch it itself.
  buf[0] = 0;
  ASSERT_EQ(ReadSector(unit, 2879, buf.data()), 0);
  EXPECT_EQ(buf[0], 0x99);
}

}  // namespace
