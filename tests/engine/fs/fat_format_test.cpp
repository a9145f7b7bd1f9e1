#include "engine/fs/fat_format.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/fs/bootcode/fat_boot_templates.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_volume.h"
#include "fs_test_volumes.h"
#include "platform/win_types.h"
#include "support/memory_disks.h"

// Fields of packed records are compared as copies (+field): the assertions take references, and a
// reference to a misaligned member is undefined.
namespace {

using fattest::U16;
using fattest::U32;

constexpr std::uint32_t MiB = 2048;

std::vector<std::uint8_t> Sector(const TSectorBuffer& s) { return {s.begin(), s.end()}; }

TEST(FatFormat, Floppy144GetsTheStandardLayout) {
  dvtest::TempDisks disks({}, {}, {2880});
  TDriveInfo floppy;
  ASSERT_EQ(GetDriveInfo(0x41, floppy), rc::Ok);
  SeedFATSerials(7);
  TSectorBuffer boot = fattest::ReadBoot(floppy, 0);
  ASSERT_EQ(FormatFAT(floppy, 0, boot, 2880, TFileSystem::FAT12), rc::Ok);

  const auto raw = disks.ReadRawFile(disks.FloppyPath(0), 0, 2);
  EXPECT_EQ(U16(&raw[11]), 512u);
  EXPECT_EQ(raw[13], 1);                  // sectors per cluster
  EXPECT_EQ(U16(&raw[14]), 1u);           // reserved
  EXPECT_EQ(raw[16], 2);                  // FATs
  EXPECT_EQ(U16(&raw[17]), 224u);         // root entries
  EXPECT_EQ(U16(&raw[19]), 2880u);
  EXPECT_EQ(raw[21], 0xF0);
  EXPECT_EQ(U16(&raw[22]), 9u);
  EXPECT_EQ(U16(&raw[24]), 18u);
  EXPECT_EQ(U16(&raw[26]), 2u);
  EXPECT_EQ(U32(&raw[28]), 0u);
  EXPECT_EQ(raw[36], 0x00);
  EXPECT_EQ(raw[38], 0x29);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[43]), 11), "NO NAME    ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[54]), 8), "FAT12   ");
  EXPECT_EQ(raw[510], 0x55);
  EXPECT_EQ(raw[511], 0xAA);
  EXPECT_EQ(raw[512], 0xF0);  // FAT entries 0 and 1: FF0h, FFFh
  EXPECT_EQ(raw[513], 0xFF);
  EXPECT_EQ(raw[514], 0xFF);
  EXPECT_EQ(raw[515], 0x00);
  // Boot code comes from the template, the BPB from the volume.
  const auto code = GetFatBootTemplate(FatBootTemplate::DosFat12);
  EXPECT_TRUE(std::equal(code.begin(), code.begin() + 11, raw.begin()));
  EXPECT_TRUE(std::equal(code.begin() + 62, code.end(), raw.begin() + 62));

  fattest::ExpectFsckClean(disks.FloppyPath(0), 0, 2880);
  const std::string minfo = fattest::Mtools("minfo", disks.FloppyPath(0), 0);
  EXPECT_EQ(fattest::MinfoField(minfo, "sectors per track"), "18") << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "heads"), "2") << minfo;
  EXPECT_NE(fattest::Blkid(disks.FloppyPath(0), 0).find("VERSION=\"FAT12\""), std::string::npos);
}

struct PartitionCase {
  TFileSystem Type;
  std::uint32_t Start;
  std::uint32_t Size;
  const char* Version;
};

class FatFormatPartition : public ::testing::TestWithParam<PartitionCase> {};

TEST_P(FatFormatPartition, OtherToolsReadTheNewVolume) {
  const PartitionCase c = GetParam();
  dvtest::TempDisks disks({{40, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  TSectorBuffer boot = fattest::ReadBoot(disk, c.Start);
  ASSERT_EQ(FormatFAT(disk, c.Start, boot, c.Size, c.Type), rc::Ok);
  EXPECT_EQ(Sector(boot), disks.ReadRaw(0, c.Start));
  EXPECT_EQ(GetFATType(boot), c.Type);

  fattest::ExpectFsckClean(disks.ImagePath(0), c.Start, c.Size);
  const std::string minfo = fattest::Mtools("minfo", disks.ImagePath(0), c.Start);
  EXPECT_EQ(fattest::MinfoField(minfo, "hidden sectors"), std::to_string(c.Start)) << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "heads"), "255") << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "sectors per track"), "63") << minfo;
  EXPECT_EQ(fattest::MinfoField(minfo, "disk label"), "\"NO NAME    \"") << minfo;
  const std::string blkid = fattest::Blkid(disks.ImagePath(0), c.Start);
  EXPECT_NE(blkid.find("TYPE=\"vfat\""), std::string::npos) << blkid;
  EXPECT_NE(blkid.find(std::string("VERSION=\"") + c.Version + "\""), std::string::npos) << blkid;
  EXPECT_EQ(blkid.find("LABEL="), std::string::npos) << blkid;
}

INSTANTIATE_TEST_SUITE_P(Types, FatFormatPartition,
                         ::testing::Values(PartitionCase{TFileSystem::FAT12, 63, 16 * MiB, "FAT12"},
                                           PartitionCase{TFileSystem::FAT16, 63, 64 * MiB, "FAT16"},
                                           PartitionCase{TFileSystem::FAT16, 2048, 4 * MiB, "FAT16"},
                                           PartitionCase{TFileSystem::FAT32, 2048, 300 * MiB, "FAT32"}));

// A format cut off at any of its writes leaves nothing blkid takes for a volume: when the first
// write fails the old volume is still whole; from the second on neither it nor a part of the new
// one is found. The new boot record goes out last.
TEST(FatFormat, AWriteFailingAtAnyStepLeavesNoVolume) {
  dvtest::TempDisks disks({{40, 255, 63}});
  const PartitionCase cases[] = {{TFileSystem::FAT12, 63, 16 * MiB, "FAT12"},
                                 {TFileSystem::FAT16, 63, 64 * MiB, "FAT16"},
                                 {TFileSystem::FAT32, 2048, 300 * MiB, "FAT32"}};
  for (const PartitionCase& c : cases) {
    const int bits = c.Type == TFileSystem::FAT12 ? 12 : c.Type == TFileSystem::FAT16 ? 16 : 32;
    const auto format = [&](int failingWrite, int* writes) {
      fstest::MakeToolVolume(disks.ImagePath(0), {bits, c.Start, c.Size, 255, 63, "ALT"});
      FaultyImageDisks faulty({0});
      if (failingWrite) faulty.Double(0).FailNthWrite(failingWrite, win::ERROR_WRITE_FAULT);
      TSectorBuffer boot = fattest::ReadBoot(disks.Info(0), c.Start);
      const TResult code = FormatFAT(disks.Info(0), c.Start, boot, c.Size, c.Type);
      if (writes) *writes = faulty.Double(0).Writes();
      return code;
    };
    int writes = 0;
    ASSERT_EQ(format(0, &writes), rc::Ok);
    EXPECT_EQ(fattest::Blkid(disks.ImagePath(0), c.Start, c.Size).find("ALT"), std::string::npos);
    fattest::ExpectFsckClean(disks.ImagePath(0), c.Start, c.Size);
    for (int n = 1; n <= writes; ++n) {
      EXPECT_EQ(format(n, nullptr), rc::WriteError) << c.Version << " write " << n;
      const std::string found = fattest::Blkid(disks.ImagePath(0), c.Start, c.Size);
      if (n == 1) EXPECT_NE(found.find("LABEL=\"ALT\""), std::string::npos) << c.Version << ": " << found;
      else EXPECT_EQ(found, "") << c.Version << ": write " << n << " of " << writes << " failed";
    }
  }
}

struct DurableFormatCase {
  const char* Name;
  int Platform;  // 2 Windows NT, 1 Windows 95/98
  TFileSystem Type;
  std::uint32_t Size;
};

class DurableFormat : public ::testing::TestWithParam<DurableFormatCase> {
 protected:
  void SetUp() override { dvtest::UsePlatform(GetParam().Platform); }
  void TearDown() override { dvtest::UsePlatform(2); }
};

// Write barriers keep the format's order on the disk across a power loss: the cleared head is
// durable before the first FAT is written, the FATs and the root before the FAT32 boot region,
// and all of it before the boot record, the last write, alone. A few flushes per format on the NT
// path; on the 95/98 path every BIOS write is durable when it returns.
TEST_P(DurableFormat, EachPartIsOnTheDiskBeforeTheNextIsWritten) {
  const DurableFormatCase c = GetParam();
  constexpr std::uint32_t kStart = 2048;
  dvtest::TempDisks disks({{40, 255, 63}});
  fstest::MakeToolVolume(disks.ImagePath(0), {16, kStart, 64 * MiB, 255, 63, "ALT"});
  FaultyImageDisks faulty({0});
  TSectorBuffer boot = fattest::ReadBoot(disks.Info(0), kStart);
  ASSERT_EQ(FormatFAT(disks.Info(0), kStart, boot, c.Size, c.Type), rc::Ok);

  const auto& events = faulty.Double(0).Events();
  const auto writes = RecordedWrites(events, kStart);
  const auto next = [&](std::size_t from, std::int64_t sector) {
    while (from < writes.size() && writes[from].First != sector) ++from;
    return from;
  };
  // The clearing runs on from sector 0 without a gap; the first FAT starts behind the reserved sectors.
  std::size_t cleared = 1;
  while (cleared < writes.size() && writes[cleared].First == writes[cleared - 1].First + std::int64_t(writes[cleared - 1].Count))
    ++cleared;
  ASSERT_GT(cleared, 1u) << "the head is cleared before anything else is written";
  const std::size_t fats = next(cleared, U16(&boot[14]));
  ASSERT_LT(fats, writes.size()) << "no write of the first FAT after the clearing";
  EXPECT_TRUE(writes[0].First == 0 && writes[0].Count == 1) << "the old boot record's sector is zeroed first, alone";
  EXPECT_TRUE(FlushedBefore(events, writes[1].Event)) << "the zeroed boot record before the rest of the head";
  EXPECT_TRUE(FlushedBefore(events, writes[fats].Event)) << "the cleared head before the FATs";
  if (c.Type == TFileSystem::FAT32) {
    const std::size_t fsInfo = next(fats, 1);
    ASSERT_LT(fsInfo, writes.size()) << "no write of the FSInfo record after the FATs";
    EXPECT_TRUE(FlushedBefore(events, writes[fsInfo].Event)) << "the FATs and the root before the boot region";
  }
  const RecordedWrite& last = writes.back();
  EXPECT_EQ(last.First, 0);
  EXPECT_EQ(last.Count, 1u);
  // Over the whole run: sector 0 is written twice, zeroed first and with the boot record last.
  const auto zero = [](const RecordedWrite& w) { return w.First <= 0 && w.First + std::int64_t(w.Count) > 0; };
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(), zero), 2) << "the boot record is written once, last";
  EXPECT_TRUE(FlushedBefore(events, last.Event)) << "everything before the boot record";
  EXPECT_TRUE(FlushedBefore(events, events.size())) << "the boot record is on the disk before the format ends";
  if (c.Platform == 2) {
    EXPECT_LE(FlushCount(events), c.Type == TFileSystem::FAT32 ? 5 : 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, DurableFormat,
                         ::testing::Values(DurableFormatCase{"NtFat16", 2, TFileSystem::FAT16, 64 * MiB},
                                           DurableFormatCase{"NtFat32", 2, TFileSystem::FAT32, 300 * MiB},
                                           DurableFormatCase{"Win9xFat16", 1, TFileSystem::FAT16, 64 * MiB},
                                           DurableFormatCase{"Win9xFat32", 1, TFileSystem::FAT32, 300 * MiB}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FatFormat, Fat32RootClusterFsInfoAndBackup) {
  dvtest::TempDisks disks({{40, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  const std::uint32_t start = 2048, size = 300 * MiB;
  TSectorBuffer boot = fattest::ReadBoot(disk, start);
  ASSERT_EQ(FormatFAT(disk, start, boot, size, TFileSystem::FAT32), rc::Ok);
  TFATGeometry g;
  ASSERT_EQ(GetFATGeometry(disk, start, boot, TFileSystem::FAT32, g), rc::Ok);
  EXPECT_EQ(g.RootCluster, 2u);
  std::uint32_t value = 0;
  ASSERT_EQ(ReadFATEntry(disk, start, g, 2, value), rc::Ok);
  EXPECT_EQ(value, 0x0FFFFFFFu);
  ASSERT_EQ(ReadFATEntry(disk, start, g, 0, value), rc::Ok);
  EXPECT_EQ(value, 0x0FFFFFF8u);
  const auto info = disks.ReadRaw(0, start + 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data()), 4), "RRaA");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[484]), 4), "rrAa");
  EXPECT_EQ(U32(&info[488]), g.ClusterCount - 1);
  EXPECT_EQ(U32(&info[492]), 2u);
  EXPECT_EQ(disks.ReadRaw(0, start, 3), disks.ReadRaw(0, start + 6, 3));
  const auto second = GetFatBootTemplate(FatBootTemplate::DosFat32Second);
  EXPECT_EQ(disks.ReadRaw(0, start + 2), std::vector<std::uint8_t>(second.begin(), second.end()));
  EXPECT_GE(g.ClusterCount, 65525u);
}

// dosfstools' own tests: a fixed serial, then the boot record compared with mkfs.fat's.
TEST(FatFormat, BootRecordMatchesMkfsFatForTheSameChoices) {
  dvtest::TempDisks disks({{40, 255, 63}, {40, 255, 63}});
  const std::uint32_t start = 2048, size = 9752 * 63;  // mkfs.fat keeps whole tracks only
  SeedFATSerials(99);
  TSectorBuffer boot = fattest::ReadBoot(disks.Info(0), start);
  ASSERT_EQ(FormatFAT(disks.Info(0), start, boot, size, TFileSystem::FAT32), rc::Ok);
  char serial[9];
  std::snprintf(serial, sizeof serial, "%08X", U32(&boot[67]));
  fattest::MkfsFat(disks.ImagePath(1), start, size,
                   "-F 32 -s 8 -R 32 -f 2 -b 6 -g 255/63 -h 2048 -M 0xF8 -D 0x80 -i " + std::string(serial));
  const auto theirs = disks.ReadRaw(1, start);
  // BPB, FAT32 fields and extended block up to the type string (bytes 11 to 89), except the FAT
  // size: ours is the smallest that holds every cluster, mkfs.fat's may be a little larger.
  std::vector<std::uint8_t> ours(boot.begin() + 11, boot.begin() + 90);
  std::vector<std::uint8_t> mkfs(theirs.begin() + 11, theirs.begin() + 90);
  EXPECT_LE(U32(&boot[36]), U32(&theirs[36]));
  std::fill(ours.begin() + 25, ours.begin() + 29, 0);
  std::fill(mkfs.begin() + 25, mkfs.begin() + 29, 0);
  EXPECT_EQ(ours, mkfs);
}

TEST(FatFormat, SameSeedSameSerialNextVolumeAnotherOne) {
  dvtest::TempDisks disks({{16, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  TSectorBuffer boot{};
  SeedFATSerials(5);
  ASSERT_EQ(FormatFAT(disk, 63, boot, 64 * MiB, TFileSystem::FAT16), rc::Ok);
  const std::uint32_t first = U32(&boot[39]);
  ASSERT_EQ(FormatFAT(disk, 63, boot, 64 * MiB, TFileSystem::FAT16), rc::Ok);
  EXPECT_NE(U32(&boot[39]), first);
  SeedFATSerials(5);
  ASSERT_EQ(FormatFAT(disk, 63, boot, 64 * MiB, TFileSystem::FAT16), rc::Ok);
  EXPECT_EQ(U32(&boot[39]), first);
}

TEST(FatFormat, Fat32ThroughItsDriveLetterCarriesItsTrueFirstSector) {
  const std::uint32_t start = 2048, size = 300 * MiB;
  dvtest::TempDisks disks({{40, 255, 63}}, {{'D', 0, start, size}});
  TDriveInfo letter;
  ASSERT_EQ(GetDriveInfo(0x44, letter), rc::Ok);
  TSectorBuffer boot = fattest::ReadBoot(letter, 0);
  ASSERT_EQ(FormatFAT(letter, TVolumeStart(0, start), boot, size, TFileSystem::FAT32), rc::Ok);
  // Seen through the hard disk, the volume passes the hidden-sector check.
  TSectorBuffer fromDisk = fattest::ReadBoot(disks.Info(0), start);
  TBPB32 image;
  EXPECT_EQ(ReadBPB32(disks.Info(0), start, fromDisk, image), rc::Ok);
  EXPECT_EQ(+image.Bpb.HiddenSectors, start);
  fattest::ExpectFsckClean(disks.ImagePath(0), start, size);
  EXPECT_EQ(fattest::MinfoField(fattest::Mtools("minfo", disks.ImagePath(0), start), "hidden sectors"), "2048");
}

// The boot record travels in a 512-byte buffer; a drive with larger sectors gets whole sectors
// with zeros behind it, never the memory that follows the buffer.
TEST(FatFormat, LargerSectorsGetTheBootRecordPaddedWithZeros) {
  dvtest::TempDisks disks({{40, 255, 63}});
  TDriveInfo drive = disks.Info(0);
  drive.BytesPerSector = 1024;
  drive.MaxSector /= 2;
  struct {
    TSectorBuffer Boot{};
    std::array<std::uint8_t, 1024> Behind;
  } buffers;
  buffers.Behind.fill(0xCC);
  const std::uint32_t start = 1024, size = 64 * 1024;  // in 1024-byte sectors
  const std::vector<std::uint8_t> zeros(512, 0);
  ASSERT_EQ(FormatFAT(drive, start, buffers.Boot, size, TFileSystem::FAT16), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, 2 * start + 1), zeros);
  ASSERT_EQ(SetFATVolumeLabel(drive, start, buffers.Boot, "gross"), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, 2 * start + 1), zeros);
  fattest::ExpectFsckClean(disks.ImagePath(0), 2 * start, 2 * size);
  EXPECT_NE(fattest::Blkid(disks.ImagePath(0), 2 * start).find("LABEL=\"GROSS\""), std::string::npos);
}

TEST(FatFormat, RefusedSizesWriteNothing) {
  dvtest::TempDisks disks({{16, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  TSectorBuffer boot{};
  EXPECT_EQ(FormatFAT(disk, 63, boot, 64 * MiB, TFileSystem::FAT12), rc::InvalidParameter);
  EXPECT_EQ(FormatFAT(disk, 63, boot, 64 * MiB, TFileSystem::FAT32), rc::InvalidParameter);
  EXPECT_EQ(FormatFAT(disk, 63, boot, disk.MaxSector, TFileSystem::FAT16), rc::InvalidParameter);
  EXPECT_EQ(FormatFAT(disk, 63, boot, 64 * MiB, TFileSystem::EXTENDED), rc::FileSystemNotSupported);
  EXPECT_EQ(disks.ReadRaw(0, 63), std::vector<std::uint8_t>(512, 0));
}

TEST(FatFormat, WipeClearsTheReservedSectorsOfAFatVolumeOnly) {
  dvtest::TempDisks disks({{40, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  const std::uint32_t start = 2048;
  TSectorBuffer boot{};
  ASSERT_EQ(FormatFAT(disk, start, boot, 300 * MiB, TFileSystem::FAT32), rc::Ok);
  const auto fat = disks.ReadRaw(0, start + 32);
  // A boot record from a disk with other heads is still the user's volume to destroy.
  boot[26] = 16;
  disks.WriteRaw(0, start, Sector(boot));
  {
    FaultyImageDisks faulty({0});
    ASSERT_EQ(FormatFAT(disk, start, boot, 0, TFileSystem::DESTROYED), rc::Ok);
    // As a format's clearing: a power loss must not keep the zeroed backup and FSInfo under the
    // old boot record.
    const auto& events = faulty.Double(0).Events();
    const auto writes = RecordedWrites(events, start);
    ASSERT_GE(writes.size(), 2u) << "the wipe wrote the head in one piece";
    EXPECT_TRUE(writes[0].First == 0 && writes[0].Count == 1)
        << "expected the boot record's sector zeroed first, alone; the wipe wrote " << writes[0].Count
        << " sectors at " << writes[0].First;
    EXPECT_TRUE(FlushedBefore(events, writes[1].Event)) << "the rest of the head was zeroed before the boot "
                                                           "record's sector was on the disk";
    EXPECT_TRUE(FlushedBefore(events, events.size())) << "the wipe ended before its head was on the disk";
  }
  EXPECT_EQ(disks.ReadRaw(0, start, 32), std::vector<std::uint8_t>(32 * 512, 0));
  EXPECT_EQ(disks.ReadRaw(0, start + 32), fat);

  // No boot record: nothing to wipe.
  std::vector<std::uint8_t> data(512, 0x5C);
  disks.WriteRaw(0, 63, data);
  TSectorBuffer plain = fattest::ReadBoot(disk, 63);
  EXPECT_EQ(FormatFAT(disk, 63, plain, 0, TFileSystem::DESTROYED), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, 63), data);
}

TEST(FatFormat, WipeStaysInsideTheVolume) {
  dvtest::TempDisks disks({{40, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  const std::uint32_t start = 63, size = 100;
  TSectorBuffer boot{};
  ASSERT_EQ(FormatFAT(disk, start, boot, 4 * MiB, TFileSystem::FAT12), rc::Ok);
  // A damaged boot record: its reserved count and total size reach far past the partition.
  boot[14] = 0x00;
  boot[15] = 0x10;  // 4096 reserved sectors
  boot[19] = 0x00;
  boot[20] = 0x20;  // 8192 total sectors
  disks.WriteRaw(0, start, Sector(boot));
  const std::vector<std::uint8_t> neighbour(512, 0x77);
  disks.WriteRaw(0, start + size, neighbour);
  ASSERT_EQ(FormatFAT(disk, start, boot, size, TFileSystem::DESTROYED), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, start, size), std::vector<std::uint8_t>(size * 512, 0));
  EXPECT_EQ(disks.ReadRaw(0, start + size), neighbour);

  // Without a size the boot record's own total bounds the wipe.
  boot[19] = 0x10;
  boot[20] = 0x00;  // 16 total sectors
  disks.WriteRaw(0, start, Sector(boot));
  disks.WriteRaw(0, start + 16, neighbour);
  ASSERT_EQ(FormatFAT(disk, start, boot, 0, TFileSystem::DESTROYED), rc::Ok);
  EXPECT_EQ(disks.ReadRaw(0, start + 16), neighbour);
}

TEST(FatFormat, BootCodeKeepsSerialAndLabel) {
  dvtest::TempDisks disks({{40, 255, 63}}, {}, {2880});
  const TDriveInfo disk = disks.Info(0);
  TSectorBuffer boot{};
  ASSERT_EQ(FormatFAT(disk, 2048, boot, 300 * MiB, TFileSystem::FAT32), rc::Ok);
  std::memcpy(&boot[71], "MY DISK    ", 11);
  const TSectorBuffer before = boot;
  ASSERT_EQ(InstallFATBootCode(disk, 2048, boot, TBootCodeKind::DosWindows, TFileSystem::FAT32), rc::Ok);
  EXPECT_TRUE(std::equal(before.begin() + 11, before.begin() + 82, boot.begin() + 11));
  EXPECT_EQ(disks.ReadRaw(0, 2048), Sector(boot));
  EXPECT_EQ(disks.ReadRaw(0, 2048 + 6), Sector(boot));

  TDriveInfo floppy;
  ASSERT_EQ(GetDriveInfo(0x41, floppy), rc::Ok);
  TSectorBuffer fboot{};
  ASSERT_EQ(FormatFAT(floppy, 0, fboot, 2880, TFileSystem::FAT12), rc::Ok);
  std::memcpy(&fboot[43], "RESCUE     ", 11);
  const TSectorBuffer fbefore = fboot;
  ASSERT_EQ(InstallFATBootCode(floppy, 0, fboot, TBootCodeKind::FreeDos, TFileSystem::FAT12), rc::Ok);
  EXPECT_TRUE(std::equal(fbefore.begin() + 11, fbefore.begin() + 38, fboot.begin() + 11));
  EXPECT_TRUE(std::equal(fbefore.begin() + 39, fbefore.begin() + 54, fboot.begin() + 39));
  const auto loader = GetFatBootTemplate(FatBootTemplate::FreeDosFat12);
  EXPECT_TRUE(std::equal(loader.begin() + 54, loader.end(), fboot.begin() + 54));

  // FreeDOS code exists for FAT12 only; the buffer stays as it is.
  TSectorBuffer other = before;
  EXPECT_EQ(InstallFATBootCode(disk, 2048, other, TBootCodeKind::FreeDos, TFileSystem::FAT32),
            rc::FileSystemNotSupported);
  EXPECT_EQ(other, before);
}

TEST(FatFormat, Fat32WithTwoReservedSectorsGetsNoBootCode) {
  dvtest::TempDisks disks({{40, 255, 63}});
  const TDriveInfo disk = disks.Info(0);
  TSectorBuffer boot{};
  ASSERT_EQ(FormatFAT(disk, 2048, boot, 300 * MiB, TFileSystem::FAT32), rc::Ok);
  boot[14] = 2;
  boot[15] = 0;
  const TSectorBuffer before = boot;
  const auto onDisk = disks.ReadRaw(0, 2048, 3);
  EXPECT_EQ(InstallFATBootCode(disk, 2048, boot, TBootCodeKind::DosWindows, TFileSystem::FAT32), rc::Ok);
  EXPECT_EQ(boot, before);
  EXPECT_EQ(disks.ReadRaw(0, 2048, 3), onDisk);
}

}  // namespace
