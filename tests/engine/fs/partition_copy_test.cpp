#include "engine/fs/partition_copy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/fs_dispatch.h"
#include "fs_test_volumes.h"
#include "platform/win_types.h"
#include "support/memory_disks.h"
#include "support/partition_image_builder.h"

namespace {

// Records every progress call and answers StopAnswer once Done reaches StopAt.
struct ProgressLog {
  std::vector<std::uint32_t> Done;
  std::vector<std::uint32_t> Total;
  std::vector<double> StartTime;
  std::uint32_t StopAt = 0xFFFFFFFF;
  std::uint8_t StopAnswer = rc::Cancelled;
  std::function<void()> EachBlock;  // sees the destination as a kill after this block would leave it
};

std::uint8_t LogProgress(void* user, std::uint32_t done, std::uint32_t total, double startTime) {
  auto* log = static_cast<ProgressLog*>(user);
  if (log->EachBlock) log->EachBlock();
  log->Done.push_back(done);
  log->Total.push_back(total);
  log->StartTime.push_back(startTime);
  return done >= log->StopAt ? log->StopAnswer : 0;
}

TResult CopyWhole(TFSCopyData& data, const TDriveInfo& source, std::uint32_t sourceStart, const TDriveInfo& dest,
                  TVolumeStart destStart, std::uint32_t count, ProgressLog* log) {
  TResult code = InitFSCopy(data, source, sourceStart, dest, destStart, log, LogProgress, count);
  if (code == rc::Ok) code = CopyFSBlock(data, count);
  const TResult done = DoneFSCopy(data);
  return code != rc::Ok ? code : done;
}

constexpr std::uint32_t kSourceStart = 63;
constexpr std::uint32_t kDestCyl = 16 * 63;
constexpr std::uint32_t kDestStart = 3 * kDestCyl;
constexpr std::uint32_t kDestCylinders = 700;

struct CopyCase {
  const char* Name;
  int FatBits;
  std::uint32_t Count;  // whole tracks of the source disk
  bool DestThroughLetter;
};

class FatCopy : public ::testing::TestWithParam<CopyCase> {};

// A FAT volume moves from a disk with 255 heads to one with 16: other tools read every file back
// and see the new disk's geometry and place in the boot record.
TEST_P(FatCopy, OtherToolsReadTheCopyOnTheOtherDisk) {
  const CopyCase c = GetParam();
  dvtest::TempDisks disks({{45, 255, 63}, {kDestCylinders, 16, 63}},
                          {{'F', 1, kDestStart, (kDestCylinders - 3) * kDestCyl}});
  const auto source = disks.ImagePath(0), dest = disks.ImagePath(1);
  fstest::MakeToolVolume(source, {c.FatBits, kSourceStart, c.Count, 255, 63, "QUELLE"});
  const auto a = fstest::PutFile(source, kSourceStart, disks.Folder(), "a.bin", 700000);
  const auto b = fstest::PutFile(source, kSourceStart, disks.Folder(), "b.bin", 3000001);

  TDriveInfo destDrive = disks.Info(1);
  TVolumeStart destStart = kDestStart;
  if (c.DestThroughLetter) {
    ASSERT_EQ(GetDriveInfo('F', destDrive), rc::Ok);
    destStart = {0, kDestStart};
  }
  TFSCopyData data;
  ProgressLog log;
  ASSERT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, destDrive, destStart, c.Count, &log), rc::Ok);
  EXPECT_EQ(data.Done, c.Count);
  EXPECT_EQ(data.SourceFileSystem, c.FatBits == 32 ? TFileSystem::FAT32 : TFileSystem::FAT16);
  EXPECT_EQ(data.Buffer, nullptr);
  ASSERT_FALSE(log.Done.empty());
  EXPECT_EQ(log.Done.size(), (c.Count + 99) / 100);
  EXPECT_EQ(log.Done.back(), c.Count);

  for (const auto& file : {a, b}) {
    const auto back = disks.Folder() / ("back-" + file.filename().string());
    int code = -1;
    const std::string out = dvtest::RunCommand(
        "MTOOLS_SKIP_CHECK=1 mcopy -i " + dvtest::ShellQuote(dest.string() + "@@" + fattest::Offset(kDestStart)) +
            " ::/" + file.filename().string() + " " + dvtest::ShellQuote(back.string()) + " && cmp " +
            dvtest::ShellQuote(file.string()) + " " + dvtest::ShellQuote(back.string()),
        &code);
    EXPECT_EQ(code, 0) << file << ": " << out;
  }
  const std::string typed = fattest::Mtools("mtype", dest, kDestStart, "::/a.bin | cmp - " +
                                                                         dvtest::ShellQuote(a.string()) +
                                                                         " && echo same");
  EXPECT_NE(typed.find("same"), std::string::npos) << typed;
  fattest::ExpectFsckClean(dest, kDestStart, c.Count);
  const std::string minfo = fattest::Mtools("minfo", dest, kDestStart);
  EXPECT_EQ(fattest::MinfoField(minfo, "heads"), "16") << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "sectors per track"), "63") << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "hidden sectors"), std::to_string(kDestStart)) << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "disk label"), "\"QUELLE     \"") << minfo;

  // The engine reads the copy in its new place, through the disk and through the letter.
  TFSData fs;
  EXPECT_EQ(GetFSData(disks.Info(1), kDestStart, fs), rc::Ok);
  EXPECT_EQ(fs.Label, "QUELLE");
  EXPECT_EQ(fs.Size, c.Count);
  if (c.FatBits == 32) {  // the backup boot region follows the adapted record
    const auto raw = disks.ReadRaw(1, kDestStart, 12);
    EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 3 * 512, raw.begin() + 6 * 512));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatCopy,
                         ::testing::Values(CopyCase{"Fat16", 16, 2080 * 63, false},
                                           CopyCase{"Fat32", 32, 9752 * 63, false},
                                           CopyCase{"Fat32ToLetter", 32, 9752 * 63, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

class RawCopy : public ::testing::Test {
 protected:
  RawCopy() : disks({{4, 255, 63}, {4, 16, 63}}) {}
  void SetUp() override {
    pattern.resize(1100 * 512);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    disks.WriteRaw(0, kSourceStart, pattern);
  }
  bool Copied(std::uint32_t first, std::uint32_t count) const {
    const auto raw = disks.ReadRaw(1, 100 + first, count);
    return std::equal(raw.begin(), raw.end(), pattern.begin() + first * 512);
  }
  bool Zero(std::uint32_t first, std::uint32_t count) const {
    const auto raw = disks.ReadRaw(1, 100 + first, count);
    return std::count(raw.begin(), raw.end(), 0) == static_cast<long>(raw.size());
  }
  dvtest::TempDisks disks;
  std::vector<std::uint8_t> pattern;
};

// The head (128 KiB in whole blocks: 300 sectors) goes last, its first block at the very end;
// one progress call per block all the same, Done counting the sectors copied.
TEST_F(RawCopy, BlocksOfHundredWithOneProgressCallEach) {
  TFSCopyData data;
  ProgressLog log;
  log.EachBlock = [&] {
    if (log.Done.size() == 7) {  // after the 8th block the sectors after the head are in place, the head is not
      EXPECT_TRUE(Copied(300, 750));
      EXPECT_TRUE(Zero(0, 300));
    }
    if (log.Done.size() == 9) {  // after the 10th, all but the first block
      EXPECT_TRUE(Copied(100, 950));
      EXPECT_TRUE(Zero(0, 100));
    }
  };
  ASSERT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 1050, &log), rc::Ok);
  EXPECT_EQ(log.Done, (std::vector<std::uint32_t>{100, 200, 300, 400, 500, 600, 700, 750, 850, 950, 1050}));
  EXPECT_EQ(log.Total, std::vector<std::uint32_t>(11, 1050));
  for (double t : log.StartTime) {
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 1.0);
    EXPECT_EQ(t, log.StartTime.front());  // one step, one start time
  }
  EXPECT_TRUE(Copied(0, 1050));
  EXPECT_TRUE(Zero(1050, 1));

  // A copy shorter than the head: all of it is head, its first block last.
  log = {};
  ASSERT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 250, &log), rc::Ok);
  EXPECT_EQ(log.Done, (std::vector<std::uint32_t>{100, 150, 250}));
  EXPECT_TRUE(Copied(0, 250));

  // An unknown source is copied as it is: its first sector stays as copied.
  EXPECT_EQ(data.SourceFileSystem, TFileSystem::UNKNOWN);
}

// Another file system's first block is held to the copy's end: BeforeRecord (where the table
// goes), then the block without the sectors that carry a signature, a flush, then those (sector
// 0, the ext2 superblock in sectors 2-3, swap's mark in sector 7), each run in a write of its own,
// and a flush. A power loss before them leaves nothing blkid or e2fsck takes for a volume; a write
// of the whole block torn by one leaves no superblock over missing group descriptors.
TEST_F(RawCopy, AnotherFileSystemsSignaturesAreItsLastWrites) {
  constexpr std::uint32_t kCount = 3000, kDest = 100;  // the destination disk has 4032 sectors
  const std::filesystem::path files = disks.Folder() / "files";
  std::filesystem::create_directory(files);
  dvtest::RunCommand("head -c 500000 /dev/urandom > " + dvtest::ShellQuote((files / "a.bin").string()));
  fattest::MkfsExt2(disks.ImagePath(0), kSourceStart, kCount, files);
  FaultyImageDisks faulty({1});
  const auto& events = faulty.Double(1).Events();
  TFSCopyData data;
  std::size_t tableAt = 0;
  data.BeforeRecord = [&] {
    tableAt = events.size();
    return rc::Ok;
  };
  ASSERT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), kDest, kCount, nullptr), rc::Ok);
  std::string out;
  EXPECT_EQ(fattest::E2fsck(disks.ImagePath(1), kDest, kCount, out), 0) << out;
  ASSERT_GT(tableAt, 0u) << "BeforeRecord never ran";

  const auto writes = RecordedWrites(events, kDest);
  const auto after = [&](std::size_t event) {
    std::vector<std::pair<std::int64_t, std::uint64_t>> runs;
    for (const RecordedWrite& w : writes)
      if (w.Event >= event) runs.emplace_back(w.First, w.Count);
    return runs;
  };
  using Runs = std::vector<std::pair<std::int64_t, std::uint64_t>>;
  EXPECT_EQ(after(tableAt), (Runs{{1, 1}, {4, 3}, {8, 92}, {0, 1}, {2, 2}, {7, 1}}))
      << "expected the first block after BeforeRecord, its signature sectors last";
  const std::size_t signatures = writes[writes.size() - 3].Event;
  EXPECT_TRUE(FlushedBefore(events, tableAt)) << "all else of the copy before the table";
  EXPECT_TRUE(FlushedBefore(events, signatures)) << "the rest of the block before its signatures";
  EXPECT_TRUE(FlushedBefore(events, events.size())) << "the signatures on the disk before the copy ends";

  // A power loss before the signature sectors.
  for (std::uint32_t sector : {0u, 2u, 3u, 7u}) disks.WriteRaw(1, kDest + sector, std::vector<std::uint8_t>(512, 0));
  EXPECT_EQ(fattest::Blkid(disks.ImagePath(1), kDest, kCount), "");
  EXPECT_NE(fattest::E2fsck(disks.ImagePath(1), kDest, kCount, out), 0) << out;
}

TEST_F(RawCopy, CancelStopsAfterTheAnsweredBlock) {
  TFSCopyData data;
  ProgressLog log;
  log.StopAt = 200;
  EXPECT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 1050, &log), rc::Cancelled);
  EXPECT_EQ(data.Done, 200u);
  EXPECT_EQ(log.Done, (std::vector<std::uint32_t>{100, 200}));
  EXPECT_TRUE(Copied(300, 200));
  EXPECT_TRUE(Zero(0, 300));
  EXPECT_TRUE(Zero(500, 550));

  // Stopped inside the head, or after its very last block: the head is zeroed again.
  for (std::uint32_t stopAt : {850u, 1050u}) {
    log = {};
    log.StopAt = stopAt;
    EXPECT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 1050, &log), rc::Cancelled);
    EXPECT_EQ(data.Done, stopAt);
    EXPECT_TRUE(Zero(0, 300)) << stopAt;
    EXPECT_TRUE(Copied(300, 750)) << stopAt;
  }

  // Any other non-zero answer stops it the same way and is the step's result.
  log = {};
  log.StopAt = 100;
  log.StopAnswer = 7;
  EXPECT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 1050, &log), 7);
  EXPECT_EQ(data.Done, 100u);
}

// A FAT record's reserved sectors belong to the head however far they reach, and its backup boot
// record with them: a FAT32 backup at sector 350 is not copied before the head.
TEST_F(RawCopy, TheHeadHoldsAFatRecordsReservedSectors) {
  fattest::MkfsFat(disks.ImagePath(0), kSourceStart, 60000, "-F 32 -s 1 -R 400 -b 350");
  TFSCopyData data;
  ProgressLog log;
  log.StopAt = 1;
  EXPECT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 1050, &log), rc::Cancelled);
  EXPECT_EQ(data.Done, 100u);
  EXPECT_TRUE(Zero(0, 400));
  EXPECT_FALSE(Zero(400, 100)) << "the first FAT, the first block after the head";
}

TEST_F(RawCopy, ReadErrorEndsTheStepWithoutACallForThatBlock) {
  const TDriveInfo source = disks.Info(0);
  // 250 sectors, all head: sectors 100 to 199 first, then 200 to 249, which run off the disk.
  const std::uint32_t start = source.MaxSector + 1 - 220;
  TFSCopyData data;
  ProgressLog log;
  EXPECT_EQ(CopyWhole(data, source, start, disks.Info(1), 100, 250, &log), rc::OutOfRange);
  EXPECT_EQ(data.Done, 100u);
  EXPECT_EQ(log.Done, (std::vector<std::uint32_t>{100}));
  EXPECT_TRUE(Zero(0, 250));

  // Without UserData no callback is made.
  TFSCopyData quiet;
  ASSERT_EQ(InitFSCopy(quiet, source, kSourceStart, disks.Info(1), 100, nullptr, LogProgress, 150), rc::Ok);
  EXPECT_EQ(CopyFSBlock(quiet, 150), rc::Ok);
  EXPECT_EQ(DoneFSCopy(quiet), rc::Ok);
  EXPECT_EQ(quiet.Done, 150u);
}

// A copy of one block stops inside it: the flush before its signatures fails after the rest of
// the block is written. Nothing of it stays, although the block was counted as copied.
TEST_F(RawCopy, ACopyStoppedInsideItsOnlyBlockLeavesItZeroed) {
  FaultyImageDisks faulty({1});
  faulty.Double(1).FailNthFlush(3, win::ERROR_WRITE_FAULT);  // the clearing's two, then the block's
  TFSCopyData data;
  EXPECT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 100, nullptr), rc::WriteError);
  EXPECT_EQ(data.Done, 100u);
  EXPECT_FALSE(data.RecordWritten);
  EXPECT_TRUE(Zero(0, 100));
}

TEST_F(RawCopy, ExtendedSourceKeepsItsFirstSectorAsCopied) {
  constexpr std::uint32_t kExtStart = 255 * 63;  // a cylinder start, so its EBR lists the first drive
  dvtest::PartitionImageBuilder(dvtest::ImageGeometry{255, 63})
      .Chain(kExtStart, {{kExtStart + 63, 2 * kExtStart - 1, 0x06}})
      .WriteTo(disks.ImagePath(0));
  const auto ebr = disks.ReadRaw(0, kExtStart);
  TFSCopyData data;
  EXPECT_EQ(CopyWhole(data, disks.Info(0), kExtStart, disks.Info(1), 1008, 100, nullptr), rc::Ok);
  EXPECT_EQ(data.SourceFileSystem, TFileSystem::EXTENDED);
  EXPECT_EQ(disks.ReadRaw(1, 1008), ebr);
}

TEST_F(RawCopy, NothingCopiedNothingAdapted) {
  // A FAT copy cancelled before its first block: the destination keeps its own first sector.
  ASSERT_EQ(FormatPartition(disks.Info(0), kSourceStart, 32768, TFileSystem::FAT16), rc::Ok);
  TFSCopyData data;
  ASSERT_EQ(InitFSCopy(data, disks.Info(0), kSourceStart, disks.Info(1), 1008, nullptr, nullptr, 32768), rc::Ok);
  EXPECT_EQ(data.SourceFileSystem, TFileSystem::FAT16);
  EXPECT_EQ(DoneFSCopy(data), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(1, 1008), std::vector<std::uint8_t>(512, 0));
}

struct StopCase {
  const char* Name;
  int FatBits;
  std::uint32_t Count;
  bool WatchEachBlock;  // blkid after every block: what a kill there would leave
};

class StoppedCopy : public ::testing::TestWithParam<StopCase> {
 protected:
  static constexpr std::uint32_t kDest = 1008;  // cylinder 1 of disk 1
  StoppedCopy() : disks({{80, 16, 63}, {80, 16, 63}}) {}
  void SetUp() override {
    const StopCase c = GetParam();
    fstest::MakeToolVolume(disks.ImagePath(0), {c.FatBits, kSourceStart, c.Count, 16, 63, "QUELLE"});
    file = fstest::PutFile(disks.ImagePath(0), kSourceStart, disks.Folder(), "a.bin", 300000);
  }
  // The destination holds another system's volume before each copy.
  void OldExt4() {
    int code = -1;
    const std::string out = dvtest::RunCommand("mkfs.ext4 -q -F -L ALTEXT -E offset=" + fattest::Offset(kDest) + " " +
                                                   dvtest::ShellQuote(disks.ImagePath(1).string()) + " " +
                                                   std::to_string(GetParam().Count / 2) + "k",
                                               &code);
    ASSERT_EQ(code, 0) << out;
    ASSERT_NE(Found().find("ext4"), std::string::npos) << Found();
  }
  std::string Found() const { return fattest::Blkid(disks.ImagePath(1), kDest, GetParam().Count); }
  TResult Copy(ProgressLog* log) {
    TFSCopyData data;
    return CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), kDest, GetParam().Count, log);
  }
  dvtest::TempDisks disks;
  std::filesystem::path file;
};

// Nothing that blkid takes for a volume, neither the old ext4 nor a part of the copy, whatever
// stops the copy: a cancel at any block, a failing write, or (seen after each block) a kill.
TEST_P(StoppedCopy, LeavesNothingThatLooksLikeAVolume) {
  const StopCase c = GetParam();
  const std::uint32_t blocks = (c.Count + 99) / 100;
  if (c.WatchEachBlock) {
    OldExt4();
    ProgressLog log;
    std::vector<std::string> seen;
    log.EachBlock = [&] { seen.push_back(Found()); };
    ASSERT_EQ(Copy(&log), rc::Ok);
    ASSERT_EQ(seen.size(), blocks);
    // Even after the last block: the boot record goes out with the copy's end, adapted.
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], "") << "after block " << i + 1;
  }

  for (std::uint32_t stopAt : {1u, 100u * (blocks - 3), 100u * (blocks - 1), c.Count}) {
    OldExt4();
    ProgressLog log;
    log.StopAt = stopAt;
    EXPECT_EQ(Copy(&log), rc::Cancelled) << stopAt;
    EXPECT_EQ(Found(), "") << "cancelled at " << stopAt;
  }

  // A write fails: the head's clearing (its first write zeros only the boot record's sector, which
  // ext4 leaves unused: the old volume is whole), its rest, the first copied block, the last one,
  // the first of the end; or the flush after the boot record fails.
  int last = 0, flushes = 0;
  {
    OldExt4();
    FaultyImageDisks faulty({1});
    ProgressLog log;
    int progressCalls = 0;
    log.EachBlock = [&] {
      if (++progressCalls == static_cast<int>(blocks)) last = faulty.Double(1).Writes();
    };
    ASSERT_EQ(Copy(&log), rc::Ok);
    flushes = FlushCount(faulty.Double(1).Events());
  }
  for (int n : {1, 2, 4, last, last + 1, -flushes}) {
    OldExt4();
    FaultyImageDisks faulty({1});
    if (n > 0) faulty.Double(1).FailNthWrite(n, win::ERROR_WRITE_FAULT);
    else faulty.Double(1).FailNthFlush(-n, win::ERROR_WRITE_FAULT);
    EXPECT_EQ(Copy(nullptr), rc::WriteError) << n;
    if (n > 0 && n <= 2) EXPECT_NE(Found().find("ALTEXT"), std::string::npos) << Found();
    else EXPECT_EQ(Found(), "") << (n > 0 ? "write " : "flush ") << std::abs(n) << " failed (" << last << " writes in the copy's blocks)";
  }

  // The whole copy: other tools read the file back, and outside the adapted boot record the
  // destination equals the source.
  OldExt4();
  ASSERT_EQ(Copy(nullptr), rc::Ok);
  EXPECT_NE(Found().find("LABEL=\"QUELLE\""), std::string::npos) << Found();
  fattest::ExpectFsckClean(disks.ImagePath(1), kDest, c.Count);
  const std::string typed = fattest::Mtools("mtype", disks.ImagePath(1), kDest,
                                            "::/a.bin | cmp - " + dvtest::ShellQuote(file.string()) + " && echo same");
  EXPECT_NE(typed.find("same"), std::string::npos) << typed;
  const std::uint32_t adapted = c.FatBits == 32 ? 12 : 1;  // the boot record and the FAT32 backup region
  EXPECT_EQ(disks.ReadRaw(1, kDest + adapted, c.Count - adapted), disks.ReadRaw(0, kSourceStart + adapted, c.Count - adapted));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoppedCopy,
                         ::testing::Values(StopCase{"Fat12", 12, 130 * 63, true},
                                           StopCase{"Fat32", 32, 1120 * 63, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct DurableCase {
  const char* Name;
  int Platform;  // 2 Windows NT, 1 Windows 95/98
  bool ThroughLetter;
  bool Ext2 = false;  // another system's volume: copied as it is, its signature sectors last
};

class DurableCopy : public ::testing::TestWithParam<DurableCase> {
 protected:
  void SetUp() override { dvtest::UsePlatform(GetParam().Platform); }
  void TearDown() override { dvtest::UsePlatform(2); }
};

// Write barriers keep the copy's order on the disk across a power loss, whatever the page cache
// stores first: the cleared head is durable before the first sector after it is copied, all of
// that before the head's rest, that before the first block, and the first block before its boot
// record, which goes out alone. On the 95/98 path a BIOS write is durable when it returns and a
// letter's writes are flushed by a drive reset. A few flushes per copy where flushes are asked,
// never one per block. A FAT copy ends with its adapted boot record, any other with its first
// block's; either is flushed before the copy reports success.
TEST_P(DurableCopy, EachPartIsOnTheDiskBeforeTheNextIsWritten) {
  const DurableCase c = GetParam();
  constexpr std::uint32_t kDest = 1008, kCount = 130 * 63;
  dvtest::TempDisks disks({{80, 16, 63}, {80, 16, 63}}, {{'F', 1, kDest, 79 * 1008}});
  if (c.Ext2) {
    int code = -1;
    const std::string out = dvtest::RunCommand("mkfs.ext2 -q -F -L QUELLE -E offset=" + fattest::Offset(kSourceStart) +
                                                   " " + dvtest::ShellQuote(disks.ImagePath(0).string()) + " " +
                                                   std::to_string(kCount / 2) + "k",
                                               &code);
    ASSERT_EQ(code, 0) << out;
  } else {
    fstest::MakeToolVolume(disks.ImagePath(0), {12, kSourceStart, kCount, 16, 63, "QUELLE"});
  }
  FaultyImageDisks faulty({1});
  TDriveInfo dest = disks.Info(1);
  TVolumeStart destStart = kDest;
  if (c.ThroughLetter) {
    ASSERT_EQ(GetDriveInfo('F', dest), rc::Ok);
    destStart = {0, kDest};
  }
  TFSCopyData data;
  ASSERT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, dest, destStart, kCount, nullptr), rc::Ok);
  ASSERT_EQ(data.HeadSectors, 300u);  // 128 KiB in whole blocks
  ASSERT_EQ(IsFATType(data.SourceFileSystem), !c.Ext2);

  const auto& events = faulty.Double(1).Events();
  const auto writes = RecordedWrites(events, kDest);
  const auto next = [&](std::size_t from, auto wanted) {
    while (from < writes.size() && !wanted(writes[from])) ++from;
    return from;
  };
  const std::size_t body = next(0, [](const RecordedWrite& w) { return w.First >= 300; });
  const std::size_t headRest = next(body, [](const RecordedWrite& w) { return w.First < 300; });
  const std::size_t firstBlock = next(headRest, [](const RecordedWrite& w) { return w.First == 1; });
  const std::size_t bootRecord = next(firstBlock, [](const RecordedWrite& w) { return w.First == 0; });
  ASSERT_LT(bootRecord, writes.size()) << "no write of the boot record after the first block's rest ("
                                       << writes.size() << " writes)";
  ASSERT_GT(body, 1u) << "the head is cleared before the first copied block";
  EXPECT_TRUE(writes[0].First == 0 && writes[0].Count == 1) << "the old boot record's sector is zeroed first, alone";
  EXPECT_TRUE(FlushedBefore(events, writes[1].Event)) << "the zeroed boot record before the rest of the head";
  for (std::size_t i = 1; i < body; ++i)
    EXPECT_TRUE(writes[i].First >= 1 && writes[i].First + writes[i].Count <= 300) << "the clearing, write " << i;
  EXPECT_EQ(writes[headRest].First, 100);
  if (c.Ext2) {
    // Another system's volume ends with the sectors that may carry its signature (0, 2-3, 7),
    // after the rest of its first block.
    for (std::size_t i = bootRecord; i < writes.size(); ++i)
      EXPECT_TRUE(writes[i].First == 0 || writes[i].First == 2 || writes[i].First == 7)
          << "write " << i << " at " << writes[i].First << " after the signature sectors began";
  } else {
    EXPECT_EQ(writes[firstBlock].Count, 99u);
    EXPECT_EQ(writes[bootRecord].Count, 1u);
    EXPECT_EQ(bootRecord, writes.size() - 1) << "nothing is written into the partition after its boot record";
  }
  EXPECT_TRUE(FlushedBefore(events, writes[body].Event)) << "the cleared head before the first copied block";
  EXPECT_TRUE(FlushedBefore(events, writes[headRest].Event)) << "the sectors after the head before the head";
  EXPECT_TRUE(FlushedBefore(events, writes[firstBlock].Event)) << "the head's rest before its first block";
  EXPECT_TRUE(FlushedBefore(events, writes[bootRecord].Event)) << "the first block before its boot record";
  EXPECT_TRUE(FlushedBefore(events, events.size())) << "the boot record is on the disk before the copy ends";
  if (c.Platform == 2 || c.ThroughLetter) {
    EXPECT_LE(FlushCount(events), 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, DurableCopy,
                         ::testing::Values(DurableCase{"NtDisk", 2, false}, DurableCase{"NtLetter", 2, true},
                                           DurableCase{"Win9xDisk", 1, false}, DurableCase{"Win9xLetter", 1, true},
                                           DurableCase{"NtDiskExt2", 2, false, true},
                                           DurableCase{"Win9xLetterExt2", 1, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RawCopy, FixingADestinationWithoutBootRecordFails) {
  EXPECT_EQ(FixCopiedFATBootSector(disks.Info(1), 1008), rc::NoBootSignature);
}

}  // namespace
