#include "engine/fs/partition_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/fs_dispatch.h"
#include "fs_test_volumes.h"
#include "support/partition_image_builder.h"

namespace {

// Records every progress call and answers StopAnswer once Done reaches StopAt.
struct ProgressLog {
  std::vector<std::uint32_t> Done;
  std::vector<std::uint32_t> Total;
  std::vector<double> StartTime;
  std::uint32_t StopAt = 0xFFFFFFFF;
  std::uint8_t StopAnswer = rc::Cancelled;
};

std::uint8_t LogProgress(void* user, std::uint32_t done, std::uint32_t total, double startTime) {
  auto* log = static_cast<ProgressLog*>(user);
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
    pattern.resize(400 * 512);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    disks.WriteRaw(0, kSourceStart, pattern);
  }
  dvtest::TempDisks disks;
  std::vector<std::uint8_t> pattern;
};

TEST_F(RawCopy, BlocksOfHundredWithOneProgressCallEach) {
  TFSCopyData data;
  ProgressLog log;
  ASSERT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 250, &log), rc::Ok);
  EXPECT_EQ(log.Done, (std::vector<std::uint32_t>{100, 200, 250}));
  EXPECT_EQ(log.Total, (std::vector<std::uint32_t>{250, 250, 250}));
  for (double t : log.StartTime) {
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 1.0);
    EXPECT_EQ(t, log.StartTime.front());  // one step, one start time
  }
  const auto copied = disks.ReadRaw(1, 100, 251);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + 250 * 512, copied.begin()));
  EXPECT_EQ(std::count(copied.begin() + 250 * 512, copied.end(), 0), 512);

  // An unknown source is copied as it is: its first sector stays as copied.
  EXPECT_EQ(data.SourceFileSystem, TFileSystem::UNKNOWN);
}

TEST_F(RawCopy, CancelStopsAfterTheAnsweredBlock) {
  TFSCopyData data;
  ProgressLog log;
  log.StopAt = 200;
  EXPECT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 350, &log), rc::Cancelled);
  EXPECT_EQ(data.Done, 200u);
  EXPECT_EQ(log.Done, (std::vector<std::uint32_t>{100, 200}));
  const auto copied = disks.ReadRaw(1, 100, 350);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + 200 * 512, copied.begin()));
  EXPECT_EQ(std::count(copied.begin() + 200 * 512, copied.end(), 0), 150 * 512);

  // Any other non-zero answer stops it the same way and is the step's result.
  log = {};
  log.StopAt = 100;
  log.StopAnswer = 7;
  EXPECT_EQ(CopyWhole(data, disks.Info(0), kSourceStart, disks.Info(1), 100, 350, &log), 7);
  EXPECT_EQ(data.Done, 100u);
}

TEST_F(RawCopy, ReadErrorEndsTheStepWithoutACallForThatBlock) {
  const TDriveInfo source = disks.Info(0);
  const std::uint32_t start = source.MaxSector + 1 - 150;  // the second block runs off the disk
  TFSCopyData data;
  ProgressLog log;
  EXPECT_EQ(CopyWhole(data, source, start, disks.Info(1), 100, 250, &log), rc::OutOfRange);
  EXPECT_EQ(data.Done, 100u);
  EXPECT_EQ(log.Done, (std::vector<std::uint32_t>{100}));

  // Without UserData no callback is made.
  TFSCopyData quiet;
  ASSERT_EQ(InitFSCopy(quiet, source, kSourceStart, disks.Info(1), 100, nullptr, LogProgress, 150), rc::Ok);
  EXPECT_EQ(CopyFSBlock(quiet, 150), rc::Ok);
  EXPECT_EQ(DoneFSCopy(quiet), rc::Ok);
  EXPECT_EQ(quiet.Done, 150u);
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

TEST_F(RawCopy, FixingADestinationWithoutBootRecordFails) {
  EXPECT_EQ(FixCopiedFATBootSector(disks.Info(1), 1008), rc::NoBootSignature);
}

}  // namespace
