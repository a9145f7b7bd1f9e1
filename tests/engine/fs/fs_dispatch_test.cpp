#include "engine/fs/fs_dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/bootcode/fat_boot_templates.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_size.h"
#include "engine/fs/fat_volume.h"
#include "engine/fs/fs_extended.h"
#include "fs_test_volumes.h"
#include "support/partition_image_builder.h"

namespace {

constexpr std::uint32_t kCyl = 255 * 63;
constexpr std::uint32_t MiB = 2048;

// One disk with volumes of every kind the dispatcher knows, made by other tools; D: and E: are the
// drive letters Windows gave the FAT16 and FAT32 volumes.
const fstest::ToolVolume kFat12{12, 63, 260 * 63, 255, 63, "SMALL"};  // whole tracks, as mkfs.fat keeps
constexpr std::uint32_t kFat16Start = 2 * kCyl, kFat16Count = 8 * kCyl;
constexpr std::uint32_t kFat32Start = 12 * kCyl, kFat32Count = 40 * kCyl;
constexpr std::uint32_t kExtStart = 53 * kCyl, kLogicalLast = 56 * kCyl - 1;
constexpr std::uint32_t kUnknownStart = 57 * kCyl;

class Dispatch : public ::testing::Test {
 protected:
  Dispatch()
      : disks({{70, 255, 63}}, {{'D', 0, kFat16Start, kFat16Count}, {'E', 0, kFat32Start, kFat32Count}}) {}

  void SetUp() override {
    image = disks.ImagePath(0);
    fstest::MakeToolVolume(image, kFat12);
    fstest::MakeToolVolume(image, {16, kFat16Start, kFat16Count, 255, 63, "MIDDLE"});
    fstest::MakeToolVolume(image, {32, kFat32Start, kFat32Count, 255, 63, ""});
    fstest::PutFile(image, kFat16Start, disks.Folder(), "a.bin", 700000);
    dvtest::PartitionImageBuilder().Chain(kExtStart, {{kExtStart + 63, kLogicalLast, 0x06}}).WriteTo(image);
    disk = disks.Info(0);
    ASSERT_EQ(GetDriveInfo('D', letterD), rc::Ok);
    ASSERT_EQ(GetDriveInfo('E', letterE), rc::Ok);
  }

  std::vector<std::uint8_t> Raw(std::uint32_t first, std::uint32_t count) const {
    return disks.ReadRaw(0, first, count);
  }

  dvtest::TempDisks disks;
  std::filesystem::path image;
  TDriveInfo disk{}, letterD{}, letterE{};
};

TEST_F(Dispatch, RecognisesEveryKindWithLabelSizeAndLetter) {
  struct Case {
    const char* What;
    TVolumeStart Start;
    bool ThroughLetter;
    TResult Code;
    TFileSystem Fs;
    std::uint32_t Size;
    const char* Label;
    DriveNum Letter;
  };
  const Case cases[] = {
      {"FAT12", kFat12.Start, false, rc::Ok, TFileSystem::FAT12, kFat12.Count, "SMALL", drv::None},
      {"FAT16", kFat16Start, false, rc::Ok, TFileSystem::FAT16, kFat16Count, "MIDDLE", 'D'},
      {"FAT32", kFat32Start, false, rc::Ok, TFileSystem::FAT32, kFat32Count, "", 'E'},
      {"extended", kExtStart, false, rc::Ok, TFileSystem::EXTENDED, kLogicalLast - kExtStart + 1, "", drv::None},
      {"unknown", kUnknownStart, false, rc::FileSystemNotSupported, TFileSystem::UNKNOWN, 0, "", drv::None},
      // Through the letter volume: no letter of its own, and FAT32 still passes its hidden-sector
      // check because the true first sector travels with the I/O start.
      {"FAT16 via D:", {0, kFat16Start}, true, rc::Ok, TFileSystem::FAT16, kFat16Count, "MIDDLE", drv::None},
      {"FAT32 via E:", {0, kFat32Start}, true, rc::Ok, TFileSystem::FAT32, kFat32Count, "", drv::None},
  };
  for (const Case& c : cases) {
    TFSData data;
    data.Label = "stale";
    data.DriveLetter = 0x41;
    const TDriveInfo& drive = c.ThroughLetter ? (c.Start.FirstSector == kFat16Start ? letterD : letterE) : disk;
    EXPECT_EQ(GetFSData(drive, c.Start, data), c.Code) << c.What;
    EXPECT_EQ(data.FileSystem, c.Fs) << c.What;
    EXPECT_EQ(data.Size, c.Size) << c.What;
    EXPECT_EQ(data.Label, c.Label) << c.What;
    EXPECT_EQ(data.DriveLetter, c.Letter) << c.What;
  }
  // Without the true first sector a FAT32 letter volume reads as a volume of another place.
  TFSData data;
  EXPECT_EQ(GetFSData(letterE, 0, data), rc::InvalidParameter);
}

TEST_F(Dispatch, SizeLimitsOfExtendedFatAndUnknown) {
  std::uint32_t lo = 7, hi = 7;
  EXPECT_EQ(GetFSSizeLimits(disk, kExtStart, lo, hi), rc::Ok);
  EXPECT_EQ(lo, kLogicalLast - kExtStart + 1);
  EXPECT_EQ(hi, disk.MaxSector - kExtStart + 1);

  EXPECT_EQ(GetFSSizeLimits(disk, kFat16Start, lo, hi), rc::Ok);
  EXPECT_LT(lo, kFat16Count);  // one small file in a large volume
  EXPECT_GE(hi, kFat16Count);

  EXPECT_EQ(GetFSSizeLimits(disk, kUnknownStart, lo, hi), rc::FileSystemNotSupported);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 0u);

  // A lone EBR without a logical drive behind it is no extended boot record; an extended partition
  // whose chain is empty still occupies its first sector.
  std::uint32_t used = 0, available = 0;
  EXPECT_EQ(GetExtendedSizes(disk, kUnknownStart, disk.MaxSector, used, available), rc::Ok);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(available, disk.MaxSector - kUnknownStart + 1);
  EXPECT_EQ(CheckExtendedSize(disk, kExtStart, kLogicalLast, kLogicalLast - kExtStart), rc::InvalidParameter);
  EXPECT_EQ(CheckExtendedSize(disk, kExtStart, kLogicalLast, kLogicalLast - kExtStart + 1), rc::Ok);

  // The chain is walked within the partition's own end: a drive reaching past it is no size to
  // keep but an error, whatever size is asked for.
  EXPECT_EQ(GetExtendedSizes(disk, kExtStart, kLogicalLast - 1, used, available), rc::OutOfRange);
  EXPECT_EQ(CheckExtendedSize(disk, kExtStart, kLogicalLast - 1, disk.MaxSector - kExtStart + 1), rc::OutOfRange);
}

TEST_F(Dispatch, SizeLimitsHoldThePresentSizeAndOnlySizesThatWork) {
  const auto patchFatSize = [this] {
    auto boot = Raw(kUnknownStart, 1);
    boot[36] = 1, boot[37] = boot[38] = boot[39] = 0;
    disks.WriteRaw(0, kUnknownStart, boot);
  };
  const auto useLastCluster = [this] {
    TSectorBuffer boot = fattest::ReadBoot(disk, kUnknownStart);
    TFATGeometry g;
    ASSERT_EQ(GetFATGeometry(disk, kUnknownStart, boot, TFileSystem::FAT16, g), rc::Ok);
    ASSERT_EQ(WriteFATEntry(disk, kUnknownStart, g, static_cast<std::uint32_t>(g.ClusterCount + 1), 0xFFFF), rc::Ok);
  };
  const struct {
    const char* What;
    const char* Mkfs;
    std::uint32_t Sectors;
    std::function<void()> Damage;
    bool Smaller, Larger;  // sizes below and above the present one are offered
  } cases[] = {
      // Below the 4 MiB every FAT16 resize needs.
      {"small FAT16", "-F 16 -s 1", 7000, nullptr, false, false},
      {"FAT32 with one sector per FAT", "-F 32", 100000, patchFatSize, false, false},
      {"plain FAT16", "-F 16 -s 4", 60000, nullptr, true, true},
      // The last cluster in use: the minimum's two spare clusters would lie beyond the volume.
      {"full FAT16", "-F 16 -s 4", 60000, useLastCluster, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    fattest::MkfsFat(image, kUnknownStart, c.Sectors,
                     std::string(c.Mkfs) + " -g 255/63 -h " + std::to_string(kUnknownStart));
    if (c.Damage) c.Damage();
    TFSData present;
    ASSERT_EQ(GetFSData(disk, kUnknownStart, present), rc::Ok);
    std::uint32_t lo = 0, hi = 0;
    ASSERT_EQ(GetFSSizeLimits(disk, kUnknownStart, lo, hi), rc::Ok);
    EXPECT_EQ(lo < present.Size, c.Smaller) << lo << " " << present.Size;
    EXPECT_LE(lo, present.Size);
    EXPECT_EQ(hi > present.Size, c.Larger) << hi << " " << present.Size;
    EXPECT_GE(hi, present.Size);
    for (std::uint32_t size : {lo, hi, present.Size}) {
      TFSData wanted = present;
      wanted.Size = size;
      EXPECT_EQ(SetFSData(disk, kUnknownStart, wanted), rc::Ok) << size;
    }
  }
}

TEST_F(Dispatch, SetFSDataResizesRelabelsAndWipes) {
  TFSData present;
  ASSERT_EQ(GetFSData(disk, kFat16Start, present), rc::Ok);

  const auto before = Raw(kFat16Start, 600);
  EXPECT_EQ(SetFSData(disk, kFat16Start, present), rc::Ok);
  EXPECT_EQ(Raw(kFat16Start, 600), before) << "unchanged size and label must write nothing";

  TFSData wrongKind = present;
  wrongKind.FileSystem = TFileSystem::FAT32;
  EXPECT_EQ(SetFSData(disk, kFat16Start, wrongKind), rc::FileSystemNotSupported);
  TFSData beyond = present;
  beyond.Size = disk.MaxSector;
  EXPECT_EQ(SetFSData(disk, kFat16Start, beyond), rc::InvalidParameter);
  EXPECT_EQ(Raw(kFat16Start, 600), before);

  std::uint32_t minSize = 0, maxSize = 0;
  ASSERT_EQ(GetFSSizeLimits(disk, kFat16Start, minSize, maxSize), rc::Ok);
  TFSData wanted = present;
  wanted.Size = minSize;
  wanted.Label = "Neue Daten";
  ASSERT_EQ(SetFSData(disk, kFat16Start, wanted), rc::Ok);
  TFSData after;
  ASSERT_EQ(GetFSData(disk, kFat16Start, after), rc::Ok);
  EXPECT_EQ(after.Size, minSize);
  EXPECT_EQ(after.Label, "NEUE DATEN");
  fattest::ExpectFsckClean(image, kFat16Start, minSize);
  // (minfo gives up on a volume whose FAT is larger than its size needs; mdir reads it.)
  const std::string mdir = fattest::Mtools("mdir", image, kFat16Start);
  EXPECT_NE(mdir.find("Volume in drive : is NEUE DATEN"), std::string::npos) << mdir;
  EXPECT_NE(mdir.find("bin    700000"), std::string::npos) << mdir;

  // DESTROYED wipes although the present kind is FAT16.
  TFSData wipe;
  wipe.FileSystem = TFileSystem::DESTROYED;
  EXPECT_EQ(SetFSData(disk, kFat16Start, wipe), rc::Ok);
  EXPECT_EQ(Raw(kFat16Start, 1), std::vector<std::uint8_t>(512, 0));
  EXPECT_EQ(GetFSData(disk, kFat16Start, after), rc::FileSystemNotSupported);
  EXPECT_EQ(after.FileSystem, TFileSystem::UNKNOWN);

  // Extended: only checked against the logical drives, never written.
  const auto ebr = Raw(kExtStart, 1);
  TFSData ext;
  ASSERT_EQ(GetFSData(disk, kExtStart, ext), rc::Ok);
  ext.Size -= 1;
  EXPECT_EQ(SetFSData(disk, kExtStart, ext), rc::InvalidParameter);
  ext.Size += 1000;
  EXPECT_EQ(SetFSData(disk, kExtStart, ext), rc::Ok);
  EXPECT_EQ(Raw(kExtStart, 1), ebr);
}

TEST_F(Dispatch, DamagedBootRecordsAreRefusedBeforeAnythingIsWritten) {
  // FAT16 with FFFFh sectors per FAT: its fixed root directory would lie past the volume's end.
  auto fat16 = Raw(kFat16Start, 1);
  fat16[22] = fat16[23] = 0xFF;
  disks.WriteRaw(0, kFat16Start, fat16);
  const std::uint32_t rootPastEnd = kFat16Start + 1 + 2 * 0xFFFF;
  ASSERT_GT(rootPastEnd, kFat16Start + kFat16Count);
  // FAT32 whose type string at 54 says FAT12: a FAT12 extended block would cover its root cluster.
  auto fat32 = Raw(kFat32Start, 1);
  std::copy_n("FAT12   ", 8, fat32.begin() + 54);
  disks.WriteRaw(0, kFat32Start, fat32);

  const auto before16 = Raw(kFat16Start, 1), past16 = Raw(rootPastEnd, 32);
  const auto before32 = Raw(kFat32Start, 4096);
  const auto relabel = [this](std::uint32_t start, TFileSystem fs) {
    TFSData data;
    GetFSData(disk, start, data);
    data.FileSystem = fs;
    data.Label = "NEU";
    return SetFSData(disk, start, data);
  };
  TSectorBuffer boot32 = fattest::ReadBoot(disk, kFat32Start);
  const struct {
    const char* What;
    std::function<TResult()> Act;
  } cases[] = {
      {"read the FAT16 label", [this] { TFSData d; return GetFSData(disk, kFat16Start, d); }},
      {"write the FAT16 label", [&] { return relabel(kFat16Start, TFileSystem::FAT16); }},
      {"write the FAT32 label", [&] { return relabel(kFat32Start, TFileSystem::FAT12); }},
      {"resize FAT32", [&] { return ResizeFAT(disk, kFat32Start, boot32, 20000); }},
      {"boot code on FAT32", [this] { return MakeBootable(disk, kFat32Start, 1); }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Act(), rc::InvalidParameter) << c.What;
  EXPECT_EQ(Raw(kFat16Start, 1), before16);
  EXPECT_EQ(Raw(rootPastEnd, 32), past16);
  EXPECT_EQ(Raw(kFat32Start, 4096), before32);
}

TEST_F(Dispatch, AVolumeLargerThanItsPartitionIsNotWrittenBy) {
  // The FAT12 volume claims 260 tracks; its partition holds 100: a label, boot code or size
  // written by its own layout could land in the next partition.
  const TVolumeStart cut(kFat12.Start, kFat12.Start, 100 * 63);
  const auto before = Raw(kFat12.Start, kFat12.Count);
  TSectorBuffer boot = fattest::ReadBoot(disk, kFat12.Start);
  EXPECT_EQ(SetFATVolumeLabel(disk, cut, boot, "NEU"), rc::InvalidParameter);
  EXPECT_EQ(MakeBootable(disk, cut, 1), rc::InvalidParameter);
  EXPECT_EQ(ResizeFAT(disk, cut, boot, 200 * 63), rc::InvalidParameter);
  EXPECT_EQ(Raw(kFat12.Start, kFat12.Count), before);
  // Within its partition the same volume takes them.
  const TVolumeStart whole(kFat12.Start, kFat12.Start, kFat12.Count);
  EXPECT_EQ(SetFATVolumeLabel(disk, whole, boot, "NEU"), rc::Ok);
  EXPECT_EQ(ResizeFAT(disk, whole, boot, 200 * 63), rc::Ok);
}

TEST_F(Dispatch, AWipeStaysInsideThePartition) {
  // A damaged FAT12 boot record: FFFFh reserved sectors and no total in either field. Only the
  // partition's size from the caller can bound the wipe.
  auto boot = Raw(kFat12.Start, 1);
  boot[14] = boot[15] = 0xFF;
  boot[19] = boot[20] = 0;
  std::fill_n(boot.begin() + 32, 4, 0);
  const auto fat16 = Raw(kFat16Start, 64);
  const struct {
    std::uint32_t Size;
    std::uint32_t Zeroed;
  } cases[] = {{0, 0}, {kFat12.Count, kFat12.Count}};
  for (const auto& c : cases) {
    disks.WriteRaw(0, kFat12.Start, boot);
    const auto before = Raw(kFat12.Start, kFat12.Count);
    TFSData wipe;
    wipe.FileSystem = TFileSystem::DESTROYED;
    wipe.Size = c.Size;
    EXPECT_EQ(SetFSData(disk, kFat12.Start, wipe), rc::Ok) << c.Size;
    auto expected = before;
    std::fill_n(expected.begin(), std::size_t{c.Zeroed} * 512, 0);
    EXPECT_EQ(Raw(kFat12.Start, kFat12.Count), expected) << c.Size;
    EXPECT_EQ(Raw(kFat16Start, 64), fat16) << c.Size;
  }
}

TEST_F(Dispatch, AFailedReadIsReportedAndNothingIsWiped) {
  // The record claims more sectors than the image holds: the read of the first sector fails.
  TDriveInfo larger = disk;
  larger.MaxSector = disk.MaxSector + 4096;
  const std::uint32_t past = disk.MaxSector + 2000;
  TSectorBuffer probe{};
  const TResult readCode = ReadSector(larger, past, probe.data());
  ASSERT_NE(readCode, rc::Ok);

  TFSData data;
  data.FileSystem = TFileSystem::DESTROYED;
  EXPECT_EQ(GetFSData(larger, past, data), readCode);
  EXPECT_EQ(data.FileSystem, TFileSystem::DESTROYED);
  EXPECT_EQ(SetFSData(larger, past, data), readCode);
  bool ok = true;
  EXPECT_EQ(CanFormat(larger, past, 100, TFileSystem::FAT12, ok), readCode);
  EXPECT_FALSE(ok);
  EXPECT_EQ(FormatPartition(larger, past, 100, TFileSystem::DESTROYED), readCode);
}

TEST_F(Dispatch, CanFormatAgreesWithTheFormatter) {
  struct Case {
    std::uint32_t Start;
    std::uint32_t Size;
    TFileSystem Type;
    TResult Code;
    bool Ok;
  };
  const Case cases[] = {
      {kFat16Start, kFat16Count, TFileSystem::DESTROYED, rc::Ok, true},     // a FAT volume to wipe
      {kUnknownStart, 1000, TFileSystem::DESTROYED, rc::Ok, false},         // nothing to wipe
      {kUnknownStart, 33 * MiB, TFileSystem::FAT12, rc::Ok, false},          // FAT12 above 32 MiB
      {kUnknownStart, 33 * MiB, TFileSystem::FAT16, rc::Ok, true},
      {kUnknownStart, 33 * MiB, TFileSystem::FAT32, rc::Ok, false},          // too few clusters
      {kUnknownStart, 3 * MiB, TFileSystem::FAT16, rc::Ok, false},           // below 4 MiB
      {kUnknownStart, 0, TFileSystem::FAT16, rc::Ok, false},
      {kUnknownStart, disk.MaxSector, TFileSystem::FAT16, rc::InvalidParameter, false},  // beyond the disk
      {kUnknownStart, 1000, TFileSystem::UNKNOWN, rc::FileSystemNotSupported, false},
      {kUnknownStart, 1000, TFileSystem::EXTENDED, rc::FileSystemNotSupported, false},
  };
  for (const Case& c : cases) {
    bool ok = !c.Ok;
    EXPECT_EQ(CanFormat(disk, c.Start, c.Size, c.Type, ok), c.Code) << c.Size << " " << int(c.Type);
    EXPECT_EQ(ok, c.Ok) << c.Size << " " << int(c.Type);
  }
  // What CanFormat refuses the formatter refuses too, and what it offers works.
  EXPECT_NE(FormatPartition(disk, kUnknownStart, 3 * MiB, TFileSystem::FAT16), rc::Ok);
  EXPECT_EQ(FormatPartition(disk, kUnknownStart, 33 * MiB, TFileSystem::FAT16), rc::Ok);
  fattest::ExpectFsckClean(image, kUnknownStart, 33 * MiB);
}

TEST_F(Dispatch, FormatDestroyedWipesOnlyFat) {
  const auto ebr = Raw(kExtStart, 1);
  EXPECT_EQ(FormatPartition(disk, kExtStart, 100, TFileSystem::DESTROYED), rc::Ok);
  EXPECT_EQ(Raw(kExtStart, 1), ebr);

  EXPECT_EQ(FormatPartition(disk, kFat12.Start, kFat12.Count, TFileSystem::DESTROYED), rc::Ok);
  EXPECT_EQ(Raw(kFat12.Start, 1), std::vector<std::uint8_t>(512, 0));
  EXPECT_EQ(FormatPartition(disk, kFat12.Start, kFat12.Count, TFileSystem::EXTENDED), rc::FileSystemNotSupported);
}

TEST_F(Dispatch, Fat32ThroughItsLetterIsFormattedForItsTruePlace) {
  const TVolumeStart viaE{0, kFat32Start};
  bool ok = false;
  ASSERT_EQ(CanFormat(letterE, viaE, kFat32Count, TFileSystem::FAT32, ok), rc::Ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(FormatPartition(letterE, viaE, kFat32Count, TFileSystem::FAT32), rc::Ok);
  TFSData named;
  named.FileSystem = TFileSystem::FAT32;
  named.Size = kFat32Count;
  named.Label = "BRIEFE";
  ASSERT_EQ(SetFSData(letterE, viaE, named), rc::Ok);

  fattest::ExpectFsckClean(image, kFat32Start, kFat32Count);
  const std::string minfo = fattest::Mtools("minfo", image, kFat32Start);
  EXPECT_EQ(fattest::MinfoField(minfo, "hidden sectors"), std::to_string(kFat32Start)) << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "disk label"), "\"BRIEFE     \"") << minfo;
  // The hard disk's view agrees: its FAT32 checks pass and the letter is found.
  TFSData data;
  EXPECT_EQ(GetFSData(disk, kFat32Start, data), rc::Ok);
  EXPECT_EQ(data.Label, "BRIEFE");
  EXPECT_EQ(data.DriveLetter, 'E');
  std::uint8_t id = 0;
  EXPECT_EQ(FileSystemToPartitionId(letterE, viaE, kFat32Count, TFileSystem::FAT32, id), rc::Ok);
  EXPECT_EQ(id, 0x0B);
}

TEST_F(Dispatch, MakeBootable) {
  // Kind 2 exists for FAT12 only: on FAT16 nothing is written.
  const auto fat16Boot = Raw(kFat16Start, 1);
  EXPECT_EQ(MakeBootable(disk, kFat16Start, 2), rc::FileSystemNotSupported);
  EXPECT_EQ(Raw(kFat16Start, 1), fat16Boot);
  EXPECT_EQ(MakeBootable(disk, kUnknownStart, 1), rc::FileSystemNotSupported);
  EXPECT_EQ(MakeBootable(disk, kExtStart, 2), rc::FileSystemNotSupported);

  // Kind 1 on FAT32 keeps serial number and label; the volume stays clean.
  const auto fat32Boot = Raw(kFat32Start, 1);
  ASSERT_EQ(MakeBootable(disk, kFat32Start, 1), rc::Ok);
  const auto boot = Raw(kFat32Start, 1);
  EXPECT_TRUE(std::equal(boot.begin() + 11, boot.begin() + 82, fat32Boot.begin() + 11));
  const auto code = GetFatBootTemplate(FatBootTemplate::DosFat32);
  EXPECT_TRUE(std::equal(code.begin() + 90, code.end(), boot.begin() + 90));
  fattest::ExpectFsckClean(image, kFat32Start, kFat32Count);
}

TEST(DispatchFloppy, FreeDosBootCodeOnAFormattedFloppy) {
  dvtest::TempDisks disks({}, {}, {2880});
  TDriveInfo floppy;
  ASSERT_EQ(GetDriveInfo(drv::LetterA, floppy), rc::Ok);
  ASSERT_EQ(FormatPartition(floppy, 0, 2880, TFileSystem::FAT12), rc::Ok);
  const auto formatted = disks.ReadRawFile(disks.FloppyPath(0), 0);
  ASSERT_EQ(MakeBootable(floppy, 0, 2), rc::Ok);
  const auto boot = disks.ReadRawFile(disks.FloppyPath(0), 0);
  const auto loader = GetFatBootTemplate(FatBootTemplate::FreeDosFat12);
  EXPECT_TRUE(std::equal(loader.begin(), loader.begin() + 11, boot.begin()));
  EXPECT_TRUE(std::equal(loader.begin() + 54, loader.end(), boot.begin() + 54));
  EXPECT_TRUE(std::equal(formatted.begin() + 11, formatted.begin() + 38, boot.begin() + 11));  // BPB
  EXPECT_TRUE(std::equal(formatted.begin() + 39, formatted.begin() + 54, boot.begin() + 39));  // serial, label
  fattest::ExpectFsckClean(disks.FloppyPath(0), 0, 2880);
}

TEST(DispatchPure, ExtendedBootRecordTest) {
  const auto ebr = [](auto change) {
    dvtest::BootRecord r;
    r.SetEntry(0, dvtest::MakeEntry({}, 0x00, 0x06, 63, 1000, 63, 1062));
    change(r.Bytes);
    TSectorBuffer s;
    std::copy(r.Bytes.begin(), r.Bytes.end(), s.begin());
    return s;
  };
  EXPECT_EQ(DetectFileSystem(ebr([](auto&) {})), TFileSystem::EXTENDED);
  EXPECT_EQ(DetectFileSystem(ebr([](auto& b) { b[446] = 0x80; b[462] = 0x80; })), TFileSystem::EXTENDED);
  EXPECT_EQ(DetectFileSystem(ebr([](auto& b) { std::fill(b.begin() + 446, b.begin() + 462, 0); })),
            TFileSystem::UNKNOWN);
  EXPECT_EQ(DetectFileSystem(ebr([](auto& b) { b[446] = 0x01; })), TFileSystem::UNKNOWN);
  EXPECT_EQ(DetectFileSystem(ebr([](auto& b) { b[462] = 0x7F; })), TFileSystem::UNKNOWN);
  EXPECT_EQ(DetectFileSystem(ebr([](auto& b) { b[478 + 5] = 1; })), TFileSystem::UNKNOWN);
  EXPECT_EQ(DetectFileSystem(ebr([](auto& b) { b[509] = 1; })), TFileSystem::UNKNOWN);
  EXPECT_EQ(DetectFileSystem(ebr([](auto& b) { b[511] = 0; })), TFileSystem::UNKNOWN);
  // The FAT type string wins over an entry-like tail.
  EXPECT_EQ(DetectFileSystem(ebr([](auto& b) { std::copy_n("FAT16   ", 8, b.begin() + 54); })), TFileSystem::FAT16);
}

TEST(DispatchPure, PartitionIdsAndFileSystems) {
  const std::pair<std::uint8_t, TFileSystem> known[] = {
      {0x01, TFileSystem::FAT12},    {0x04, TFileSystem::FAT16}, {0x06, TFileSystem::FAT16},
      {0x0E, TFileSystem::FAT16},    {0x05, TFileSystem::EXTENDED}, {0x0F, TFileSystem::EXTENDED},
      {0x0B, TFileSystem::FAT32},    {0x0C, TFileSystem::FAT32}};
  for (const auto& [id, want] : known) {
    TFileSystem fs = TFileSystem::DESTROYED;
    EXPECT_EQ(PartitionIdToFileSystem(id, fs), rc::Ok) << int(id);
    EXPECT_EQ(fs, want) << int(id);
  }
  for (std::uint8_t id : {0x00, 0x07, 0x83}) {
    TFileSystem fs = TFileSystem::UNKNOWN;
    EXPECT_EQ(PartitionIdToFileSystem(id, fs), rc::FileSystemNotSupported) << int(id);
    EXPECT_EQ(fs, TFileSystem::UNKNOWN);
  }

  TDriveInfo drive;
  drive.BytesPerSector = 512;
  // The type ID follows the true first sector, not the letter volume's 0.
  std::uint8_t id = 0;
  EXPECT_EQ(FileSystemToPartitionId(drive, {0, kCHSBoundary - 1000}, 2000, TFileSystem::FAT32, id), rc::Ok);
  EXPECT_EQ(id, 0x0C);
  EXPECT_EQ(FileSystemToPartitionId(drive, {0, kCHSBoundary - 1000}, 2000, TFileSystem::FAT16, id), rc::Ok);
  EXPECT_EQ(id, 0x04);
  EXPECT_EQ(FileSystemToPartitionId(drive, {0, kCHSBoundary - 64 * MiB - 1}, 64 * MiB, TFileSystem::FAT16, id),
            rc::Ok);
  EXPECT_EQ(id, 0x06);
  id = 0x77;
  EXPECT_EQ(FileSystemToPartitionId(drive, 0, 2000, TFileSystem::EXTENDED, id), rc::FileSystemNotSupported);
  EXPECT_EQ(id, 0x77);
}

}  // namespace
