/*
 * Checks how the boot manager's partition list, its own one-sector partition and its settings are
 * stored in the first track of a disk. Each disk test lets FirstTrackBuilder write a prepared
 * track to a temporary image, calls the engine's read or write functions on it, and then compares
 * raw sectors as well as the decoded values. The list in sector 1 uses the 16-byte entry format of
 * an MBR, so sfdisk can serve as an independent reader once the entries are copied into scratch
 * MBRs. The disks have 16 heads and 63 sectors per track, which makes 1008 sectors per cylinder
 * and explains most sector numbers in the tests.
 */
#include "engine/bootmgr/partition_list.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "engine/bootmgr/boot_track.h"
#include "engine/bootmgr/manager_settings.h"
#include "support/first_track_builder.h"
#include "support/temp_disks.h"

namespace {

namespace fs = std::filesystem;
using dvtest::FirstTrackBuilder;

TBootManagerEntry Entry(std::uint8_t boot, std::uint8_t flags, std::uint32_t first, std::uint32_t last,
                        std::uint8_t id, const std::string& name) {
  return TBootManagerEntry{boot, flags, first, last, id, name};
}

void ExpectSameEntry(const TBootManagerEntry& a, const TBootManagerEntry& b, int i) {
  EXPECT_EQ(a.Boot, b.Boot) << i;
  EXPECT_EQ(a.Flags, b.Flags) << i;
  EXPECT_EQ(a.First, b.First) << i;
  EXPECT_EQ(a.Last, b.Last) << i;
  EXPECT_EQ(a.ID, b.ID) << i;
  EXPECT_EQ(a.Name, b.Name) << i;
}

struct SfdiskRow {
  std::uint64_t start, size;
  std::string type;
  bool bootable;
};

// Copies entries 4k to 4k+3 of sector 1 into a scratch MBR and reads it with sfdisk.
std::map<int, SfdiskRow> DumpWithSfdisk(const dvtest::TempDisks& disks, const std::vector<std::uint8_t>& sector1, int k,
                                        std::string& stderrText) {
  const fs::path scratch = disks.Folder() / ("scratch" + std::to_string(k) + ".img");
  std::vector<std::uint8_t> mbr(512, 0);
  // An MBR table holds four entries, so 64 bytes are taken at a time: k = 3 copies bytes 192 to
  // 255, which are slots 12 to 15, and they end at byte 510 where the signature begins.
  std::copy_n(sector1.begin() + 64 * k, 64, mbr.begin() + 446);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  // The scratch file gets the full size of the disk image, so that the entries describe sectors
  // that exist in the file sfdisk examines.
  dvtest::RunCommand("truncate -s " + std::to_string(fs::file_size(disks.ImagePath(0))) + " " +
                     dvtest::ShellQuote(scratch.string()));
  disks.WriteRawFile(scratch, 0, mbr);
  const std::string out = dvtest::RunCommand("sfdisk --dump " + dvtest::ShellQuote(scratch.string()));
  std::map<int, SfdiskRow> rows;
  const std::regex line(R"(scratch\d\.img(\d) : start=\s*(\d+), size=\s*(\d+), type=(\w+)(, bootable)?)");
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    // sfdisk numbers partitions from 1 and the map from 0. Lines that are not partition rows, such
    // as the dump's header, are collected for the message shown when the row count is wrong.
    if (std::regex_search(l, m, line))
      rows[std::stoi(m[1]) - 1] = {std::stoull(m[2]), std::stoull(m[3]), m[4], m[5].matched};
    else
      stderrText += l + "\n";
  }
  return rows;
}

TEST(PartitionList, WritesEntriesThatSfdiskReads) {
  dvtest::TempDisks disks({{100, 16, 63}});
  FirstTrackBuilder::Installed(disks.Info(0)).OwnPartition(99 * 1008).WriteTo(disks, 0);
  const std::vector<std::uint8_t> before = disks.ReadRaw(0, 1);

  TBootManagerList list;
  list[0] = Entry(1, 2, 63, 1007, 0x06, "AB");
  // This name has exactly 16 characters and fills its field, leaving no room for a terminating
  // zero.
  list[1] = Entry(0, 1, 1008, 2015, 0x83, "Linux root part.");
  list[2] = Entry(0, 0, 2016 + 63, 5039, 0x0B, "");
  list[4] = Entry(1, 0, 5040, 10079, 0x0F, "ext");
  list[5] = Entry(0, 3, 10080 + 63, 20159, 0x07, "nt");
  list[14] = Entry(0, 0, 20160, 99 * 1008 - 1, 0xA5, "bsd");
  ASSERT_EQ(WriteBootManagerPartitions(disks.Info(0), list), rc::Ok);

  const std::vector<std::uint8_t> s1 = disks.ReadRaw(0, 1);
  // Boot 1 and Flags 2 share the first byte of the entry: 80h + 2 = 82h.
  EXPECT_EQ(s1[0], 0x82);
  EXPECT_EQ(std::vector<std::uint8_t>(s1.begin() + 256, s1.begin() + 272),
            (std::vector<std::uint8_t>{'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Slot 3 was left unset in the list, so its 16 bytes (3 x 16 = 48 onwards) must be zero.
  EXPECT_EQ(std::vector<std::uint8_t>(s1.begin() + 48, s1.begin() + 64), std::vector<std::uint8_t>(16, 0));
  // Own partition, geometry record and mark are untouched.
  EXPECT_TRUE(std::equal(s1.begin() + 240, s1.begin() + 256, before.begin() + 240));
  EXPECT_TRUE(std::equal(s1.begin() + 496, s1.end(), before.begin() + 496));

  TBootManagerList back;
  EXPECT_EQ(ReadBootManagerPartitions(disks.Info(0), back), rc::Ok);
  // Unset slots are compared too, so an empty entry must also survive the round trip.
  for (int i = 0; i < kBootManagerEntries; ++i) ExpectSameEntry(back[i], list[i], i);

  std::string noise;
  std::map<int, SfdiskRow> rows;
  for (int k = 0; k < 4; ++k)
    for (auto& [slot, row] : DumpWithSfdisk(disks, s1, k, noise)) rows[4 * k + slot] = row;
  // Six list entries plus the own partition in slot 15.
  ASSERT_EQ(rows.size(), 7u) << noise;
  // Bytes 240-255 fall into the last scratch MBR: the boot manager's own one-sector partition.
  EXPECT_EQ(rows[15].start, 99u * 1008);
  EXPECT_EQ(rows[15].size, 1u);
  EXPECT_EQ(rows[15].type, "b0");
  rows.erase(15);
  for (const auto& [i, row] : rows) {
    EXPECT_EQ(row.start, list[i].First) << i;
    EXPECT_EQ(row.size, list[i].Last - list[i].First + 1) << i;
    char type[3];
    std::snprintf(type, sizeof type, "%x", list[i].ID);
    EXPECT_EQ(row.type, type) << i;
  }
  EXPECT_FALSE(rows[0].bootable);  // 82h: only 80h counts for sfdisk
  EXPECT_TRUE(rows[4].bootable);
  EXPECT_FALSE(rows[1].bootable);
}

TEST(PartitionList, ReadRulesForNamesAndCodes) {
  dvtest::TempDisks disks({{100, 16, 63}});
  FirstTrackBuilder b = FirstTrackBuilder::Installed(disks.Info(0));
  b.ListEntry(0, 0x80, 63, 945, 0x06, "");
  // A zero inside the name field is skipped and does not end the name, so these bytes read as
  // "AB".
  b.Sector(1)[256] = 'A';
  b.Sector(1)[258] = 'B';  // 41h 0 42h
  b.ListEntry(2, 0, 99 * 1008, 3000, 0x83, "beyond");
  b.ListEntry(3, 0, 1008, 1008, 0x07, "fine");
  // 2000 + FFFFFFF0h - 1 would wrap to 1983, below the start; the reader must give FFFFFFFFh
  // instead.
  b.ListEntry(5, 0, 2000, 0xFFFFFFF0u, 0x06, "wraps");  // First + count - 1 needs 33 bits
  b.WriteTo(disks, 0);
  TBootManagerList list;
  EXPECT_EQ(ReadBootManagerPartitions(disks.Info(0), list), rc::Ok);  // the code of entry 14
  EXPECT_EQ(list[0].Name, "AB");
  EXPECT_EQ(list[0].Boot, 1);
  EXPECT_EQ(list[2].ID, 0x83);  // an entry beyond the disk is still read
  EXPECT_EQ(list[2].Last, 99u * 1008 + 2999);
  EXPECT_EQ(list[3].Name, "fine");
  EXPECT_EQ(list[5].First, 2000u);
  EXPECT_EQ(list[5].Last, 0xFFFFFFFFu) << "beyond the disk, not wrapped below its start";

  // The same range that went unreported in slot 2 now decides the result, because slot 14 is the
  // last one read. Its sectors run to 102791 on a disk of 100800.
  b.ListEntry(14, 0, 99 * 1008, 3000, 0x83, "last").WriteTo(disks, 0);
  EXPECT_EQ(ReadBootManagerPartitions(disks.Info(0), list), rc::OutOfRange);
  EXPECT_EQ(list[14].Name, "last");
}

TEST(PartitionList, EncodingErrorWritesNothing) {
  dvtest::TempDisks disks({{100, 16, 63}});
  FirstTrackBuilder::Installed(disks.Info(0)).WriteTo(disks, 0);
  const std::vector<std::uint8_t> before = disks.ReadRaw(0, 1);
  TBootManagerList list;
  list[0] = Entry(0, 0, 63, 1007, 0x06, "ok");
  list[1] = Entry(0, 0, 200 * 1008, 201 * 1008, 0x06, "far");  // cylinder 200 of 100
  EXPECT_EQ(WriteBootManagerPartitions(disks.Info(0), list), rc::OutOfRange);
  list[1] = Entry(0, 0, 5000, 4000, 0x06, "backwards");
  EXPECT_EQ(WriteBootManagerPartitions(disks.Info(0), list), rc::InvalidParameter);
  // One comparison covers both failed calls: the valid entry 0 must not have reached the disk
  // either.
  EXPECT_EQ(disks.ReadRaw(0, 1), before);
}

TEST(PartitionList, OwnPartition) {
  dvtest::TempDisks disks({{100, 16, 63}});
  const TDriveInfo d = disks.Info(0);
  struct Case {
    std::uint32_t start, count;
    std::uint8_t id;
    TResult code;
    std::uint32_t expStart;
  };
  // Only a single sector of type B0h is accepted, and an all-zero entry means that there is no own
  // partition. A wrong type or count is an error, yet the start is still handed back.
  const Case cases[] = {
      {5000, 1, 0xB0, rc::Ok, 5000}, {0, 0, 0x00, rc::Ok, 0}, {5000, 1, 0x06, rc::InvalidParameter, 5000},
      {5000, 2, 0xB0, rc::InvalidParameter, 5000},
  };
  for (const Case& c : cases) {
    FirstTrackBuilder b(d.Heads, d.SectorsPerTrack);
    b.OwnPartition(c.start, c.count, c.id);
    // A value that no case expects, so a call that leaves start unset is noticed.
    std::uint32_t start = 77;
    EXPECT_EQ(ReadOwnPartition(d, b.Sector(1), start), c.code) << int(c.id);
    EXPECT_EQ(start, c.expStart);
  }
}

TEST(ManagerSettings, ReadAndWriteOnlyTheirBytes) {
  dvtest::TempDisks disks({{100, 16, 63}});
  FirstTrackBuilder b = FirstTrackBuilder::Installed(disks.Info(0));
  b.ManagerPassword("SECRET").OwnPartition(4000);
  b.WriteTo(disks, 0);
  TBootManagerSettings s;
  ASSERT_EQ(ReadBootManagerSettings(disks.Info(0), s), rc::Ok);
  EXPECT_EQ(s.Password, "SECRET");
  EXPECT_EQ(s.DummyStart, 4000u);

  ASSERT_EQ(WriteBootManagerSettings(disks.Info(0), {"ABC", 0}), rc::Ok);
  std::vector<std::uint8_t> track = disks.ReadRaw(0, 0, 19);
  // Sector 3 begins at 3 x 512 = 1536 and is stored scrambled; this turns it into the plain form
  // that b.Bytes() is compared in.
  FirstTrackBuilder::Scramble(track.data() + 1536);
  std::vector<std::uint8_t> expected = b.Bytes();
  // A DummyStart of 0 removes the own partition by zeroing its whole entry.
  std::fill_n(expected.begin() + 512 + 240, 16, 0);
  // The field is 13 bytes long and padded with zeros, so nothing of the longer "SECRET" may remain
  // behind "ABC".
  const std::uint8_t pw[13] = {'A', 'B', 'C'};
  std::copy_n(pw, 13, expected.begin() + 1536 + 480);
  EXPECT_EQ(track, expected);  // every other byte, the reserved 148-151 among them, unchanged
  ASSERT_EQ(ReadBootManagerSettings(disks.Info(0), s), rc::Ok);
  EXPECT_EQ(s.Password, "ABC");
  EXPECT_EQ(s.DummyStart, 0u);

  // Sixteen characters are cut to 13. Sector 5041 lies one past a cylinder start (5 x 1008 =
  // 5040), so the start must be kept without rounding.
  ASSERT_EQ(WriteBootManagerSettings(disks.Info(0), {"ABCDEFGHIJKLMNOP", 5041}), rc::Ok);
  ASSERT_EQ(ReadBootManagerSettings(disks.Info(0), s), rc::Ok);
  EXPECT_EQ(s.Password, "ABCDEFGHIJKLM");
  EXPECT_EQ(s.DummyStart, 5041u);
  EXPECT_EQ(disks.ReadRaw(0, 1)[240 + 4], 0xB0);

  // Without the mark on sector 1 the own partition is not looked at.
  FirstTrackBuilder::Installed(disks.Info(0)).OwnPartition(5000, 1, 0x06).Unmark(1).WriteTo(disks, 0);
  ASSERT_EQ(ReadBootManagerSettings(disks.Info(0), s), rc::Ok);
  // The variable still held 5041 from the previous read, so the reader has to reset it.
  EXPECT_EQ(s.DummyStart, 0u);
}

}  // namespace
