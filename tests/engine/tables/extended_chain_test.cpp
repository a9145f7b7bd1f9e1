/*
 * Writes chains of extended boot records (EBRs) to temporary disk images, reads them back, and
 * holds both directions against what sfdisk, partx and fdisk make of the same bytes. The chains
 * come from WriteExtendedChain, from an image builder that can also lay down broken ones, and from
 * layouts of other tools. ReadExtendedChain returns a code and fills a table of drives, and the
 * tests check both, because a chain that breaks midway still yields the drives found before the
 * break. ReadDiskPicture is held to a looser walk: it follows links that ReadExtendedChain
 * rejects. Cases in a loop share one image, so what an earlier case left on the disk matters to
 * the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/bootcode/code_resources.h"
#include "engine/disk/hdisk.h"
#include "engine/tables/boot_record.h"
#include "engine/tables/extended_chain.h"
#include "engine/tables/primary_table.h"
#include "partition_entry_helpers.h"
#include "engine/tables/disk_picture.h"
#include "support/disk_layouts.h"
#include "support/foreign_chains.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

namespace {

// Sectors per cylinder, 255 * 63 = 16065. It must agree with the heads and sectors of the DiskSpec
// the tests create, or the computed cylinder starts no longer match the disk's geometry.
constexpr std::uint32_t kCyl = 255 * 63;
// 14 * 16065 = sector 224910, so cylinders 14 to 100 belong to the extended partition and
// cylinders 101 to 129 of the test disk lie behind it.
constexpr std::uint32_t kExtStart = 14 * kCyl;      // a cylinder start
constexpr std::uint32_t kExtLast = 101 * kCyl - 1;  // end of cylinder 100

// Skips the 63 sectors of head 0, whose first sector is the cylinder start where the drive's EBR
// goes. HeadOne(14) is 224910 + 63 = 224973, with its EBR at 224910.
std::uint32_t HeadOne(std::uint32_t cylinder) { return cylinder * kCyl + 63; }

// Slots behind the given entries stay zero, which is how an unused slot looks to ExpectItems. The
// list must not be longer than the table, as the copy has no bound of its own.
TChainItems Items(std::initializer_list<TPartitionEntry> list) {
  TChainItems items{};
  std::size_t i = 0;
  for (const auto& e : list) items[i++] = e;
  return items;
}

// Compares the whole table and not just the drives a test names, so a stale entry left in an
// unused slot fails as well.
void ExpectItems(const TChainItems& got, const TChainItems& want, const char* what = "") {
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(SameEntry(got[i], want[i])) << what << " item " << i << ": " << got[i].StartSector << "-"
                                            << got[i].EndSector << " type " << int(got[i].PartitionID);
}

// The boot code area expected in an EBR on the way to an active drive: the resource, padded with
// zeros to kBootCodeSize. The resource must fit that size. Without the resource the result is all
// zeros, the same as an EBR that carries no code.
std::vector<std::uint8_t> EbrCode() {
  const auto code = FindCodeResource("BEBootstrapAsmCode");
  std::vector<std::uint8_t> area(kBootCodeSize, 0);
  if (code) std::copy(code->begin(), code->end(), area.begin());
  return area;
}

// Gives each test a fresh disk of 130 cylinders with one primary partition from sector 63 up to
// the extended one, and the extended partition in slot 2. No EBR is written here; each test lays
// down its own chain.
class ExtendedChain : public ::testing::Test {
 protected:
  void SetUp() override {
    dvtest::PartitionImageBuilder b;
    b.Primary(0, 0x06, 63, kExtStart - 1, false).Primary(1, 0x0F, kExtStart, kExtLast);
    b.WriteTo(image);
  }
  // The code part of a sector, to be compared with EbrCode or with zeros.
  std::vector<std::uint8_t> Area(std::uint64_t lba) const {
    auto s = disks.ReadRaw(0, lba);
    return {s.begin(), s.begin() + kBootCodeSize};
  }
  // The sector from byte 446 on, so offsets count from the first entry: entry 1 at 0, entry 2 (the
  // link) at 16, entries 3 and 4 at 32 to 63, the signature at 64 and 65. Within an entry, byte 0
  // is the active flag and byte 4 the type.
  std::vector<std::uint8_t> Entries(std::uint64_t lba) const {
    auto s = disks.ReadRaw(0, lba);
    return {s.begin() + 446, s.end()};
  }
  // Every sector the writer may touch: sector 0, the extended start and every cylinder start.
  std::vector<std::vector<std::uint8_t>> Snapshot() const {
    // Sectors 63 and kExtStart + 63 are no cylinder starts, but some refused cases name them as
    // the extended start, so a write there has to show up too.
    std::vector<std::vector<std::uint8_t>> s{disks.ReadRaw(0, 0), disks.ReadRaw(0, 63), disks.ReadRaw(0, kExtStart + 63)};
    for (std::uint32_t c = 0; c < 130; ++c) s.push_back(disks.ReadRaw(0, std::uint64_t{c} * kCyl));
    return s;
  }

  // Must stay declared before info and image: members are initialised in declaration order, and
  // both are taken from this disk.
  dvtest::TempDisks disks{{dvtest::DiskSpec{130, 255, 63}}};
  TDriveInfo info = disks.Info(0);
  std::filesystem::path image = disks.ImagePath(0);
};

}  // namespace

// An active logical drive needs each EBR before it to lead there: the links up to it are flagged
// active and those EBRs carry boot code, as does the drive's own EBR. EBRs behind it get neither.
TEST_F(ExtendedChain, ActiveThirdDriveGetsActiveLinksAndBootCodeOnItsWay) {
  // Four drives starting in cylinders 14, 20, 30 and 40, the third one active. The first starts in
  // the cylinder of the extended start, so its EBR is also the head of the chain.
  const TChainItems items = Items({Entry(0, HeadOne(14), 20 * kCyl - 1), Entry(0, HeadOne(20), 30 * kCyl - 1, 0x83),
                                   Entry(1, HeadOne(30), 40 * kCyl - 1, 0x0B), Entry(0, HeadOne(40), 50 * kCyl - 1, 0x07)});
  ASSERT_EQ(WriteExtendedChain(info, kExtStart, kExtLast, items), rc::Ok);

  const auto code = EbrCode();
  // EbrCode falls back to zeros when the resource is missing, and the comparison with code would
  // then prove nothing.
  ASSERT_TRUE(FindCodeResource("BEBootstrapAsmCode"));
  for (std::uint32_t cyl : {14u, 20u, 30u}) EXPECT_EQ(Area(cyl * kCyl), code) << "EBR in cylinder " << cyl;
  EXPECT_EQ(Area(40 * kCyl), std::vector<std::uint8_t>(kBootCodeSize, 0));
  // The EBR at the extended start holds drive 1 (no leading EBR); its link points at cylinder 20.
  const auto first = Entries(kExtStart);
  // Drive 1 itself is not active; only its link is flagged. The two flags sit in different entries
  // of the same EBR.
  EXPECT_EQ(first[0], 0x00);
  EXPECT_EQ(first[16], 0x80) << "link on the way to the active drive";
  EXPECT_EQ(Entries(20 * kCyl)[16], 0x80);
  EXPECT_EQ(Entries(30 * kCyl)[0], 0x80);
  EXPECT_EQ(Entries(30 * kCyl)[16], 0x00) << "nothing active behind drive 3";
  for (std::uint32_t cyl : {14u, 20u, 30u, 40u}) {
    const auto e = Entries(cyl * kCyl);
    EXPECT_TRUE(std::all_of(e.begin() + 32, e.begin() + 64, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(e[64], 0x55);
    EXPECT_EQ(e[65], 0xAA);
  }

  // Sizes are last - first + 1: drive 5 runs from 14 * kCyl + 63 to 20 * kCyl - 1, which gives 6 *
  // kCyl - 63 = 96327 sectors. Logical drives are numbered from 5, however many primary slots are
  // in use.
  const std::vector<dvtest::ToolPartition> expected = {
      {1, 63, kExtStart - 63, 0x06, false}, {2, kExtStart, kExtLast - kExtStart + 1, 0x0F, false},
      {5, HeadOne(14), 6 * kCyl - 63, 0x06, false}, {6, HeadOne(20), 10 * kCyl - 63, 0x83, false},
      {7, HeadOne(30), 10 * kCyl - 63, 0x0B, true}, {8, HeadOne(40), 10 * kCyl - 63, 0x07, false}};
  EXPECT_EQ(dvtest::SfdiskPartitions(image), expected);
  EXPECT_NE(dvtest::SfdiskVerify(image).find("No errors detected"), std::string::npos) << dvtest::SfdiskVerify(image);
  // A second reader that shares no code with sfdisk has to find the active drive at the same
  // place, here as partition 7.
  const std::string partx = dvtest::RunCommand("partx --show -g -o NR,START,END " + dvtest::ShellQuote(image.string()));
  EXPECT_TRUE(dvtest::HasRow(partx, {"7", std::to_string(HeadOne(30)), std::to_string(40 * kCyl - 1)})) << partx;

  TChainItems back;
  EXPECT_EQ(ReadExtendedChain(info, kExtStart, kExtLast, back), rc::Ok);
  ExpectItems(back, items);

  // No active drive any more: the code goes from every EBR.
  TChainItems quiet = items;
  // Nothing but the flag changes, so the same EBR sectors are rewritten and must lose the code and
  // the active links of the first write.
  quiet[2].Boot = 0;
  ASSERT_EQ(WriteExtendedChain(info, kExtStart, kExtLast, quiet), rc::Ok);
  for (std::uint32_t cyl : {14u, 20u, 30u, 40u})
    EXPECT_EQ(Area(cyl * kCyl), std::vector<std::uint8_t>(kBootCodeSize, 0)) << "EBR in cylinder " << cyl;
  for (std::uint32_t cyl : {14u, 20u, 30u}) EXPECT_EQ(Entries(cyl * kCyl)[16], 0x00);
}

// The chain has to begin at the extended start, but the first drive sits in cylinder 16. An EBR
// without a drive therefore goes to cylinder 14 and links to the one in cylinder 16.
TEST_F(ExtendedChain, FirstDriveInALaterCylinderGetsALeadingEbr) {
  const TChainItems items = Items({Entry(1, HeadOne(16), 20 * kCyl - 1), Entry(0, HeadOne(20), 22 * kCyl - 1)});
  ASSERT_EQ(WriteExtendedChain(info, kExtStart, kExtLast, items), rc::Ok);
  const auto leading = Entries(kExtStart);
  // Entry 1 of the leading EBR stays empty; entry 2 holds the link, type 05h, flagged active
  // because the first drive is active.
  EXPECT_TRUE(std::all_of(leading.begin(), leading.begin() + 16, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(leading[16], 0x80);
  EXPECT_EQ(leading[20], 0x05);
  // The leading EBR is on the way to the active drive, so it carries code just like the drive's
  // own EBR. The EBR in cylinder 20 lies behind and stays blank.
  EXPECT_EQ(Area(kExtStart), EbrCode());
  EXPECT_EQ(Area(16 * kCyl), EbrCode());
  EXPECT_EQ(Area(20 * kCyl), std::vector<std::uint8_t>(kBootCodeSize, 0));
  const auto tool = dvtest::SfdiskPartitions(image);
  // Primary, extended and two logical drives: the leading EBR must not count as a partition.
  ASSERT_EQ(tool.size(), 4u);
  EXPECT_EQ(tool[2], (dvtest::ToolPartition{5, HeadOne(16), 4 * kCyl - 63, 0x06, true}));
  EXPECT_EQ(tool[3], (dvtest::ToolPartition{6, HeadOne(20), 2 * kCyl - 63, 0x06, false}));
  EXPECT_NE(dvtest::SfdiskVerify(image).find("No errors detected"), std::string::npos) << dvtest::SfdiskVerify(image);
  TChainItems back;
  EXPECT_EQ(ReadExtendedChain(info, kExtStart, kExtLast, back), rc::Ok);
  // The leading EBR takes no slot when read, so the drives come back in slots 0 and 1 as they were
  // written.
  ExpectItems(back, items);
}

// Starts from an EBR with an active drive and code bytes, so that anything the writer fails to
// clear is seen. What must remain is 510 zero bytes and the signature, which reads back as a valid
// chain with no drives.
TEST_F(ExtendedChain, EmptyChainIsOneBareEbrAtTheStart) {
  dvtest::PartitionImageBuilder old;
  old.Chain(kExtStart, {{HeadOne(14), 20 * kCyl - 1, 0x06, true}});
  old.Record(kExtStart).FillCode(0x90);
  old.WriteTo(image);
  ASSERT_EQ(WriteExtendedChain(info, kExtStart, kExtLast, TChainItems{}), rc::Ok);
  const auto s = disks.ReadRaw(0, kExtStart);
  EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 510, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(IsBootSignature(s.data()));
  TChainItems back;
  EXPECT_EQ(ReadExtendedChain(info, kExtStart, kExtLast, back), rc::Ok);
  ExpectItems(back, TChainItems{});
}

// Each refusal has to come before the first write: a chain written halfway would lose drives. The
// old chain gives the snapshots something to lose.
TEST_F(ExtendedChain, DangerousPlacementsAreRefusedBeforeAnythingIsWritten) {
  dvtest::PartitionImageBuilder old;
  old.Chain(kExtStart, {{HeadOne(14), 20 * kCyl - 1}});
  old.WriteTo(image);
  const auto before = Snapshot();
  // Two cylinders past info.Cylinders, because the cylinder directly behind the geometry still
  // converts to an address (ReadErrorsKeepTheirOwnCode relies on that).
  const std::uint32_t noChs = (info.Cylinders + 2u) * kCyl;
  // A drive's EBR goes to the start of the cylinder the drive starts in, and the cases follow from
  // that. With the extended start at 63, a drive at 126 would put its EBR on sector 0, over the
  // partition table. Drives at HeadOne(20) and HeadOne(20) + 100 would both need sector 20 * kCyl.
  // The last case sets the extended end to 0xFFFFFFFF so that the partition bound holds and the
  // missing CHS address alone decides.
  const struct {
    const char* what;
    std::uint32_t extStart, extLast;
    TChainItems items;
    TResult result;
  } cases[] = {
      {"EBR on sector 0 (extended at head 1 of cylinder 0)", 63, kExtLast, Items({Entry(0, 126, 1000)}),
       rc::InvalidParameter},
      {"drive on its own EBR's sector", kExtStart, kExtLast, Items({Entry(0, 20 * kCyl, 21 * kCyl - 1)}),
       rc::InvalidParameter},
      {"EBR before the extended partition", kExtStart + 63, kExtLast, Items({Entry(0, kExtStart + 126, 20 * kCyl - 1)}),
       rc::InvalidParameter},
      {"EBR behind the extended partition", kExtStart, 30 * kCyl - 1,
       Items({Entry(0, HeadOne(14), 20 * kCyl - 1), Entry(0, HeadOne(40), 41 * kCyl - 1)}), rc::InvalidParameter},
      {"two EBRs on one sector", kExtStart, kExtLast,
       Items({Entry(0, HeadOne(20), HeadOne(20) + 99), Entry(0, HeadOne(20) + 100, 21 * kCyl - 1)}), rc::InvalidParameter},
      {"EBR inside another drive", kExtStart, kExtLast,
       Items({Entry(0, HeadOne(14), 25 * kCyl - 1), Entry(0, HeadOne(20), 30 * kCyl - 1)}), rc::InvalidParameter},
      {"drive reaching past the extended partition", kExtStart, 30 * kCyl - 1,
       Items({Entry(0, HeadOne(14), 20 * kCyl - 1), Entry(0, HeadOne(20), 35 * kCyl - 1)}), rc::InvalidParameter},
      {"last drive without CHS address", kExtStart, 0xFFFFFFFF,
       Items({Entry(0, HeadOne(14), 20 * kCyl - 1), Entry(0, HeadOne(20), noChs)}), rc::OutOfRange},
  };
  // One snapshot serves all cases, since a refused write leaves the disk as it was.
  for (const auto& c : cases) {
    EXPECT_EQ(WriteExtendedChain(info, c.extStart, c.extLast, c.items), c.result) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
  }
}

// Each case names the code and the drives that must come back with it. Drives read before the
// break are kept, so a caller can still show them, and a drive that itself fails a range check is
// left out.
TEST_F(ExtendedChain, BrokenChainsAreReported) {
  using dvtest::EbrSpec;
  using dvtest::LogicalDrive;
  const LogicalDrive d1{HeadOne(14), 20 * kCyl - 1}, d2{HeadOne(20), 30 * kCyl - 1}, d3{HeadOne(30), 40 * kCyl - 1};
  const TChainItems one = Items({Entry(0, d1.First, d1.Last)});
  const TChainItems two = Items({Entry(0, d1.First, d1.Last), Entry(0, d2.First, d2.Last)});
  struct Case {
    const char* what;
    std::function<void(dvtest::PartitionImageBuilder&)> build;
    TResult result;
    TChainItems items;
  };
  // A missing signature means different things by place: in the first EBR it is a partition with
  // no drives yet and reads as Ok, behind a link it is a broken chain.
  const std::vector<Case> cases = {
      {"first EBR without signature: no drives yet",
       [&](auto& b) { b.Chain(kExtStart, {d1, d2}); b.Record(kExtStart).ClearSignature(); }, rc::Ok, {}},
      {"second EBR without signature",
       [&](auto& b) { b.Chain(kExtStart, {d1, d2}); b.Record(20 * kCyl).ClearSignature(); }, rc::InvalidEbr, one},
      {"link not at a cylinder start",
       [&](auto& b) { b.Chain(kExtStart, {d1, d2}, {kExtStart, HeadOne(20) - 1}); }, rc::InvalidEbr, one},
      {"link behind the extended partition",
       [&](auto& b) {
         // Cylinder 110 is on the 130-cylinder disk but behind the partition's last cylinder, 100,
         // and gives InvalidEbr. Cylinder 135 in the next case is past the disk as well and gives
         // OutOfRange.
         b.Chain(kExtStart, {d1});
         b.Ebr(kExtStart, EbrSpec{kExtStart, d1, 110ull * kCyl, 111 * kCyl - 1});
       },
       rc::InvalidEbr, one},
      {"link past the disk's CHS range",
       [&](auto& b) { b.Ebr(kExtStart, EbrSpec{kExtStart, d1, 135ull * kCyl, 136 * kCyl - 1}); }, rc::OutOfRange, one},
      {"loop back to the first EBR",
       [&](auto& b) {
         b.Chain(kExtStart, {d1, d2});
         // The second EBR now links back to the first. Both drives have been read by the time the
         // loop closes, so both are returned.
         b.Ebr(kExtStart, EbrSpec{20 * kCyl, d2, kExtStart, d1.Last});
       },
       rc::InvalidEbr, two},
      {"loop of empty EBRs",
       [&](auto& b) {
         // With no drives in the EBRs, the limit on drives can't end this walk; the loop has to be
         // noticed from the links.
         b.Ebr(kExtStart, EbrSpec{kExtStart, std::nullopt, 20ull * kCyl, d2.Last});
         b.Ebr(kExtStart, EbrSpec{20 * kCyl, std::nullopt, kExtStart, d2.Last});
       },
       rc::InvalidEbr, {}},
      {"drive on the next EBR's sector",
       [&](auto& b) { b.Ebr(kExtStart, EbrSpec{kExtStart, LogicalDrive{20 * kCyl, 21 * kCyl - 1}, 20ull * kCyl, d2.Last}); },
       rc::DataError, Items({Entry(0, 20 * kCyl, 21 * kCyl - 1)})},
      {"drive reaching past the extended partition",
       [&](auto& b) { b.Chain(kExtStart, {d1, LogicalDrive{HeadOne(20), 105 * kCyl - 1}}); }, rc::OutOfRange, one},
      {"drive wholly behind the extended partition, its EBR inside",
       [&](auto& b) { b.Ebr(kExtStart, EbrSpec{kExtStart, LogicalDrive{HeadOne(110), 111 * kCyl - 1}, std::nullopt}); },
       rc::OutOfRange, {}},
      {"drive starting at 2^32 (a wrapped start)",
       [&](auto& b) {
         // The start field is relative to the EBR: 2^32 - 224910 added to 224910 is exactly 2^32,
         // which a 32-bit sum turns into sector 0. The reader has to refuse the drive instead of
         // returning it with a small start.
         b.Record(kExtStart).SetEntry(0, dvtest::MakeEntry({}, 0, 0x06, 0u - kExtStart, 1000, HeadOne(14), HeadOne(14)));
       },
       rc::OutOfRange, {}},
      {"descending chain reads in chain order",
       [&](auto& b) { b.Ebr(kExtStart, EbrSpec{kExtStart, std::nullopt, 30ull * kCyl, d3.Last}); b.Ebr(kExtStart, EbrSpec{30 * kCyl, d3, 20ull * kCyl, d2.Last}); b.Ebr(kExtStart, EbrSpec{20 * kCyl, d2, std::nullopt}); },
       rc::Ok, Items({Entry(0, d3.First, d3.Last), Entry(0, d2.First, d2.Last)})},
  };
  for (const auto& c : cases) {
    // The cases share one image. Records without signature at each cylinder start of the partition
    // keep a case from running into EBRs an earlier one left.
    dvtest::PartitionImageBuilder clean;
    for (std::uint32_t cyl = 14; cyl <= 100; ++cyl) clean.Record(cyl * kCyl).ClearSignature();
    clean.WriteTo(image);
    dvtest::PartitionImageBuilder b;
    c.build(b);
    b.WriteTo(image);
    TChainItems got;
    // A made-up drive in slot 0 shows that the reader clears its output: the cases that expect no
    // drives fail if it survives.
    got[0] = Entry(1, 1, 2);
    EXPECT_EQ(ReadExtendedChain(info, kExtStart, kExtLast, got), c.result) << c.what;
    ExpectItems(got, c.items, c.what);
  }
}

// The table holds fifteen drives, and the walk has a separate bound on EBRs, which matters for
// chains whose EBRs hold no drive.
TEST_F(ExtendedChain, LengthIsBoundedByDrivesAndByEbrsRead) {
  // Sixteen drives, one per cylinder: 201 with the first fifteen returned.
  std::vector<dvtest::LogicalDrive> drives;
  TChainItems fifteen{};
  // Drive i fills cylinder 14 + i from head 1 to its end. The sixteenth is on the disk but left
  // out of the expected table.
  for (std::uint32_t i = 0; i < 16; ++i) {
    drives.push_back({HeadOne(14 + i), (15 + i) * kCyl - 1});
    if (i < 15) fifteen[i] = Entry(0, HeadOne(14 + i), (15 + i) * kCyl - 1);
  }
  dvtest::PartitionImageBuilder b;
  b.Chain(kExtStart, drives);
  b.WriteTo(image);
  TChainItems got;
  EXPECT_EQ(ReadExtendedChain(info, kExtStart, kExtLast, got), rc::InvalidParameter);
  ExpectItems(got, fifteen);

  // A leading EBR plus fifteen drives is the longest legal chain.
  dvtest::PartitionImageBuilder legal;
  std::vector<dvtest::LogicalDrive> later;
  // Starting in cylinder 15 instead of 14 forces the leading EBR, so the walk reads sixteen EBRs
  // for fifteen drives. The bound on EBRs must not cut this chain; its last drive starts in
  // cylinder 15 + 14 = 29.
  for (std::uint32_t i = 0; i < 15; ++i) later.push_back({HeadOne(15 + i), (16 + i) * kCyl - 1});
  legal.Chain(kExtStart, later);
  legal.WriteTo(image);
  EXPECT_EQ(ReadExtendedChain(info, kExtStart, kExtLast, got), rc::Ok);
  EXPECT_EQ(got[14].StartSector, HeadOne(29));

  // Forty empty EBRs in a row end the walk at the bound.
  dvtest::PartitionImageBuilder empty;
  // The EBRs stand in cylinders 14 to 53, each linking to the next cylinder and the last one to
  // nothing. There is no loop and no bad link, so the error can come only from the bound.
  for (std::uint32_t i = 0; i < 40; ++i) {
    dvtest::EbrSpec ebr;
    ebr.Sector = (14 + i) * kCyl;
    if (i < 39) ebr.NextEbr = std::uint64_t{15 + i} * kCyl, ebr.NextLast = (16 + i) * kCyl - 1;
    empty.Ebr(kExtStart, ebr);
  }
  empty.WriteTo(image);
  EXPECT_EQ(ReadExtendedChain(info, kExtStart, kExtLast, got), rc::InvalidEbr);
}

// A failed sector read must come back with the code of ReadSector, not be folded into the codes
// for a malformed chain, so that a caller can tell a disk error from a bad table.
TEST_F(ExtendedChain, ReadErrorsKeepTheirOwnCode) {
  // A link to the cylinder just past the geometry converts, but the disk has no such sector.
  const std::uint32_t past = std::uint32_t{info.Cylinders} * kCyl;
  dvtest::PartitionImageBuilder b;
  b.Ebr(kExtStart, dvtest::EbrSpec{kExtStart, dvtest::LogicalDrive{HeadOne(14), 20 * kCyl - 1}, past, past + 100});
  b.WriteTo(image);
  std::vector<std::uint8_t> buffer(512);
  // The expected code is taken from a direct read of the same sector, so the test does not depend
  // on which code the disk layer picks.
  const TResult readCode = ReadSector(info, past, buffer.data());
  ASSERT_NE(readCode, rc::Ok);
  TChainItems got;
  // The end 0xFFFFFFFF lifts the partition bound; with kExtLast the link would be refused before
  // the sector was read.
  EXPECT_EQ(ReadExtendedChain(info, kExtStart, 0xFFFFFFFF, got), readCode);
  EXPECT_EQ(got[0].StartSector, HeadOne(14));
}

TEST_F(ExtendedChain, ChainsOfFdiskAreReadWithItsValues) {
  // fdisk in DOS mode puts each EBR one track before its drive: at head 0, sector 1 when the drive starts at head 1.
  const std::string script = "o\\nn\\np\\n1\\n63\\n" + std::to_string(kExtStart - 1) + "\\nn\\ne\\n2\\n" +
                             std::to_string(kExtStart) + "\\n" + std::to_string(kExtLast) + "\\nn\\nl\\n" +
                             std::to_string(HeadOne(14)) + "\\n+20000\\nn\\nl\\n" + std::to_string(HeadOne(20)) +
                             "\\n+30000\\nw\\n";
  // The doubled backslashes in the script reach the shell as \n, which printf turns into the line
  // ends that answer fdisk's prompts.
  dvtest::RunCommand("printf '" + script + "' | fdisk -c=dos -H 255 -S 63 " + dvtest::ShellQuote(image.string()));
  const auto tool = dvtest::SfdiskPartitions(image);
  ASSERT_EQ(tool.size(), 4u) << dvtest::RunCommand("sfdisk -d " + dvtest::ShellQuote(image.string()));
  TChainItems got;
  // The bounds are those sfdisk reports, with the last sector as start + size - 1, so the reader
  // gets what is really on the disk even if fdisk placed the partition differently.
  ASSERT_EQ(ReadExtendedChain(info, static_cast<std::uint32_t>(tool[1].Start),
                              static_cast<std::uint32_t>(tool[1].Start + tool[1].Size - 1), got),
            rc::Ok);
  // Rows 0 and 1 are the primary and the extended partition, so logical drive i is row 2 + i.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(got[i].StartSector, tool[2 + i].Start);
    EXPECT_EQ(got[i].EndSector, tool[2 + i].Start + tool[2 + i].Size - 1);
    EXPECT_EQ(got[i].PartitionID, tool[2 + i].Type);
  }
  EXPECT_EQ(got[2].PartitionID, 0);
}

TEST_F(ExtendedChain, SfdiskDefaultPlacementIsNoValidChain) {
  // sfdisk puts a later EBR on the sector just before its drive, which is no cylinder start.
  dvtest::RunCommand("printf 'label: dos\\nstart=63, size=" + std::to_string(kExtStart - 63) + ", type=6\\nstart=" +
                     std::to_string(kExtStart) + ", size=" + std::to_string(kExtLast - kExtStart + 1) +
                     ", type=5\\nstart=" + std::to_string(HeadOne(14)) + ", size=20000, type=83\\nstart=" +
                     std::to_string(HeadOne(20)) + ", size=20000, type=6\\n' | sfdisk -q " +
                     dvtest::ShellQuote(image.string()));
  ASSERT_EQ(dvtest::SfdiskPartitions(image).size(), 4u);
  TChainItems got;
  EXPECT_EQ(ReadExtendedChain(info, kExtStart, kExtLast, got), rc::InvalidEbr);
  EXPECT_EQ(got[0].StartSector, HeadOne(14)) << "the drive in the first EBR is still returned";
  // The size is 20000 sectors, so the last one is the start plus 19999.
  EXPECT_EQ(got[0].EndSector, HeadOne(14) + 19999);
}

// Chains other tools wrote read as sfdisk lists them: the link in any slot, the drive the first
// typed entry besides it, stray bytes in entries 3 and 4 owning nothing, a zeroed sector behind the
// last link ending the chain. Written back, each comes out in this program's order (drive in
// entry 1, link in entry 2, entries 3 and 4 zero) with the partitions sfdisk listed before. An EBR
// with two drives reads up to its first with 157: the table holds one drive per EBR.
TEST(ForeignChains, ReadAsSfdiskListsThemAndWriteBackInOurOrder) {
  dvtest::TempDisks disks{{dvtest::DiskSpec{dvtest::kForeignCylinders, 255, 63}}};
  const TDriveInfo info = disks.Info(0);
  const std::filesystem::path image = disks.ImagePath(0);
  const struct {
    const char* what;
    std::function<dvtest::ForeignChain(const std::filesystem::path&)> build;
    TResult result;
  } cases[] = {
      {"type byte in entry 3 of the first EBR", [](const auto& p) { return dvtest::StrayByteChain(p, 3); }, rc::Ok},
      {"count byte in entry 4 of the first EBR", [](const auto& p) { return dvtest::StrayByteChain(p, 4); }, rc::Ok},
      {"link in entry 3 (OS/2)", dvtest::OsTwoChain, rc::Ok},
      {"link in entry 1, drive in entry 2 (DR-DOS)", dvtest::DrDosChain, rc::Ok},
      {"last link to a zeroed sector", dvtest::ZeroEndChain, rc::Ok},
      {"second drive in entry 2", dvtest::TwoDrivesInOneEbr, rc::InvalidEbr},
  };
  for (const auto& c : cases) {
    const dvtest::ForeignChain chain = c.build(image);
    // Taken before anything is written, this list is both the expected result of the read and the
    // state the disk must still show after writing back.
    const std::vector<dvtest::ToolPartition> before = dvtest::SfdiskPartitions(image);
    std::vector<dvtest::ToolPartition> logical;
    // Numbers 1 to 4 are the slots of the primary table; logical drives start at 5.
    std::copy_if(before.begin(), before.end(), std::back_inserter(logical), [](const auto& p) { return p.Number >= 5; });
    ASSERT_GE(logical.size(), 2u) << c.what << ": sfdisk lists no chain";
    // The kernel's reader (partx) lists every drive the layout holds.
    const std::string partx = dvtest::RunCommand("partx --show -g -o START,END " + dvtest::ShellQuote(image.string()));
    for (const dvtest::LogicalDrive& d : chain.Drives)
      EXPECT_TRUE(dvtest::HasRow(partx, {std::to_string(d.First), std::to_string(d.Last)})) << c.what << "\n" << partx;

    TChainItems got;
    EXPECT_EQ(ReadExtendedChain(info, chain.ExtStart, chain.ExtLast, got), c.result) << c.what;
    // In the failing case the second drive shares an EBR with the first, so just the first one is
    // expected in the table.
    const std::size_t read = c.result == rc::Ok ? logical.size() : 1;
    TChainItems want{};
    for (std::size_t i = 0; i < read; ++i)
      want[i] = Entry(0, static_cast<std::uint32_t>(logical[i].Start),
                      static_cast<std::uint32_t>(logical[i].Start + logical[i].Size - 1), logical[i].Type);
    ExpectItems(got, want, c.what);
    // A chain that could not be read in full must not be written back: the table lacks a drive,
    // and the write would drop it from the disk.
    if (c.result != rc::Ok) continue;

    ASSERT_EQ(WriteExtendedChain(info, chain.ExtStart, chain.ExtLast, got), rc::Ok) << c.what;
    EXPECT_EQ(dvtest::SfdiskPartitions(image), before) << c.what;
    const std::string verify = dvtest::SfdiskVerify(image);
    EXPECT_NE(verify.find("No errors detected"), std::string::npos) << c.what << "\n" << verify;
    for (std::size_t i = 0; i < read; ++i) {
      // Rounding the drive's start down to its cylinder gives the sector where the writer puts the
      // EBR, wherever the other tool had it.
      const auto ebr = disks.ReadRaw(0, got[i].StartSector - got[i].StartSector % kCyl);
      EXPECT_EQ(ebr[446 + 4], got[i].PartitionID) << c.what << ": drive " << i << " not in entry 1";
      // Entry 2 starts at byte 462. Its type is 05h while another drive follows and zero in the
      // last EBR.
      EXPECT_EQ(ebr[462 + 4], i + 1 < read ? 0x05 : 0x00) << c.what << ": link " << i << " not in entry 2";
      EXPECT_TRUE(std::all_of(ebr.begin() + 478, ebr.begin() + 510, [](std::uint8_t b) { return b == 0; }))
          << c.what << ": entries 3 and 4 of EBR " << i;
    }
    TChainItems back;
    EXPECT_EQ(ReadExtendedChain(info, chain.ExtStart, chain.ExtLast, back), rc::Ok) << c.what;
    ExpectItems(back, got, c.what);
  }
}

// What a chain owns is what the kernel and sfdisk find: every link to a sector on the disk is
// followed, wherever it points. A loop ends the walk with all of it seen; an EBR without signature
// behind a link still lists its drive (sfdisk reads it), an all-zero sector ends the chain and
// owns nothing, a link past the disk's end leads nowhere, and a walk cut by its bound leaves the
// whole extended partition owned.
TEST_F(ExtendedChain, PictureFollowsEveryLinkOnTheDisk) {
  using dvtest::EbrSpec;
  using dvtest::LogicalDrive;
  // 110 * 16065 + 500 = sector 1767650, still on the disk of 2088450 sectors. ReadExtendedChain
  // would refuse a link to it twice over; the picture has to follow it.
  const std::uint32_t stray = 110 * kCyl + 500;  // behind the extended partition, at no cylinder start
  const LogicalDrive d1{HeadOne(14), 20 * kCyl - 1}, far{stray + 63, stray + 63 + 3999};
  struct Case {
    const char* what;
    std::function<void(dvtest::PartitionImageBuilder&)> build;
    std::vector<std::uint32_t> records, drives;  // EBR sectors, drive starts
  };
  const std::vector<Case> cases = {
      {"link out of the partition, at no cylinder start",
       [&](auto& b) { b.Ebr(kExtStart, EbrSpec{kExtStart, d1, stray, far.Last}).Ebr(kExtStart, EbrSpec{stray, far, std::nullopt}); },
       {kExtStart, stray}, {d1.First, far.First}},
      {"link of another system's type (85h)",
       [&](auto& b) {
         b.Ebr(kExtStart, EbrSpec{kExtStart, d1, stray, far.Last, false, 0x85}).Ebr(kExtStart, EbrSpec{stray, far, std::nullopt});
       },
       {kExtStart, stray}, {d1.First, far.First}},
      {"loop back to the first EBR",
       [&](auto& b) {
         b.Ebr(kExtStart, EbrSpec{kExtStart, d1, stray, far.Last}).Ebr(kExtStart, EbrSpec{stray, far, kExtStart, d1.Last});
       },
       {kExtStart, stray}, {d1.First, far.First}},
      {"link to an all-zero sector", [&](auto& b) { b.Ebr(kExtStart, EbrSpec{kExtStart, d1, stray, far.Last}); },
       {kExtStart}, {d1.First}},
      {"link to an EBR without signature",
       [&](auto& b) {
         b.Ebr(kExtStart, EbrSpec{kExtStart, d1, stray, far.Last}).Ebr(kExtStart, EbrSpec{stray, far, std::nullopt});
         b.Record(stray).ClearSignature();
       },
       {kExtStart, stray}, {d1.First, far.First}},
      {"link past the disk's end",
       [&](auto& b) { b.Ebr(kExtStart, EbrSpec{kExtStart, d1, 200ull * kCyl, 201 * kCyl - 1}); }, {kExtStart}, {d1.First}},
      {"first EBR all zero: no drives yet", [&](auto&) {}, {}, {}},
  };
  // Collects the first sectors of one kind in the order the picture lists them, so the comparisons
  // also fix the order of the walk. Sector 0 is skipped because the record there belongs to the
  // primary table and not to the chain.
  const auto owned = [&](TOwnerKind kind) {
    TDiskPicture picture;
    EXPECT_EQ(ReadDiskPicture(info, picture), rc::Ok);
    std::vector<std::uint32_t> firsts;
    for (const TOwnedRange& o : picture.Owned)
      if (o.Kind == kind && o.First != 0) firsts.push_back(o.First);
    return firsts;
  };
  for (const auto& c : cases) {
    // Zeroes the two EBR sectors the cases use. This removes the previous case's chain and also
    // supplies the all-zero sectors that two of the cases are about.
    for (const std::uint64_t sector : {std::uint64_t{kExtStart}, std::uint64_t{stray}})
      disks.WriteRaw(0, sector, std::vector<std::uint8_t>(512, 0));
    dvtest::PartitionImageBuilder b;
    c.build(b);
    b.WriteTo(image);
    EXPECT_EQ(owned(TOwnerKind::Record), c.records) << c.what;
    EXPECT_EQ(owned(TOwnerKind::Logical), c.drives) << c.what;
  }

  // A chain longer than the walk's bound leaves its whole extended partition owned; one at the
  // bound does not.
  for (const int count : {kMaxPictureRecords, kMaxPictureRecords + 1}) {
    dvtest::PartitionImageBuilder b;
    for (int i = 0; i < count; ++i) {
      EbrSpec ebr;
      // EBRs stand on consecutive sectors and each one's drive is a single sector 200 further on.
      // The two rows stay apart as long as the count is no more than 200.
      ebr.Sector = kExtStart + i;
      ebr.Drive = LogicalDrive{kExtStart + 200 + i, kExtStart + 200 + i};
      if (i + 1 < count) ebr.NextEbr = kExtStart + i + 1, ebr.NextLast = kExtStart + i + 1;
      b.Ebr(kExtStart, ebr);
    }
    b.WriteTo(image);
    TDiskPicture picture;
    ASSERT_EQ(ReadDiskPicture(info, picture), rc::Ok);
    // Looks for one record range over the complete partition. Where the walk was cut, the unread
    // rest may hold drives, so nothing in it may pass as free.
    const bool whole = std::any_of(picture.Owned.begin(), picture.Owned.end(), [](const TOwnedRange& o) {
      return o.Kind == TOwnerKind::Record && o.First == kExtStart && o.Last == kExtLast;
    });
    EXPECT_EQ(whole, count > kMaxPictureRecords) << count << " EBRs";
  }
}

// An entry 3 or 4 with a count and no type inside the extended partition is a drive the kernel
// lists: the table, which holds one drive per EBR, reads such a chain as invalid, so that no save
// drops it and no drive is placed over it; one with no count stays junk.
TEST(ForeignChains, AnUntypedDriveInEntryThreeMakesTheChainUnreadable) {
  dvtest::TempDisks disks({dvtest::DiskSpec{40, 16, 63}});
  // Both builders write to the same disk, the junk entry after the untyped drive, so the second
  // read also shows that the chain is readable again.
  for (const auto& [build, expected] : {std::pair{&dvtest::WriteEbrWithAnUntypedDriveInSlot3, rc::InvalidEbr},
                                        std::pair{&dvtest::WriteEbrWithAStrayByteInSlot3, rc::Ok}}) {
    build(disks.ImagePath(0));
    TChainItems items;
    EXPECT_EQ(ReadExtendedChain(disks.Info(0), dvtest::kChainStart, dvtest::kChainLast, items), expected);
    // With 16 * 63 = 1008 sectors per cylinder, 10143 is 10 * 1008 + 63: head 1 of cylinder 10.
    EXPECT_EQ(items[0].StartSector, 10143u) << "the drive before it is still returned";
  }
}
