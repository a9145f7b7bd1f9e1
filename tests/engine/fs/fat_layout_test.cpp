/*
 * Checks the arithmetic behind a FAT volume without touching a disk: type detection, partition
 * ids, size limits, cluster and FAT sizes, packed FAT entries, serial numbers and the extended
 * boot block. Drives are plain structures filled in by small helpers, so a test can place a limit
 * exactly where it needs it. Most of the work is done by tables whose rows sit on both sides of a
 * boundary. The cluster-count test joins the pieces, feeding the chosen cluster size into the FAT
 * size and both into the count that must fit the type.
 */
#include "engine/fs/fat_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Both units count 512-byte sectors, as the volume sizes below do.
constexpr std::uint32_t MiB = 2048;
constexpr std::uint32_t GiB = 2097152;

// MaxSector is the number of the last sector, not a count. The default leaves a drive of
// 0xFFFFFFFF sectors, which still fits in 32 bits.
TDriveInfo HardDisk(std::uint32_t maxSector = 0xFFFFFFFE) {
  TDriveInfo d;
  d.Drive = 0x80;
  d.Heads = 255;
  d.SectorsPerTrack = 63;
  d.BytesPerSector = 512;
  d.MaxSector = maxSector;
  return d;
}

TDriveInfo Floppy() {
  TDriveInfo d;
  d.Drive = 0x00;
  d.Heads = 2;
  d.SectorsPerTrack = 18;
  d.BytesPerSector = 512;
  // 80 cylinders * 2 heads * 18 sectors = 2880 sectors, numbered from 0.
  d.MaxSector = 2879;
  return d;
}

// An otherwise empty boot sector with an 8-byte type string, which must be padded with spaces. The
// 55h AAh signature can be left out to test that it is required.
TSectorBuffer SectorWithType(std::size_t offset, const char* type, bool signature = true) {
  TSectorBuffer s{};
  std::memcpy(s.data() + offset, type, 8);
  if (signature) {
    s[510] = 0x55;
    s[511] = 0xAA;
  }
  return s;
}

TEST(FatLayout, TypeComesFromTheTypeStringOnly) {
  EXPECT_EQ(GetFATType(SectorWithType(54, "FAT12   ")), TFileSystem::FAT12);
  EXPECT_EQ(GetFATType(SectorWithType(54, "FAT16   ")), TFileSystem::FAT16);
  EXPECT_EQ(GetFATType(SectorWithType(82, "FAT32   ")), TFileSystem::FAT32);
  // The string counts only at the offset that belongs to its type: 54 for FAT12 and FAT16, 82 for
  // FAT32.
  EXPECT_EQ(GetFATType(SectorWithType(54, "FAT32   ")), TFileSystem::UNKNOWN);
  EXPECT_EQ(GetFATType(SectorWithType(54, "FAT12   ", false)), TFileSystem::UNKNOWN);
  EXPECT_EQ(GetFATType(SectorWithType(54, "FAT     ")), TFileSystem::UNKNOWN);
}

// FAT16 changes from 04h to 06h at 32 MiB. The other switch depends on where the volume ends: 1024
// cylinders * 255 heads * 63 sectors = FB0400h, and a volume whose Start + Size reaches that value
// gets the LBA id, 0Eh or 0Ch.
TEST(FatLayout, PartitionIdFollowsSizeAndChsBoundary) {
  const TDriveInfo d = HardDisk();
  struct Case {
    TFileSystem Type;
    std::uint32_t Start, Size;
    std::uint8_t Id;
  } cases[] = {
      {TFileSystem::FAT12, 63, 1000, 0x01},
      {TFileSystem::FAT16, 63, 32 * MiB - 1, 0x04},
      {TFileSystem::FAT16, 63, 32 * MiB, 0x06},
      {TFileSystem::FAT16, 0xFB03FF - 64 * MiB, 64 * MiB, 0x06},      // Start + Size = FB03FFh
      {TFileSystem::FAT16, 0xFB0400 - 64 * MiB, 64 * MiB, 0x0E},      // last sector FB03FFh
      {TFileSystem::FAT32, 0xFB03FF - 600 * MiB, 600 * MiB, 0x0B},
      {TFileSystem::FAT32, 0xFB0400 - 600 * MiB, 600 * MiB, 0x0C},
  };
  for (const Case& c : cases) {
    // A value that no row expects shows that the call really writes the id.
    std::uint8_t id = 0xAA;
    EXPECT_EQ(GetFATPartitionId(d, c.Start, c.Size, id, c.Type), rc::Ok);
    EXPECT_EQ(id, c.Id) << "start " << c.Start << " size " << c.Size;
  }
  std::uint8_t id = 0xAA;
  EXPECT_EQ(GetFATPartitionId(d, 63, 1000, id, TFileSystem::EXTENDED), rc::FileSystemNotSupported);
  // On an unsupported type the id is set to 0, so the old value does not survive the error.
  EXPECT_EQ(id, 0);
}

TEST(FatLayout, PartitionIdUsesTheTrueFirstSectorOfALetterVolume) {
  std::uint8_t id = 0;
  // Reached through its letter the volume starts at 0, but it lies beyond the CHS boundary.
  EXPECT_EQ(GetFATPartitionId(HardDisk(), TVolumeStart(0, 0xFB0000), 600 * MiB, id, TFileSystem::FAT32), rc::Ok);
  EXPECT_EQ(id, 0x0C);
}

// These are limits on size alone. FAT32 passes here with 33 MiB although the cluster size test
// below refuses it, because the number of clusters is not looked at yet.
TEST(FatLayout, SizeChecksPerType) {
  const TDriveInfo d = HardDisk(100000 * MiB);
  struct Case {
    TFileSystem Type;
    std::uint32_t Size;
    TResult Code;
  } cases[] = {
      {TFileSystem::FAT12, 32 * MiB, rc::Ok},       {TFileSystem::FAT12, 33 * MiB, rc::InvalidParameter},
      {TFileSystem::FAT16, 4 * MiB - 1, rc::InvalidParameter}, {TFileSystem::FAT16, 4 * MiB, rc::Ok},
      {TFileSystem::FAT16, 4 * GiB, rc::Ok},        {TFileSystem::FAT16, 4 * GiB + 1, rc::InvalidParameter},
      {TFileSystem::FAT32, 32 * MiB - 1, rc::InvalidParameter}, {TFileSystem::FAT32, 33 * MiB, rc::Ok},
      {TFileSystem::UNKNOWN, 33 * MiB, rc::FileSystemNotSupported},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckFATSize(d, 63, c.Size, c.Type), c.Code) << int(c.Type) << " " << c.Size;
  // Beyond the drive's last sector.
  EXPECT_EQ(CheckFATSize(HardDisk(99999), 63, 99937, TFileSystem::FAT16), rc::Ok);
  EXPECT_EQ(CheckFATSize(HardDisk(99999), 63, 99938, TFileSystem::FAT16), rc::InvalidParameter);
}

// A size on a limit belongs to the larger cluster: 8 GiB of FAT32 gives 16 sectors, one sector
// less gives 8. FAT16 ends at FFEDh = 65517 clusters' worth of 128 sectors. At 8 sectors per
// cluster, 33 MiB would be 67584 / 8 = 8448 clusters, far below what FAT32 needs.
TEST(FatLayout, ClusterSizes) {
  const TDriveInfo d = HardDisk();
  struct Case {
    TDriveInfo Drive;
    TFileSystem Type;
    std::uint32_t Size;
    TResult Code;
    std::uint8_t Spc;
  } cases[] = {
      {d, TFileSystem::FAT12, 1 * MiB, rc::Ok, 8},       // 4096-byte clusters off floppies
      {Floppy(), TFileSystem::FAT12, 2880, rc::Ok, 1},
      {d, TFileSystem::FAT16, 64 * MiB, rc::Ok, 4},
      {d, TFileSystem::FAT16, 0xFFED * 128, rc::Ok, 128},
      {d, TFileSystem::FAT16, 0xFFED * 128 + 1, rc::InvalidParameter, 0},
      {d, TFileSystem::FAT32, 8 * GiB, rc::Ok, 16},
      {d, TFileSystem::FAT32, 8 * GiB - 1, rc::Ok, 8},
      {d, TFileSystem::FAT32, 16 * GiB, rc::Ok, 32},
      {d, TFileSystem::FAT32, 32 * GiB, rc::Ok, 64},
      {d, TFileSystem::FAT32, 33 * MiB, rc::InvalidParameter, 0},  // far too few clusters
      {d, TFileSystem::FAT12, 0, rc::InvalidParameter, 0},
      {d, TFileSystem::EXTENDED, 1000, rc::FileSystemNotSupported, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t spc = 0;
    EXPECT_EQ(GetSectorsPerCluster(c.Drive, 512, c.Size, spc, c.Type), c.Code) << c.Size;
    // In refused rows the cluster size is not compared, so their 0 promises nothing about the
    // output.
    if (c.Code == rc::Ok) {
      EXPECT_EQ(spc, c.Spc) << c.Size;
    }
  }
}

// The real data cluster count of every size a format accepts says the type the volume carries.
TEST(FatLayout, NoAcceptedSizeGivesTheClusterCountOfAnotherType) {
  const TDriveInfo d = HardDisk();
  // Rebuilds the layout for a size: FAT32 has 32 reserved sectors and no fixed root, the others 1
  // reserved sector and 32 for the root. The FAT size has to be worked out first because both
  // copies are taken from the data area.
  auto clustersOf = [&](TFileSystem type, std::uint32_t size, std::uint8_t spc) {
    const std::uint32_t reserved = type == TFileSystem::FAT32 ? 32 : 1;
    const std::uint32_t root = type == TFileSystem::FAT32 ? 0 : 32;
    const std::uint32_t fat = CalcSectorsPerFAT(type, size, reserved, root, spc, 512, 2);
    return FATClusterCount(size, reserved, 2, fat, root, spc);
  };
  // FAT32 around its smallest size: 65525 clusters of 8 sectors plus 32 reserved and two FATs.
  std::uint32_t firstFat32 = 0;
  // 65525 clusters of 8 sectors take 524200 sectors; 32 reserved and two FATs of 512 bring that to
  // 525256. The range runs from 524144 to 525519, so the change from refused to accepted falls
  // inside it.
  for (std::uint32_t size = 65518 * 8; size < 65540 * 8 + 1200; ++size) {
    std::uint8_t spc = 0;
    if (GetSectorsPerCluster(d, 512, size, spc, TFileSystem::FAT32) == rc::Ok) {
      EXPECT_GE(clustersOf(TFileSystem::FAT32, size, spc), 65525u) << size;
      if (!firstFat32) firstFat32 = size;
    } else {
      // Once a size has been accepted, no larger one in the range may be refused, which makes
      // firstFat32 a single clear threshold.
      EXPECT_EQ(firstFat32, 0u) << "refused again at " << size;
    }
  }
  EXPECT_NE(firstFat32, 0u);
  bool ok = true;
  // The format check must draw its line at the same sector. A refusal is reported through ok,
  // while the return code stays Ok.
  EXPECT_EQ(CheckFATFormat(d, 63, firstFat32 - 1, TFileSystem::FAT32, ok), rc::Ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(CheckFATFormat(d, 63, firstFat32, TFileSystem::FAT32, ok), rc::Ok);
  EXPECT_TRUE(ok);
  // FAT16 over its whole range in coarse steps and around every cluster-size switch.
  for (std::uint32_t size = 4 * MiB; size <= 0xFFED * 128; size += size < 0x100000 ? 61 : 7919) {
    std::uint8_t spc = 0;
    if (GetSectorsPerCluster(d, 512, size, spc, TFileSystem::FAT16) != rc::Ok) continue;
    const std::uint64_t n = clustersOf(TFileSystem::FAT16, size, spc);
    EXPECT_TRUE(n >= 4087 && n < 65525) << size << " gives " << n;
  }
}

// Two kinds of no are kept apart: a size that does not suit returns Ok with ok false, and a type
// that cannot be formatted returns an error code. In both cases ok is cleared.
TEST(FatLayout, CanFormatSaysNoWithoutAnErrorForRefusedSizes) {
  const TDriveInfo d = HardDisk(200 * MiB);
  bool ok = true;
  EXPECT_EQ(CheckFATFormat(d, 63, 33 * MiB, TFileSystem::FAT12, ok), rc::Ok);  // beyond 32 MiB
  EXPECT_FALSE(ok);
  EXPECT_EQ(CheckFATFormat(d, 63, 33 * MiB, TFileSystem::FAT16, ok), rc::Ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(CheckFATFormat(d, 63, 33 * MiB, TFileSystem::FAT32, ok), rc::Ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(CheckFATFormat(d, 63, 3 * MiB, TFileSystem::FAT16, ok), rc::Ok);  // below 4 MiB
  EXPECT_FALSE(ok);
  EXPECT_EQ(CheckFATFormat(d, 63, 201 * MiB, TFileSystem::FAT16, ok), rc::Ok);  // beyond the drive
  EXPECT_FALSE(ok);
  EXPECT_EQ(CheckFATFormat(d, 63, 33 * MiB, TFileSystem::EXTENDED, ok), rc::FileSystemNotSupported);
  EXPECT_FALSE(ok);
}

TEST(FatLayout, FatSizeCoversEveryClusterWithoutOverflow) {
  // 1.44 MB floppy: 9 sectors per FAT.
  EXPECT_EQ(CalcSectorsPerFAT(TFileSystem::FAT12, 2880, 1, 14, 1, 512, 2), 9u);
  // The largest FAT32 volume: the products need 64 bits, the FAT needs more than FFFFh sectors.
  const std::uint32_t total = 0xFFFFFFFF;
  const std::uint32_t f = CalcSectorsPerFAT(TFileSystem::FAT32, total, 32, 0, 64, 512, 2);
  EXPECT_GT(f, 0xFFFFu);
  const std::uint64_t clusters = FATClusterCount(total, 32, 2, f, 0, 64);
  EXPECT_GE(std::uint64_t{f} * 512 / 4, clusters + 2);
  // Shows that the FAT is not a sector too large. One sector less per copy also frees room for
  // data, so the cluster count is worked out again, and the smaller FAT can no longer hold it plus
  // the two reserved entries.
  EXPECT_LT(std::uint64_t{f - 1} * 512 / 4, FATClusterCount(total, 32, 2, f - 1, 0, 64) + 2);
  EXPECT_EQ(CalcSectorsPerFAT(TFileSystem::UNKNOWN, 2880, 1, 14, 1, 512, 2), 0u);
}

// Entry 2 starts at byte 2 * 3 / 2 = 3 and shares byte 4 with entry 3. ABCh puts BCh in byte 3 and
// its A in the low half of byte 4; 123h puts its 3 in the high half and 12h in byte 5. Hence 3Ah
// in the middle.
TEST(FatLayout, Fat12EntriesShareThreeBytes) {
  std::vector<std::uint8_t> fat(12, 0);
  SetFATEntryValue(fat.data(), 2, 0xABC, TFileSystem::FAT12);
  SetFATEntryValue(fat.data(), 3, 0x123, TFileSystem::FAT12);
  EXPECT_EQ(GetFATEntryValue(fat.data(), 2, TFileSystem::FAT12), 0xABCu);
  EXPECT_EQ(GetFATEntryValue(fat.data(), 3, TFileSystem::FAT12), 0x123u);
  EXPECT_EQ(fat[3], 0xBC);
  EXPECT_EQ(fat[4], 0x3A);
  EXPECT_EQ(fat[5], 0x12);
  // Rewriting entry 2 must leave the upper half of the shared byte alone.
  SetFATEntryValue(fat.data(), 2, 0xFFF, TFileSystem::FAT12);
  EXPECT_EQ(GetFATEntryValue(fat.data(), 3, TFileSystem::FAT12), 0x123u);
}

TEST(FatLayout, Fat32EntriesAreReadAs28BitsAndKeepTheirTopBits) {
  std::vector<std::uint8_t> fat(16, 0);
  fat[8 + 3] = 0xF0;  // entry 2 with the reserved top bits set
  SetFATEntryValue(fat.data(), 2, 0x0FFFFFFF, TFileSystem::FAT32);
  EXPECT_EQ(GetFATEntryValue(fat.data(), 2, TFileSystem::FAT32), 0x0FFFFFFFu);
  // Entry 2 fills bytes 8 to 11. Its top four bits are reserved, so they stay set through both
  // writes: F0h joined with 0Fh gives FFh, and after writing 5 F0h is left.
  EXPECT_EQ(fat[11], 0xFF);
  SetFATEntryValue(fat.data(), 2, 5, TFileSystem::FAT32);
  EXPECT_EQ(GetFATEntryValue(fat.data(), 2, TFileSystem::FAT32), 5u);
  EXPECT_EQ(fat[11], 0xF0);
}

// The generator keeps its state between calls, so seeding it again with the same number repeats
// the sequence. Neither 16-bit half of a serial may be FFFFh.
TEST(FatLayout, SerialNumbersFollowTheSeedAndDiffer) {
  SeedFATSerials(1234);
  const std::uint32_t a = NextFATSerial();
  const std::uint32_t b = NextFATSerial();
  SeedFATSerials(1234);
  EXPECT_EQ(NextFATSerial(), a);
  EXPECT_NE(a, b);
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t s = NextFATSerial();
    EXPECT_LE(s >> 16, 0xFFFEu);
    EXPECT_LE(s & 0xFFFF, 0xFFFEu);
  }
}

// Maps the drive to the number stored in the boot block. 42h is the one row that gives 01h; 43h
// and 80h both give 80h, and 20h is rejected.
TEST(FatLayout, ExtendedBlockOfANewVolume) {
  struct Case {
    DriveNum Drive;
    TResult Code;
    std::uint8_t Number;
  } cases[] = {{0x00, rc::Ok, 0x00}, {0x01, rc::Ok, 0x00}, {0x41, rc::Ok, 0x00}, {0x42, rc::Ok, 0x01},
               {0x43, rc::Ok, 0x80}, {0x80, rc::Ok, 0x80}, {0x20, rc::InvalidDrive, 0}};
  for (const Case& c : cases) {
    TDriveInfo d = HardDisk();
    d.Drive = c.Drive;
    TExtBPB ext;
    EXPECT_EQ(BuildExtBPB(d, TFileSystem::FAT16, ext), c.Code);
    if (c.Code != rc::Ok) continue;
    EXPECT_EQ(ext.DriveNumber, c.Number);
    EXPECT_EQ(ext.Signature, 0x29);
    // The text fields have a fixed width and are padded with spaces, so they are read by length
    // and not up to a terminator.
    EXPECT_EQ(std::string(ext.Label, 11), "NO NAME    ");
    EXPECT_EQ(std::string(ext.FileSystemType, 8), "FAT16   ");
  }
  TExtBPB ext;
  EXPECT_EQ(BuildExtBPB(HardDisk(), TFileSystem::EXTENDED, ext), rc::FileSystemNotSupported);
}

}  // namespace
