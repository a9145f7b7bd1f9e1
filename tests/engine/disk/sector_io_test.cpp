#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "engine/common/system_services.h"
#include "engine/disk/hdisk.h"
#include "engine/disk/write_guard.h"
#include "support/memory_disks.h"
#include "support/temp_disks.h"

// Fields of packed records are compared as copies (+field): the assertions take references, and a
// reference to a misaligned member is undefined.
namespace {

using dvtest::TempDisks;

std::vector<std::uint8_t> Pattern(std::size_t bytes, std::uint8_t seed) {
  std::vector<std::uint8_t> v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return v;
}

// The disk layer's own rules hold on both platform paths.
class BothPlatforms : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { dvtest::UsePlatform(GetParam()); }
  void TearDown() override { dvtest::UsePlatform(2); }
};

TEST_P(BothPlatforms, WritesAndReadsThroughTheImageUpToMaxSector) {
  TempDisks disks({{4, 16, 63}});
  TDriveInfo info = disks.Info(0);
  ASSERT_EQ(+info.MaxSector, 4u * 16 * 63 - 1);
  auto data = Pattern(3 * 512, 1);
  ASSERT_EQ(BlockWriteSector(info, info.MaxSector - 2, data.data(), 3), 0);
  EXPECT_EQ(disks.ReadRaw(0, info.MaxSector - 2, 3), data);
  std::vector<std::uint8_t> back(3 * 512);
  ASSERT_EQ(BlockReadSector(info, info.MaxSector - 2, back.data(), 3), 0);
  EXPECT_EQ(back, data);

  // One sector more than the disk holds: 158, and the image is left alone.
  auto before = disks.ReadRaw(0, info.MaxSector - 2, 3);
  EXPECT_EQ(BlockWriteSector(info, info.MaxSector - 1, data.data(), 3), 158);
  EXPECT_EQ(disks.ReadRaw(0, info.MaxSector - 2, 3), before);
  // 32-bit wrap of Sector + Count - 1 never passes the check.
  EXPECT_EQ(BlockReadSector(info, 0xFFFFFFFFu, back.data(), 2), 158);
  // A transfer of no sectors succeeds and moves nothing.
  EXPECT_EQ(BlockWriteSector(info, 0, data.data(), 0), 0);
}

std::vector<std::uint8_t> MarkedSector3(std::uint8_t version) {
  auto s = Pattern(512, 9);
  s[509] = version;
  s[510] = 'C';
  s[511] = 'e';
  return s;
}

TEST_P(BothPlatforms, Sector3IsStoredScrambledAndSeenPlain) {
  TempDisks disks({{4, 16, 63}});
  TDriveInfo info = disks.Info(0);
  std::vector<std::uint8_t> track(19 * 512);
  for (std::size_t i = 0; i < track.size(); ++i) track[i] = static_cast<std::uint8_t>(i / 512 + 1);
  auto plain3 = MarkedSector3(6);
  std::memcpy(&track[3 * 512], plain3.data(), 512);
  auto callerCopy = track;

  ASSERT_EQ(BlockWriteSector(info, 0, track.data(), 19), 0);
  EXPECT_EQ(track, callerCopy) << "the caller's buffer comes back plain";
  auto stored = disks.ReadRaw(0, 3);
  auto expected = plain3;
  for (int i = 0; i <= 508; ++i) expected[i] = static_cast<std::uint8_t>(plain3[i] ^ i ^ kBootManagerMask);
  EXPECT_EQ(stored, expected) << "bytes 0-508 scrambled, 509-511 untouched";
  EXPECT_EQ(disks.ReadRaw(0, 2), std::vector<std::uint8_t>(512, 3));

  std::vector<std::uint8_t> back(19 * 512);
  ASSERT_EQ(BlockReadSector(info, 0, back.data(), 19), 0);
  EXPECT_EQ(back, callerCopy);
  std::vector<std::uint8_t> one(512);
  ASSERT_EQ(ReadSector(info, 3, one.data()), 0);
  EXPECT_EQ(one, plain3);

  // Without the mark the sector is moved as it is, both ways.
  auto unmarked = Pattern(512, 3);
  unmarked[510] = 0x55;
  unmarked[511] = 0xAA;
  ASSERT_EQ(WriteSector(info, 3, unmarked.data()), 0);
  EXPECT_EQ(disks.ReadRaw(0, 3), unmarked);
  ASSERT_EQ(ReadSector(info, 3, one.data()), 0);
  EXPECT_EQ(one, unmarked);
}

TEST(SectorIO, Sector3RuleOnlyForHardDisks) {
  TDriveInfo letter;
  letter.Drive = 0x43;
  letter.BytesPerSector = 512;
  auto s = MarkedSector3(6);
  auto copy = s;
  ApplySector3Rule(letter, 3, 1, s.data());
  EXPECT_EQ(s, copy);
  letter.Drive = 0x80;
  ApplySector3Rule(letter, 4, 1, s.data());  // transfer does not cover LBA 3
  EXPECT_EQ(s, copy);
  // Sectors of 256 bytes: the buffer of four ends before byte 510 of sector 3's image.
  letter.BytesPerSector = 256;
  std::vector<std::uint8_t> small(4 * 256, 0x43);
  const auto smallCopy = small;
  ApplySector3Rule(letter, 0, 4, small.data());
  EXPECT_EQ(small, smallCopy);
}

TEST_P(BothPlatforms, FillsInBlocksOfHundredWithMessageLoopBetween) {
  TempDisks disks({{4, 16, 63}});
  TDriveInfo info = disks.Info(0);
  int loops = 0;
  SetProcessMessagesHook([&] { ++loops; });
  ASSERT_EQ(FillSectors(info, 10, 250, 0xE5), 0);
  SetProcessMessagesHook(nullptr);
  EXPECT_EQ(loops, 2);
  auto raw = disks.ReadRaw(0, 9, 252);
  EXPECT_EQ(raw[512 - 1], 0);
  EXPECT_TRUE(std::all_of(raw.begin() + 512, raw.begin() + 251 * 512, [](std::uint8_t b) { return b == 0xE5; }));
  EXPECT_EQ(raw[251 * 512], 0);
  EXPECT_EQ(FillSectors(info, info.MaxSector, 2, 0), 201);
  EXPECT_EQ(FillSectors(info, 0xFFFFFFF0u, 0x20, 0), 201);
}

// A disk of one cylinder, and one of more cylinders than the record's 16-bit field holds (as
// `truncate -s 520G` makes it): the same record on both paths, whose last sector lies on the disk.
// The large disk shows its first 65,535 cylinders.
TEST_P(BothPlatforms, RecordsAtTheEdgesOfTheCylinderCount) {
  const struct {
    dvtest::DiskSpec Disk;
    std::uint16_t Cylinders;
    std::uint32_t MaxSector;
  } cases[] = {
      {{1, 255, 63}, 1, 16064},
      {{1, 16, 63}, 1, 1007},
      {{1, 2, 9}, 1, 17},
      {{67881, 255, 63, 10775}, 65535, 65535u * 16065 - 1},
  };
  for (const auto& c : cases) {
    TempDisks disks({c.Disk});
    const TDriveInfo info = disks.Info(0);
    EXPECT_EQ(+info.Cylinders, c.Cylinders) << c.Disk.Cylinders << "/" << c.Disk.Heads;
    EXPECT_EQ(+info.Heads, c.Disk.Heads);
    EXPECT_EQ(+info.SectorsPerTrack, c.Disk.SectorsPerTrack);
    EXPECT_EQ(+info.MaxSector, c.MaxSector) << c.Disk.Cylinders << "/" << c.Disk.Heads;
    std::vector<std::uint8_t> buf(512);
    EXPECT_EQ(ReadSector(info, info.MaxSector, buf.data()), 0);
  }
}

TEST_P(BothPlatforms, OnlyAFloppyInBLeavesAAbsent) {
  TempDisks disks({{2, 16, 63}}, {}, {2880, 2880});
  HDiskStop();
  ::setenv("DVWIN_FLOPPIES", (":" + disks.FloppyPath(1).string()).c_str(), 1);
  disks.Restart();
  EXPECT_FALSE(IsDrivePresent(0x00));
  EXPECT_TRUE(IsDrivePresent(0x01));
}

// FlushDrive is a write barrier: every write before it is on the medium when it returns. The NT
// path flushes the device of the disk or letter (the lock handle while it is held); on the 95/98
// path a BIOS write is durable when it returns and a letter is flushed by a drive reset. A flush
// that fails is a write error, never taken as done.
TEST_P(BothPlatforms, FlushDriveMakesTheWritesBeforeItDurable) {
  TempDisks disks({{4, 16, 63}}, {{'F', 0, 63, 1000}});
  FaultyImageDisks faulty({0});
  auto& store = faulty.Double(0);
  TDriveInfo letter;
  ASSERT_EQ(GetDriveInfo('F', letter), 0);
  auto data = Pattern(512, 5);
  const auto lastIs = [&](win::StoreEvent::Kind kind) { return !store.Events().empty() && store.Events().back().What == kind; };
  for (const TDriveInfo& info : {disks.Info(0), letter}) {
    ASSERT_EQ(WriteSector(info, 10, data.data()), 0);
    EXPECT_EQ(FlushDrive(info), 0);
    EXPECT_TRUE(lastIs(win::StoreEvent::Flush)) << +info.Drive;
  }
  ASSERT_EQ(LockVolume(letter), 0);
  ASSERT_EQ(WriteSector(letter, 11, data.data()), 0);
  EXPECT_EQ(FlushDrive(letter), 0);
  EXPECT_TRUE(lastIs(win::StoreEvent::Flush)) << "through the lock handle";
  store.FailNthFlush(1, win::ERROR_WRITE_FAULT);
  ASSERT_EQ(WriteSector(letter, 12, data.data()), 0);
  EXPECT_EQ(FlushDrive(letter), 101);
  EXPECT_TRUE(lastIs(win::StoreEvent::Write));
  EXPECT_EQ(UnlockVolume(letter), 0);

  store.FailNthFlush(1, win::ERROR_WRITE_FAULT);
  if (GetParam() == 2) {
    ASSERT_EQ(WriteSector(disks.Info(0), 13, data.data()), 0);
    EXPECT_EQ(FlushDrive(disks.Info(0)), 101);
    EXPECT_TRUE(lastIs(win::StoreEvent::Write));
  } else {
    // The BIOS write whose flush failed counts as failed: the library writes it again.
    const std::size_t before = store.Events().size();
    EXPECT_EQ(WriteSector(disks.Info(0), 13, data.data()), 0);
    ASSERT_EQ(store.Events().size(), before + 3);
    EXPECT_EQ(store.Events()[before].What, win::StoreEvent::Write);
    EXPECT_EQ(store.Events()[before + 1].What, win::StoreEvent::Write);
    EXPECT_EQ(store.Events()[before + 2].What, win::StoreEvent::Flush);
  }
}

// Every write passes the guard: while scopes are open, a write lands only where each of them
// allows it, judged on the hard disk under a letter too; anything else is refused with 223 and
// never reaches the image. A floppy lies on no hard disk and is refused; without a scope every
// write goes through.
TEST_P(BothPlatforms, AWriteOutsideItsScopeNeverReachesTheDisk) {
  TempDisks disks({{4, 16, 63}}, {{'F', 0, 63, 1000}}, {2880});
  TDriveInfo letter, floppy;
  ASSERT_EQ(GetDriveInfo('F', letter), 0);
  ASSERT_EQ(GetDriveInfo('A', floppy), 0);
  const TDriveInfo disk = disks.Info(0);
  auto data = Pattern(2 * 512, 3);
  struct Case {
    const char* what;
    const TDriveInfo& drive;
    std::uint32_t sector;
    std::uint8_t count;
    TResult result;
  };
  const Case cases[] = {
      {"inside, on the disk", disk, 100, 2, 0},
      {"one sector before", disk, 99, 1, 223},
      {"running past the end", disk, 199, 2, 223},
      {"spread over two allowed ranges", disk, 199, 2, 0},
      {"the letter over allowed sectors", letter, 37, 2, 0},
      {"the letter's first sector (63 on the disk)", letter, 0, 1, 223},
      {"the floppy", floppy, 0, 1, 223},
  };
  for (const Case& c : cases) {
    TWriteScope scope;
    scope.Allow(0x80, 100, 199);
    if (std::string(c.what).find("two allowed") != std::string::npos) scope.Allow(0x80, 200, 300);
    const auto before = &c.drive == &floppy ? disks.ReadRawFile(disks.FloppyPath(0), c.sector, c.count)
                                              : disks.ReadRaw(0, c.sector + (c.drive.Drive == 'F' ? 63 : 0), c.count);
    EXPECT_EQ(BlockWriteSector(c.drive, c.sector, data.data(), c.count), c.result) << c.what;
    const auto after = &c.drive == &floppy ? disks.ReadRawFile(disks.FloppyPath(0), c.sector, c.count)
                                             : disks.ReadRaw(0, c.sector + (c.drive.Drive == 'F' ? 63 : 0), c.count);
    if (c.result != 0) EXPECT_EQ(after, before) << c.what << ": a refused write reached the image";
    else EXPECT_EQ(after, std::vector<std::uint8_t>(data.begin(), data.begin() + c.count * 512)) << c.what;
  }
  {
    // Nested scopes: a write must lie inside both.
    TWriteScope outer;
    outer.Allow(0x80, 100, 199);
    TWriteScope inner;
    inner.Allow(0x80, 150, 250);
    EXPECT_EQ(WriteSector(disk, 160, data.data()), 0);
    EXPECT_EQ(WriteSector(disk, 120, data.data()), 223) << "allowed by the outer scope only";
    EXPECT_EQ(WriteSector(disk, 220, data.data()), 223) << "allowed by the inner scope only";
  }
  EXPECT_EQ(WriteSector(disk, 5, data.data()), 0) << "no scope open: the write goes through";
  EXPECT_EQ(FillSectors(disk, 5, 300, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Disk, BothPlatforms, ::testing::Values(2, 1),
                         [](const auto& info) { return info.param == 1 ? std::string("Win9x") : std::string("NT"); });

TEST(FillSectors, StopsAtTheFirstFailedBlock) {
  FaultyMemoryDisk disk;
  ASSERT_EQ(disk.Installed->Code(), 0);
  auto& faulty = disk.Faulty;
  TDriveInfo info = disk.Info();
  faulty->FailNext(3, win::ERROR_WRITE_FAULT);  // block 1 fails all three tries
  EXPECT_EQ(FillSectors(info, 0, 300, 0xAA), 101);
  EXPECT_EQ(faulty->Transfers(), 3);
}

TEST(SectorIO, TheNthWriteFailsAsABadSectorOverAnImage) {
  TempDisks disks({{4, 16, 63}});
  {
    FaultyImageDisks faulty({0});
    TDriveInfo info = disks.Info(0);
    auto data = Pattern(512, 3);
    faulty.Double(0).FailNthWrite(2, win::ERROR_WRITE_FAULT);
    EXPECT_EQ(WriteSector(info, 10, data.data()), 0);
    EXPECT_EQ(WriteSector(info, 11, data.data()), 101) << "the retries hit the same bad sector";
    std::vector<std::uint8_t> back(512);
    EXPECT_EQ(ReadSector(info, 11, back.data()), 0) << "reads pass";
    EXPECT_EQ(WriteSector(info, 12, data.data()), 0) << "other sectors still take writes";
    EXPECT_EQ(faulty.Double(0).Writes(), 5);
    faulty.Double(0).ClearWriteFault();
    EXPECT_EQ(WriteSector(info, 11, data.data()), 0);
    for (int s = 10; s <= 12; ++s) EXPECT_EQ(disks.ReadRaw(0, s), data) << s;
  }
  EXPECT_EQ(std::dynamic_pointer_cast<win::FaultyBackend>(win::CurrentDeviceMap().Disks.at(0).Store), nullptr)
      << "the plain image is back";
}

struct RetryCase {
  int failures;
  std::uint32_t error;
  bool read;
  TResult expected;
  int transfers;
};

class Retries : public ::testing::TestWithParam<RetryCase> {};

TEST_P(Retries, ThreeTriesAndErrorMapping) {
  const RetryCase& c = GetParam();
  FaultyMemoryDisk disk;
  auto& faulty = disk.Faulty;
  TDriveInfo info = disk.Info();
  std::vector<std::uint8_t> buf(512, 0x11);
  faulty->FailNext(c.failures, c.error);
  TResult r = c.read ? ReadSector(info, 5, buf.data()) : WriteSector(info, 5, buf.data());
  EXPECT_EQ(r, c.expected);
  EXPECT_EQ(faulty->Transfers(), c.transfers);
}

INSTANTIATE_TEST_SUITE_P(
    NtPath, Retries,
    ::testing::Values(RetryCase{2, win::ERROR_READ_FAULT, true, 0, 3},  // fails twice, succeeds the third time
                      RetryCase{3, win::ERROR_READ_FAULT, true, 100, 3},
                      RetryCase{3, win::ERROR_INVALID_PARAMETER, true, 201, 3},
                      RetryCase{3, win::ERROR_WRITE_FAULT, false, 101, 3},
                      RetryCase{3, win::ERROR_INVALID_PARAMETER, false, 201, 3},
                      RetryCase{3, win::ERROR_WRITE_PROTECT, false, 101, 3}));

TEST(SectorIO, ShortTransfersAreErrors) {
  FaultyMemoryDisk disk;
  auto& faulty = disk.Faulty;
  TDriveInfo info = disk.Info();
  std::vector<std::uint8_t> buf(1024);
  faulty->ShortenNext(3, 512);
  EXPECT_EQ(BlockReadSector(info, 0, buf.data(), 2), 100);
  faulty->ShortenNext(3, 1);
  EXPECT_EQ(BlockWriteSector(info, 0, buf.data(), 2), 101);
  faulty->ShortenNext(1, 512);
  EXPECT_EQ(BlockReadSector(info, 0, buf.data(), 2), 0) << "a short first try, then a good one";
}

TEST(SectorIO, AMemoryDiskCountsItsFlushes) {
  win::DeviceMap map;
  auto mem = AddMemoryDisk(map, {});
  InstalledMap installed(map);
  EXPECT_EQ(FlushDrive(DriveTable[0]), 0);
  EXPECT_EQ(mem->Flushes(), 1);
}

TEST(SectorIO, ReadOnlyStoreReadsButRefusesWrites) {
  win::DeviceMap map;
  auto mem = AddMemoryDisk(map, {2, 16, 63, false, ""});
  mem->SetReadOnly(true);
  InstalledMap installed(map);
  std::vector<std::uint8_t> buf(512, 1);
  EXPECT_EQ(ReadSector(DriveTable[0], 1, buf.data()), 0);
  EXPECT_EQ(WriteSector(DriveTable[0], 1, buf.data()), 101);
}

}  // namespace
