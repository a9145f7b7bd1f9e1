// Size limits, formatting and copying through the table, checked with fsck.fat, mtools and blkid.
#include <gtest/gtest.h>

#include <memory>

#include "engine/disk/disk.h"
#include "engine/fs/fat_size.h"
#include "engine/fs/fat_test_tools.h"
#include "engine/fs/fs_dispatch.h"
#include "engine/fs/partition_copy.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "support/memory_disks.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "table_entry_helpers.h"

namespace {

using tabletest::kCyl;
using tabletest::kHeads;
using tabletest::kSpt;
constexpr std::uint32_t kCylinders = 300;
constexpr std::uint32_t kBigCylinders = 1300;  // disk 0: room for a FAT32 volume
constexpr std::uint32_t kLastSector = kBigCylinders * kCyl - 1;

std::uint8_t CancelAfterFirstBlock(void*, std::uint32_t done, std::uint32_t, double) { return done > 0 ? 80 : 0; }

// Disks 0 and 1 share their geometry, disk 2 has other heads. E: lies over partition 1 of disk 0.
class FormatAndCopy : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kLetterFirst = 41 * kCyl, kLetterLast = 81 * kCyl - 1;
  dvtest::TempDisks disks{{dvtest::DiskSpec{kBigCylinders, kHeads, kSpt}, dvtest::DiskSpec{kCylinders, kHeads, kSpt},
                           dvtest::DiskSpec{kCylinders, 32, kSpt}},
                          {dvtest::LetterSpec{'E', 0, kLetterFirst, kLetterLast - kLetterFirst + 1}}};
  std::uint8_t restart = 0;

  TTableHolder Open(int disk) {
    TResult err = 99;
    const std::uint32_t last = disks.Info(disk).MaxSector;
    TTableHolder t = TPartitionTable::Create(tablekind::Mbr, 0x80 + disk, kSpt, last, &restart, err);
    EXPECT_EQ(err, rc::Ok);
    return t;
  }
  static TPartitionTable& Table(TTableHolder& h) { return static_cast<TPartitionTable&>(*h); }
  std::string Minfo(int disk, std::uint32_t start) { return fattest::Mtools("minfo", disks.ImagePath(disk), start); }
};

}  // namespace

TEST_F(FormatAndCopy, FormatEachFatTypeWithAndWithoutALetter) {
  struct Case {
    std::uint32_t first, last;
    TFileSystem fs;
    std::uint8_t expectedId;
    const char* name;
  };
  const std::vector<Case> cases = {
      {kCyl, 2 * kCyl - 1, TFileSystem::FAT12, 0x01, "KLEIN"},
      {kLetterFirst, kLetterLast, TFileSystem::FAT16, 0x04, "MITTEL"},
      {100 * kCyl, 1300 * kCyl - 1, TFileSystem::FAT32, 0x0B, "GROSS"},
  };
  TTableHolder holder = Open(0);
  TPartitionTable& table = Table(holder);
  for (std::uint8_t i = 0; i < cases.size(); ++i) {
    TTableEntry e = TableEntry(cases[i].first, cases[i].last, 0x83);
    e.Name = cases[i].name;
    ASSERT_EQ(table.AddEntry(i, e), rc::Ok);
  }
  ASSERT_EQ(table.WriteTable(), rc::Ok);
  ASSERT_EQ(table.ReadTable(), rc::Ok);
  EXPECT_EQ(table.Entries[1].Letter, 'E');
  for (std::uint8_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    table.Entries[i].Name = c.name;
    table.Entries[i].New = 1;
    bool possible = false;
    ASSERT_EQ(table.CanFormat(i, c.fs, possible), rc::Ok);
    EXPECT_TRUE(possible);
    ASSERT_EQ(table.Format(i, c.fs), rc::Ok) << c.name;
    EXPECT_EQ(table.Entries[i].New, 0);
    EXPECT_EQ(table.Entries[i].ID, c.expectedId) << c.name;
    const std::string info = Minfo(0, c.first);
    EXPECT_EQ(fattest::MinfoField(info, "hidden sectors"), std::to_string(c.first)) << info;
    EXPECT_EQ(fattest::MinfoField(info, "heads"), "16") << info;
    EXPECT_NE(fattest::Mtools("mlabel", disks.ImagePath(0), c.first, "-s ::").find(c.name), std::string::npos);
    fattest::ExpectFsckClean(disks.ImagePath(0), c.first, c.last - c.first + 1);
  }
  TDriveInfo e;
  ASSERT_EQ(QueryDriveInfo('E', e), rc::Ok);
  EXPECT_EQ(LockDrive(e), rc::Ok) << "the letter volume was unlocked";
  UnlockDrive(e);

  bool possible = true;
  table.Entries[3] = TableEntry(1290 * kCyl, kLastSector + 10);
  EXPECT_EQ(table.CanFormat(3, TFileSystem::FAT16, possible), rc::InvalidParameter) << "beyond the disk";
  table.ClearEntry(3);
  EXPECT_EQ(table.Format(3, TFileSystem::FAT16), rc::UnusedEntry);
  EXPECT_EQ(table.Format(4, TFileSystem::FAT16), rc::InvalidParameter);
}

TEST_F(FormatAndCopy, SizeLimits) {
  TTableHolder holder = Open(0);
  TPartitionTable& table = Table(holder);
  ASSERT_EQ(table.AddEntry(0, TableEntry(kCyl, 11 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(table.AddEntry(1, TableEntry(50 * kCyl, 60 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(table.AddEntry(2, TableEntry(20 * kCyl, 21 * kCyl - 1)), rc::Ok);
  std::uint32_t lo = 1, hi = 1;
  // A new entry between two partitions: up to the end of the last free cylinder before the next.
  ASSERT_EQ(table.GetSizeLimits(2, lo, hi), rc::Ok);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 30 * kCyl);
  EXPECT_EQ(table.GetSizeLimits(3, lo, hi), rc::UnusedEntry);
  EXPECT_EQ(table.GetSizeLimits(9, lo, hi), rc::InvalidParameter);

  ASSERT_EQ(table.WriteTable(), rc::Ok);
  // A formatted entry without a recognisable file system cannot be resized.
  table.Entries[2].New = 0;
  ASSERT_EQ(table.GetSizeLimits(2, lo, hi), rc::Ok);
  EXPECT_EQ(lo, kCyl);
  EXPECT_EQ(hi, kCyl);
  // A FAT volume: its own limits, cut to the free space.
  ASSERT_EQ(table.Format(2, TFileSystem::FAT12), rc::Ok);
  std::uint32_t fsMin = 0, fsMax = 0;
  ASSERT_EQ(GetFSSizeLimits(disks.Info(0), TVolumeStart(20 * kCyl), fsMin, fsMax), rc::Ok);
  ASSERT_EQ(table.GetSizeLimits(2, lo, hi), rc::Ok);
  EXPECT_EQ(lo, fsMin);
  EXPECT_EQ(hi, std::min(fsMax, 30 * kCyl)) << "never above the file system's own maximum";
  // An entry beyond the last whole cylinder keeps its present size as maximum.
  table.LastSector = 60 * kCyl + 100;
  ASSERT_EQ(table.AddEntry(3, TableEntry(60 * kCyl, 60 * kCyl + 99)), rc::Ok);
  ASSERT_EQ(table.GetSizeLimits(3, lo, hi), rc::Ok);
  EXPECT_EQ(hi, 100u);
}

TEST_F(FormatAndCopy, CopyBetweenDisksOntoASmallerDestination) {
  TTableHolder source = Open(0);
  TTableHolder dest = Open(1);
  ASSERT_EQ(Table(source).AddEntry(0, TableEntry(kCyl, 61 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(Table(source).WriteTable(), rc::Ok);
  ASSERT_EQ(Table(source).Format(0, TFileSystem::FAT16), rc::Ok);
  fattest::Mtools("mcopy", disks.ImagePath(0), kCyl, "/etc/hostname ::/HOST.TXT");
  ASSERT_EQ(Table(dest).AddEntry(1, TableEntry(100 * kCyl, 140 * kCyl - 1, 0x83)), rc::Ok);
  ASSERT_EQ(Table(dest).WriteTable(), rc::Ok);

  std::uint32_t count = 0;
  ASSERT_EQ(Table(source).CopyBegin(0, &dest, 1, nullptr, nullptr, count), rc::Ok);
  std::uint32_t lo = 0, hi = 0;
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, 40 * kCyl);
  ASSERT_EQ(Table(source).CopyStep(count), rc::Ok);
  ASSERT_EQ(Table(source).CopyEnd(0, &dest, 1), rc::Ok);
  EXPECT_EQ(Table(source).CopyContext, nullptr);
  const TTableEntry& copied = Table(dest).Entries[1];
  EXPECT_EQ(copied.First, 100 * kCyl);
  EXPECT_EQ(copied.Last, 140 * kCyl - 1) << "no growth over the space behind it";
  EXPECT_EQ(copied.ID, 0x04) << "FAT16 below 32 MB";
  EXPECT_EQ(copied.New, 0);
  fattest::ExpectFsckClean(disks.ImagePath(1), 100 * kCyl, 40 * kCyl);
  const auto boot = disks.ReadRaw(1, 100 * kCyl);
  EXPECT_EQ(fattest::U32(boot.data() + 28), 100 * kCyl) << "hidden sectors";
  EXPECT_EQ(fattest::U32(boot.data() + 32) + fattest::U16(boot.data() + 19), 40 * kCyl) << "fitted to the destination";
  EXPECT_NE(fattest::Mtools("mdir", disks.ImagePath(1), 100 * kCyl, "-b ::").find("HOST.TXT"), std::string::npos);
  ASSERT_EQ(Table(dest).GetSizeLimits(1, lo, hi), rc::Ok);
  EXPECT_LE(lo, count);
}

// A FAT copy onto the partition of letter E: the entry's name, its place and its size out to its
// cylinder's end go into the boot record in memory; the label's root entry goes before it, the
// record last, alone, after a flush, and a flush ends the copy.
TEST_F(FormatAndCopy, ACopysBootRecordIsItsLastWriteAlsoThroughALetter) {
  TTableHolder holder = Open(0);
  TPartitionTable& table = Table(holder);
  ASSERT_EQ(table.AddEntry(0, TableEntry(kSpt, 31 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(table.AddEntry(1, TableEntry(kLetterFirst, kLetterLast, 0x83)), rc::Ok);
  ASSERT_EQ(table.WriteTable(), rc::Ok);
  ASSERT_EQ(table.ReadTable(), rc::Ok);
  table.Entries[0].Name = "QUELLE";
  ASSERT_EQ(table.Format(0, TFileSystem::FAT16), rc::Ok);
  fattest::Mtools("mcopy", disks.ImagePath(0), kSpt, "/etc/hostname ::/HOST.TXT");
  table.Entries[1].Name = "ziel";
  std::uint32_t count = 0;
  FaultyImageDisks faulty({0});
  ASSERT_EQ(table.CopyBegin(0, &holder, 1, nullptr, nullptr, count), rc::Ok);
  ASSERT_EQ(table.CopyStep(count), rc::Ok);
  ASSERT_EQ(table.CopyEnd(0, &holder, 1), rc::Ok);

  const TTableEntry& copied = table.Entries[1];
  EXPECT_EQ(copied.Last, kLetterFirst + 31 * kCyl - 1) << "the source's size, out to its cylinder's end";
  EXPECT_EQ(copied.ID, 0x04) << "FAT16 below 32 MiB";
  const std::uint32_t size = copied.Last - copied.First + 1;
  fattest::ExpectFsckClean(disks.ImagePath(0), kLetterFirst, size);
  const auto boot = disks.ReadRaw(0, kLetterFirst);
  EXPECT_EQ(fattest::U32(boot.data() + 28), kLetterFirst) << "hidden sectors";
  EXPECT_EQ(fattest::U16(boot.data() + 19) + fattest::U32(boot.data() + 32), size) << "fitted to the entry";
  EXPECT_NE(fattest::Mtools("mlabel", disks.ImagePath(0), kLetterFirst, "-s ::").find("ZIEL"), std::string::npos);
  EXPECT_NE(fattest::Mtools("mdir", disks.ImagePath(0), kLetterFirst, "-b ::").find("HOST.TXT"), std::string::npos);

  const auto& events = faulty.Double(0).Events();
  const auto writes = RecordedWrites(events, kLetterFirst);
  const auto into = [&](const RecordedWrite& w) { return w.First >= 0 && w.First < std::int64_t(size); };
  const auto last = std::find_if(writes.rbegin(), writes.rend(), into);
  ASSERT_NE(last, writes.rend()) << "no write into the destination";
  EXPECT_TRUE(last->First == 0 && last->Count == 1) << "expected the boot record alone as the last write into the "
                                                       "destination; it wrote "
                                                    << last->Count << " sectors at " << last->First;
  EXPECT_TRUE(FlushedBefore(events, last->Event)) << "everything else of the copy before its boot record";
  EXPECT_TRUE(FlushedBefore(events, events.size())) << "the boot record is on the disk before the copy ends";

  // A write of the copy's end fails (the label's root entry, the boot record), or the flush after
  // the record: the copy reports it, and the destination holds no volume under its entry, which
  // stays as it was.
  const int all = faulty.Double(0).Writes(), flushes = FlushCount(events);
  const TTableEntry before = table.Entries[1];
  for (const auto& [write, flush] : {std::pair{all - 1, 0}, std::pair{all, 0}, std::pair{0, flushes}}) {
    const std::string what = "write " + std::to_string(write) + " of " + std::to_string(all) + ", flush " +
                             std::to_string(flush) + " of " + std::to_string(flushes) + " failed";
    FaultyImageDisks failed({0});
    if (write) failed.Double(0).FailNthWrite(write, win::ERROR_WRITE_FAULT);
    if (flush) failed.Double(0).FailNthFlush(flush, win::ERROR_WRITE_FAULT);
    ASSERT_EQ(table.CopyBegin(0, &holder, 1, nullptr, nullptr, count), rc::Ok);
    ASSERT_EQ(table.CopyStep(count), rc::Ok);
    EXPECT_EQ(table.CopyEnd(0, &holder, 1), rc::WriteError) << what;
    EXPECT_EQ(fattest::Blkid(disks.ImagePath(0), kLetterFirst), "") << what;
    EXPECT_EQ(table.Entries[1].Last, before.Last) << what;
  }
}

TEST_F(FormatAndCopy, CancelledCopyLeavesNoFileSystemAndNoLock) {
  TTableHolder source = Open(0);
  ASSERT_EQ(Table(source).AddEntry(0, TableEntry(kCyl, 31 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(Table(source).AddEntry(1, TableEntry(kLetterFirst, kLetterLast, 0x83)), rc::Ok);
  ASSERT_EQ(Table(source).WriteTable(), rc::Ok);
  ASSERT_EQ(Table(source).ReadTable(), rc::Ok);
  ASSERT_EQ(Table(source).Format(0, TFileSystem::FAT16), rc::Ok);
  ASSERT_EQ(Table(source).Format(1, TFileSystem::FAT16), rc::Ok);
  const TTableEntry before = Table(source).Entries[1];
  std::uint32_t count = 0;
  int progressData = 0;
  ASSERT_EQ(Table(source).CopyBegin(0, &source, 1, &progressData, &CancelAfterFirstBlock, count), rc::Ok);
  TDriveInfo e;
  ASSERT_EQ(QueryDriveInfo('E', e), rc::Ok);
  EXPECT_NE(LockDrive(e), rc::Ok) << "the destination is locked during the copy";
  EXPECT_EQ(Table(source).CopyStep(count), rc::Cancelled);
  EXPECT_EQ(Table(source).CopyContext, nullptr);
  EXPECT_EQ(LockDrive(e), rc::Ok) << "released at once";
  UnlockDrive(e);
  EXPECT_EQ(Table(source).CopyEnd(0, &source, 1), rc::Ok) << "nothing left to finish";
  EXPECT_EQ(Table(source).Entries[1].Last, before.Last);
  EXPECT_EQ(Table(source).Entries[1].ID, before.ID);
  EXPECT_EQ(fattest::Blkid(disks.ImagePath(0), kLetterFirst), "");
}

// A format that retypes its entry leaves a table to be written: a table its writer refuses (an
// entry of 0 sectors) stops such a format before its first write; one that keeps the type runs.
TEST_F(FormatAndCopy, AFormatThatRetypesNeedsATableThatCanBeWritten) {
  dvtest::PartitionImageBuilder({kHeads, kSpt})
      .Primary(0, 0x06, 100 * kCyl, kBigCylinders * kCyl - 1)
      .Primary(1, 0x06, 10 * kCyl, 10 * kCyl - 1)
      .WriteTo(disks.ImagePath(0));
  fattest::MkfsFat(disks.ImagePath(0), 100 * kCyl, 20 * kCyl, "-F 16 -n ALT -g 16/63 -h " + std::to_string(100 * kCyl));
  TTableHolder holder = Open(0);
  TPartitionTable& table = Table(holder);
  const auto before = disks.ReadRaw(0, 100 * kCyl, 300);
  EXPECT_EQ(table.Format(0, TFileSystem::FAT32), rc::InvalidParameter) << "FAT32 would need the type 0Bh";
  EXPECT_EQ(table.Entries[0].ID, 0x06);
  EXPECT_TRUE(disks.ReadRaw(0, 100 * kCyl, 300) == before) << "nothing is written before the refusal";
  EXPECT_EQ(table.Format(0, TFileSystem::FAT16), rc::Ok) << "FAT16 keeps 06h: no table to write";
  fattest::ExpectFsckClean(disks.ImagePath(0), 100 * kCyl, (kBigCylinders - 100) * kCyl);
}

TEST_F(FormatAndCopy, CopyRefusals) {
  TTableHolder source = Open(0);
  TTableHolder other = Open(2);
  ASSERT_EQ(Table(source).AddEntry(0, TableEntry(kCyl, 41 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(Table(source).AddEntry(1, TableEntry(kLetterFirst, kLetterLast)), rc::Ok);
  ASSERT_EQ(Table(source).AddEntry(2, TableEntry(90 * kCyl, 91 * kCyl - 1)), rc::Ok);
  ASSERT_EQ(Table(source).WriteTable(), rc::Ok);
  ASSERT_EQ(Table(source).ReadTable(), rc::Ok);
  ASSERT_EQ(Table(source).Format(1, TFileSystem::FAT16), rc::Ok);
  ASSERT_EQ(Table(other).AddEntry(0, TableEntry(2 * kSpt * 32, 100 * kSpt * 32 - 1)), rc::Ok);
  std::uint32_t count = 0;
  EXPECT_EQ(Table(source).CopyBegin(1, &other, 0, nullptr, nullptr, count), rc::GeometryMismatch);
  TDriveInfo e;
  ASSERT_EQ(QueryDriveInfo('E', e), rc::Ok);
  EXPECT_EQ(LockDrive(e), rc::Ok) << "no lock is left behind";
  UnlockDrive(e);
  EXPECT_EQ(Table(source).CopyBegin(1, &source, 2, nullptr, nullptr, count), rc::InvalidParameter) << "does not fit";
  TTableHolder empty;
  EXPECT_EQ(Table(source).CopyBegin(1, &empty, 0, nullptr, nullptr, count), rc::NotSupportedByTable);
  EXPECT_EQ(Table(source).CopyBegin(1, nullptr, 0, nullptr, nullptr, count), rc::NotSupportedByTable);
  EXPECT_EQ(Table(source).CopyBegin(4, &source, 0, nullptr, nullptr, count), rc::InvalidParameter);
  EXPECT_EQ(Table(source).CopyBegin(1, &source, 4, nullptr, nullptr, count), rc::InvalidParameter);
  EXPECT_EQ(Table(source).CopyEnd(1, &empty, 0), rc::Ok) << "no copy running";
  EXPECT_EQ(Table(source).CopyContext, nullptr);
}

// A partition holding logical drives (ours or another system's 85h) is neither formatted nor
// copied over: nothing is written, sfdisk still finds its logical drive. The logical drives
// themselves are partitions like any other, whatever their type.
TEST_F(FormatAndCopy, PartitionsHoldingLogicalDrivesKeepTheirChain) {
  constexpr std::uint32_t ext = 10 * kCyl, extLast = 30 * kCyl - 1;
  for (const std::uint8_t type : {0x05, 0x0F, 0x85}) {
    dvtest::PartitionImageBuilder({kHeads, kSpt})
        .Primary(0, 0x06, kSpt, ext - 1)
        .Primary(1, type, ext, extLast)
        .Chain(ext, {{ext + kSpt, 20 * kCyl - 1, 0x06}})
        .WriteTo(disks.ImagePath(1));
    const auto layout = dvtest::SfdiskPartitions(disks.ImagePath(1));
    ASSERT_EQ(layout.size(), 3u) << "sfdisk reads the logical drive";
    TTableHolder holder = Open(1);
    TPartitionTable& table = Table(holder);
    ASSERT_EQ(table.Format(0, TFileSystem::FAT16), rc::Ok);
    const auto before = disks.ReadRaw(1, ext, kCyl);

    bool possible = true;
    EXPECT_EQ(table.CanFormat(1, TFileSystem::FAT16, possible), rc::InvalidParameter) << int(type);
    EXPECT_FALSE(possible);
    EXPECT_EQ(table.Format(1, TFileSystem::FAT16), rc::InvalidParameter) << int(type);
    std::uint32_t count = 1;
    EXPECT_EQ(table.CopyBegin(0, &holder, 1, nullptr, nullptr, count), rc::InvalidParameter) << int(type);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(table.CopyContext, nullptr);
    EXPECT_EQ(table.Entries[1].ID, type);
    EXPECT_EQ(table.Entries[1].Last, extLast);
    EXPECT_TRUE(disks.ReadRaw(1, ext, kCyl) == before) << "nothing written, type " << int(type);
    EXPECT_EQ(dvtest::SfdiskPartitions(disks.ImagePath(1)), layout);
  }

  TResult err = 99;
  auto logical = TExtendedPartitionTable::Create(0x81, ext, extLast, &restart, err);
  ASSERT_EQ(err, rc::Ok);
  logical->Entries[0].ID = 0x85;
  bool possible = false;
  ASSERT_EQ(logical->CanFormat(0, TFileSystem::FAT16, possible), rc::Ok);
  EXPECT_TRUE(possible);
  ASSERT_EQ(logical->Format(0, TFileSystem::FAT16), rc::Ok);
  fattest::ExpectFsckClean(disks.ImagePath(1), ext + kSpt, 10 * kCyl - kSpt);
}

// Until the edited table is written, the partitions of the disk's MBR still count: an extended
// entry retyped in the table (not saved) is neither formatted, cleared nor copied onto, since its
// EBR and logical drive are still there; an entry moved over a deleted partition is formatted only
// once the table is written.
TEST_F(FormatAndCopy, TheDisksTableCountsUntilTheEditedOneIsWritten) {
  constexpr std::uint32_t ext = 10 * kCyl, extLast = 30 * kCyl - 1, drive = ext + kSpt, driveLast = 20 * kCyl - 1;
  const std::filesystem::path image = disks.ImagePath(1);
  dvtest::PartitionImageBuilder({kHeads, kSpt})
      .Primary(0, 0x06, kSpt, ext - 1)
      .Primary(1, 0x05, ext, extLast)
      .Primary(2, 0x06, 30 * kCyl, 40 * kCyl - 1)
      .Chain(ext, {{drive, driveLast, 0x06}})
      .WriteTo(image);
  fattest::MkfsFat(image, kSpt, ext - kSpt, "-F 16 -s 1 -g 16/63 -h 63");
  fattest::MkfsFat(image, drive, driveLast - drive + 1, "-F 12 -g 16/63 -n LOGISCH -h " + std::to_string(drive));
  const std::filesystem::path saved = image.string() + ".before";
  dvtest::RunCommand("cp --sparse=always " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()));
  const auto changes = [&] {
    int code = -1;
    const std::string diff =
        dvtest::RunCommand("cmp " + dvtest::ShellQuote(image.string()) + " " + dvtest::ShellQuote(saved.string()), &code);
    return code == 0 ? std::string() : "the image changed: " + diff;
  };

  TTableHolder holder = Open(1);
  TPartitionTable& table = Table(holder);
  TTableEntry retyped = table.Entries[1];
  retyped.ID = 0x06;
  ASSERT_EQ(table.ChangeEntry(1, retyped), rc::Ok);
  EXPECT_EQ(table.Format(1, TFileSystem::FAT16), rc::Overlap);
  EXPECT_EQ(table.ClearStart(1), rc::Overlap);
  std::uint32_t count = 1;
  EXPECT_EQ(table.CopyBegin(0, &holder, 1, nullptr, nullptr, count), rc::Overlap);
  EXPECT_EQ(table.CopyContext, nullptr);
  EXPECT_EQ(changes(), "");
  EXPECT_NE(fattest::Blkid(image, drive).find("LOGISCH"), std::string::npos);

  ASSERT_EQ(table.ReadTable(), rc::Ok);
  ASSERT_EQ(table.DeleteEntry(2), rc::Ok);
  ASSERT_EQ(table.AddEntry(2, TableEntry(35 * kCyl, 45 * kCyl - 1)), rc::Ok);
  EXPECT_EQ(table.Format(2, TFileSystem::FAT16), rc::Overlap) << "partition 3 is still on the disk";
  EXPECT_EQ(changes(), "");
  ASSERT_EQ(table.WriteTable(), rc::Ok);
  EXPECT_EQ(table.Format(2, TFileSystem::FAT16), rc::Ok);
  fattest::ExpectFsckClean(image, 35 * kCyl, 10 * kCyl);
}

// The copy's fit to its cylinder's end grows the volume: a FAT16 volume carried past 32 MB takes
// the type of the volume as it ends, not as it was copied; a FAT32 volume's FSInfo counts the free
// clusters the growth adds (fsck.fat -n: "Free cluster summary wrong" otherwise).
TEST_F(FormatAndCopy, ACopysFitToTheCylinderGrowsItsVolume) {
  const struct {
    const char* What;
    std::uint32_t Size;      // the source's entry and volume, short of a cylinder's end
    std::uint32_t FatFor;    // the FAT made for a volume of this many sectors: room for the fit
    const char* Options;
    std::uint8_t SourceId, DestId;
  } cases[] = {{"FAT16 past 32 MB", 65530, 70000, "-F 16 -s 8", 0x04, 0x06},
               {"FAT32", 70000, 72000, "-F 32 -s 1", 0x0B, 0x0B}};
  // Each case on sectors of its own: mkfs.fat's image goes in sparse, over what lay there.
  std::uint32_t sourceFirst = kCyl, destFirst = 100 * kCyl;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::uint32_t grown = (c.Size + kCyl - 1) / kCyl * kCyl;
    TTableHolder source = Open(0);
    TTableHolder dest = Open(1);
    ASSERT_EQ(Table(source).AddEntry(0, TableEntry(sourceFirst, sourceFirst + c.Size - 1, c.SourceId)), rc::Ok);
    ASSERT_EQ(Table(source).WriteTable(), rc::Ok);
    fattest::MkfsFat(disks.ImagePath(0), sourceFirst, c.FatFor,
                     std::string(c.Options) + " -g 16/63 -h " + std::to_string(sourceFirst));
    TSectorBuffer boot = fattest::ReadBoot(disks.Info(0), sourceFirst);
    ASSERT_EQ(ResizeFAT(disks.Info(0), sourceFirst, boot, c.Size), rc::Ok);
    fattest::ExpectFsckClean(disks.ImagePath(0), sourceFirst, c.Size);
    Table(source).Entries[0].New = 0;  // a volume of its own, not one to format
    ASSERT_EQ(Table(dest).AddEntry(1, TableEntry(destFirst, destFirst + 100 * kCyl - 1, 0x83)), rc::Ok);
    ASSERT_EQ(Table(dest).WriteTable(), rc::Ok);

    std::uint32_t count = 0;
    ASSERT_EQ(Table(source).CopyBegin(0, &dest, 1, nullptr, nullptr, count), rc::Ok);
    ASSERT_EQ(Table(source).CopyStep(count), rc::Ok);
    ASSERT_EQ(Table(source).CopyEnd(0, &dest, 1), rc::Ok);
    const TTableEntry& copied = Table(dest).Entries[1];
    ASSERT_EQ(copied.Last, destFirst + grown - 1) << "expected the fit out to the cylinder's end";
    EXPECT_EQ(copied.ID, c.DestId) << "expected the type of the volume as it ends";
    fattest::ExpectFsckClean(disks.ImagePath(1), destFirst, grown);
    sourceFirst += 100 * kCyl;
    destFirst += 100 * kCyl;
  }
}

// A copy that writes the destination's table writes it after everything else of the copy, flushed,
// and before the sectors that make the destination a volume: a FAT copy's boot record, another
// file system's first block with its signatures last. Killed between the two, the disk shows the
// new entry over no volume, never the copy under the old type. Without it the table stays for its
// save. fsck.fat, e2fsck and sfdisk judge.
TEST_F(FormatAndCopy, ACopyWritesItsTableRightBeforeItsVolumesMarks) {
  constexpr std::uint32_t kSourceFirst = kCyl, kSourceLast = 21 * kCyl - 1, kDestFirst = 100 * kCyl;
  constexpr std::uint32_t kDestLast = 140 * kCyl - 1;
  struct Case {
    const char* Name;
    bool Ext2;
    bool WriteTable;
    std::uint8_t Type;  // the destination's type on the disk afterwards
  };
  for (const Case c : {Case{"FAT16 with the table", false, true, 0x04}, Case{"ext2 with the table", true, true, 0x83},
                       Case{"FAT16, table left for its save", false, false, 0x06},
                       Case{"ext2, table left for its save", true, false, 0x06}}) {
    SCOPED_TRACE(c.Name);
    disks.WriteRaw(0, 0, std::vector<std::uint8_t>(512, 0));
    dvtest::PartitionImageBuilder({kHeads, kSpt}).Primary(0, 0x06, kDestFirst, kDestLast).WriteTo(disks.ImagePath(1));
    TTableHolder source = Open(0);
    TTableHolder dest = Open(1);
    ASSERT_EQ(Table(source).AddEntry(0, TableEntry(kSourceFirst, kSourceLast, c.Ext2 ? 0x83 : 0x06)), rc::Ok);
    ASSERT_EQ(Table(source).WriteTable(), rc::Ok);
    if (c.Ext2) {
      const std::filesystem::path files = disks.Folder() / "files";
      std::filesystem::create_directories(files);
      dvtest::RunCommand("echo Hallo > " + dvtest::ShellQuote((files / "hallo.txt").string()));
      fattest::MkfsExt2(disks.ImagePath(0), kSourceFirst, kSourceLast - kSourceFirst + 1, files);
      Table(source).Entries[0].New = 0;
    } else {
      ASSERT_EQ(Table(source).Format(0, TFileSystem::FAT16), rc::Ok);
    }
    std::uint32_t count = 0;
    FaultyImageDisks faulty({1});
    ASSERT_EQ(Table(source).CopyBegin(0, &dest, 0, nullptr, nullptr, count), rc::Ok);
    ASSERT_EQ(Table(source).CopyStep(count), rc::Ok);
    ASSERT_EQ(Table(source).CopyEnd(0, &dest, 0, c.WriteTable), rc::Ok);

    const std::uint32_t size = Table(dest).Entries[0].Last - kDestFirst + 1;
    if (c.Ext2) {
      std::string out;
      EXPECT_EQ(fattest::E2fsck(disks.ImagePath(1), kDestFirst, size, out), 0) << out;
    } else {
      fattest::ExpectFsckClean(disks.ImagePath(1), kDestFirst, size);
    }
    const auto parts = dvtest::SfdiskPartitions(disks.ImagePath(1));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Type, c.Type);
    EXPECT_EQ(Table(dest).Modified, !c.WriteTable);

    const auto& events = faulty.Double(1).Events();
    const auto writes = RecordedWrites(events, 0);
    const auto table = std::find_if(writes.begin(), writes.end(), [](const RecordedWrite& w) { return w.First == 0; });
    if (!c.WriteTable) {
      EXPECT_EQ(table, writes.end()) << "the table is written at its save";
      continue;
    }
    ASSERT_NE(table, writes.end()) << "no write of the table";
    EXPECT_TRUE(FlushedBefore(events, table->Event)) << "everything else of the copy before the table";
    for (auto w = table + 1; w != writes.end(); ++w)
      EXPECT_TRUE(w->First >= kDestFirst && w->First + w->Count <= kDestFirst + kCopyBlockSectors)
          << "after the table only the volume's first block, not " << w->Count << " sectors at " << w->First;
    EXPECT_NE(table + 1, writes.end()) << "the volume's marks come after the table";
    const auto record = std::find_if(table, writes.end(), [](const RecordedWrite& w) { return w.First == kDestFirst; });
    EXPECT_NE(record, writes.end()) << "the boot record's sector after the table";
  }
}

// A FAT12 volume of 4,976 sectors, whose FAT cannot address 7,000, in an entry of 7,000 sectors:
// copied onto a partition of more, the destination's entry takes the size the volume can have
// instead of failing at the copy's end over a cleared destination.
TEST_F(FormatAndCopy, ACopysEntryTakesNoMoreThanItsVolumeCanHave) {
  constexpr std::uint32_t kVolume = 4976, kEntry = 7000, kDestFirst = 100 * kCyl, kDestLast = 110 * kCyl - 1;
  TTableHolder source = Open(0);
  TTableHolder dest = Open(1);
  ASSERT_EQ(Table(source).AddEntry(0, TableEntry(kCyl, kCyl + kEntry - 1, 0x01)), rc::Ok);
  ASSERT_EQ(Table(source).WriteTable(), rc::Ok);
  fattest::MkfsFat(disks.ImagePath(0), kCyl, kVolume, "-F 12 -s 2 -g 16/63 -h " + std::to_string(kCyl));
  Table(source).Entries[0].New = 0;
  std::uint32_t fsMin = 0, fsMax = 0;
  ASSERT_EQ(GetFSSizeLimits(disks.Info(0), TVolumeStart(kCyl), fsMin, fsMax), rc::Ok);
  ASSERT_LT(fsMax, kEntry) << "the test needs a FAT that cannot address the whole entry";
  ASSERT_EQ(Table(dest).AddEntry(1, TableEntry(kDestFirst, kDestLast, 0x06)), rc::Ok);
  ASSERT_EQ(Table(dest).WriteTable(), rc::Ok);

  std::uint32_t count = 0;
  ASSERT_EQ(Table(source).CopyBegin(0, &dest, 1, nullptr, nullptr, count), rc::Ok);
  ASSERT_EQ(Table(source).CopyStep(count), rc::Ok);
  ASSERT_EQ(Table(source).CopyEnd(0, &dest, 1, true), rc::Ok) << "expected the copy whole, not its end refused";
  const auto parts = dvtest::SfdiskPartitions(disks.ImagePath(1));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].Type, 0x01);
  EXPECT_LE(parts[0].Size, fsMax) << "the entry is no larger than the volume can be";
  const auto boot = disks.ReadRaw(1, kDestFirst);
  EXPECT_EQ(fattest::U16(boot.data() + 19) + fattest::U32(boot.data() + 32), parts[0].Size) << "the volume fills its entry";
  fattest::ExpectFsckClean(disks.ImagePath(1), kDestFirst, parts[0].Size);
}
