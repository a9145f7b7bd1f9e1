/*
 * Converts partition entries to and from the 16 bytes of an MBR slot, first against bytes written
 * out by hand, then by a round trip. Both functions work in place on a TRawEntry: encoding reads
 * its fields and fills Raw, decoding reads Raw and fills the fields. Start and End belong to the
 * CHS bytes, RelStart and Count to the LBA bytes, and encoding does not require the two pairs to
 * agree. The geometry is fixed at 16 heads and 63 sectors, so expected sector numbers can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/tables/partition_entry_codec.h"

namespace {

// 2000 cylinders x 16 heads x 63 sectors.
TDriveInfo Disk() {
  TDriveInfo d;
  d.Drive = 0x80;
  d.Cylinders = 2000;
  d.Heads = 16;
  d.SectorsPerTrack = 63;
  d.BytesPerSector = 512;
  // 2000 * 1008 - 1 = 2015999, the last sector counted from 0. More than 1024 cylinders are needed
  // to reach the part of the disk that CHS cannot address.
  d.MaxSector = 2000u * 16 * 63 - 1;
  return d;
}

// CHS sectors count from 1, hence the - 1. Lba(0, 1, 1) is 63 and Lba(9, 15, 63) is 159 * 63 + 62
// = 10079.
std::uint32_t Lba(std::uint32_t c, std::uint32_t h, std::uint32_t s) { return (c * 16 + h) * 63 + s - 1; }

using Bytes = std::array<std::uint8_t, 16>;

}  // namespace

TEST(EncodePartitionEntry, PacksChsAndLbaFields) {
  // The cylinder's low 8 bits have their own byte, and bits 8 and 9 go into bits 6 and 7 of the
  // sector byte. Cylinder 300 = 12Ch with sector 1 gives 41h 2Ch. Cylinder 1500 is stored as 1023
  // = 3FFh, so sector 7 becomes C7h FFh. LBA values are little-endian: 10079 = 275Fh is stored as
  // 5Fh 27h.
  const struct {
    const char* what;
    std::uint8_t boot, id;
    std::uint32_t start, end, relStart, count;
    Bytes raw;
    TResult result;
  } cases[] = {
      {"unused", 1, 0, 63, 999, 5, 6, {}, rc::Ok},
      {"head 1 of cylinder 0", 0, 0x06, Lba(0, 1, 1), Lba(9, 15, 63), 63, 10079,
       {0x00, 1, 1, 0, 0x06, 15, 63, 9, 63, 0, 0, 0, 0x5F, 0x27, 0, 0}, rc::Ok},
      {"cylinder bits 8 and 9, any boot value is 80h", 5, 0x0B, Lba(300, 0, 1), Lba(0x2FF, 7, 9), 0x11223344, 0x55667788,
       {0x80, 0, 0x41, 0x2C, 0x0B, 7, 0x89, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}, rc::Ok},
      {"beyond cylinder 1023: 1023 with the true head and sector", 0, 0x0C, Lba(1500, 5, 7), Lba(1999, 15, 63), 1, 2,
       {0x00, 5, 0xC7, 0xFF, 0x0C, 15, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0}, rc::Ok},
      {"relative start with bit 31 kept", 0, 0x07, Lba(0, 1, 1), Lba(1, 0, 1), 0x80000001, 0xFFFFFFFF,
       {0x00, 1, 1, 0, 0x07, 0, 1, 1, 0x01, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, rc::Ok},
  };
  for (const auto& c : cases) {
    TRawEntry raw;
    // A byte that encoding leaves out would keep EEh and fail the comparison. This matters most
    // for the unused entry, which must become 16 zeros.
    raw.Raw.fill(0xEE);
    raw.Boot = c.boot;
    raw.ID = c.id;
    raw.Start = c.start;
    raw.End = c.end;
    raw.RelStart = c.relStart;
    raw.Count = c.count;
    EXPECT_EQ(EncodePartitionEntry(Disk(), raw), c.result) << c.what;
    EXPECT_EQ(raw.Raw, c.raw) << c.what;
  }
}

// Encoding allows two cylinders more than the drive reports, and does not compare with MaxSector.
TEST(EncodePartitionEntry, SectorsWithoutChsAddressGive158) {
  const TDriveInfo d = Disk();
  const std::uint32_t pastAccepted = Lba(2002, 0, 1);  // the cylinder count + 2
  // First both sectors are out of reach, then only the end, so each of them has to be checked.
  for (auto [start, end] : {std::pair{pastAccepted, pastAccepted + 5}, std::pair{63u, pastAccepted}}) {
    TRawEntry raw;
    raw.ID = 0x06;
    raw.Start = start;
    raw.End = end;
    EXPECT_EQ(EncodePartitionEntry(d, raw), rc::OutOfRange) << start << "-" << end;
  }
  // The cylinder count itself and one beyond still convert.
  TRawEntry raw;
  raw.ID = 0x06;
  // Cylinders 2000 and 2001 start at sector 2016000, already past MaxSector, and still give Ok.
  raw.Start = Lba(2000, 0, 1);
  raw.End = Lba(2001, 15, 63);
  EXPECT_EQ(EncodePartitionEntry(d, raw), rc::Ok);
}

// The fields are compared after errors too, since decoding leaves what it has read so far. A bad
// start CHS leaves Start and End at 0, but RelStart and Count are filled.
TEST(DecodePartitionEntry, ReadsFieldsAndValidates) {
  const std::uint32_t maxSector = Disk().MaxSector;
  // The last LBA sector is RelStart + Count - 1: 63 + (2015999 - 62) - 1 = 2015999 just fits, and
  // one more is refused. Head 16 is reported as an error, yet End is calculated with it and equals
  // head 0 of cylinder 10. For type B0h the bytes EFh 13h are 5103 = Lba(5, 1, 1), and F0h 13h,
  // one more, is lowered to that.
  const struct {
    const char* what;
    Bytes raw;
    std::uint8_t boot, id;
    std::uint32_t start, end, relStart, count;
    TResult result;
  } cases[] = {
      {"type 0 clears everything", {0x80, 1, 1, 0, 0, 15, 63, 9, 63, 0, 0, 0, 1, 0, 0, 0}, 0, 0, 0, 0, 0, 0, rc::Ok},
      {"active entry", {0x80, 1, 1, 0, 0x06, 15, 63, 9, 63, 0, 0, 0, 0x5F, 0x27, 0, 0},
       1, 0x06, 63, Lba(9, 15, 63), 63, 10079, rc::Ok},
      {"boot byte without bit 7", {0x7F, 0, 0x41, 0x2C, 0x0B, 7, 0x89, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0},
       0, 0x0B, Lba(300, 0, 1), Lba(0x2FF, 7, 9), 1, 1, rc::Ok},
      {"clamped cylinder 1023", {0, 5, 0xC7, 0xFF, 0x0C, 15, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0},
       0, 0x0C, Lba(1023, 5, 7), Lba(1023, 15, 63), 1, 2, rc::Ok},
      {"last sector of the disk", {0, 1, 1, 0, 0x83, 15, 63, 9, 63, 0, 0, 0, 0, 0, 0, 0},
       0, 0x83, 63, Lba(9, 15, 63), 63, maxSector - 62, rc::Ok},
      {"one sector beyond the disk", {0, 1, 1, 0, 0x83, 15, 63, 9, 63, 0, 0, 0, 0, 0, 0, 0},
       0, 0x83, 63, Lba(9, 15, 63), 63, maxSector - 61, rc::OutOfRange},
      {"count 0 at LBA 0: no last sector, beyond the disk", {0, 0, 1, 0, 0x06, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0, 0x06, 0, 0, 0, 0, rc::OutOfRange},
      {"count 0 after LBA 0 ends one sector before its start", {0, 1, 1, 0, 0x06, 1, 1, 0, 63, 0, 0, 0, 0, 0, 0, 0},
       0, 0x06, 63, 63, 63, 0, rc::Ok},
      {"sector 0 in the start CHS: end not converted", {0, 1, 0, 0, 0x06, 15, 63, 9, 63, 0, 0, 0, 1, 0, 0, 0},
       0, 0x06, 0, 0, 63, 1, rc::OutOfRange},
      {"head beyond the geometry in the end CHS", {0, 1, 1, 0, 0x06, 16, 63, 9, 63, 0, 0, 0, 1, 0, 0, 0},
       0, 0x06, 63, Lba(10, 0, 63), 63, 1, rc::OutOfRange},
      {"B0h: end sector 0 is the last sector of head 0", {0, 1, 1, 5, 0xB0, 9, 0x00, 5, 0xEF, 0x13, 0, 0, 1, 0, 0, 0},
       0, 0xB0, Lba(5, 1, 1), Lba(5, 0, 63), Lba(5, 1, 1), 1, rc::Ok},
      {"B0h: LBA start one above the CHS start is lowered", {0, 1, 1, 5, 0xB0, 1, 1, 5, 0xF0, 0x13, 0, 0, 1, 0, 0, 0},
       0, 0xB0, Lba(5, 1, 1), Lba(5, 1, 1), Lba(5, 1, 1), 1, rc::Ok},
      {"other types keep an LBA start one above", {0, 1, 1, 5, 0x06, 1, 1, 5, 0xF0, 0x13, 0, 0, 1, 0, 0, 0},
       0, 0x06, Lba(5, 1, 1), Lba(5, 1, 1), Lba(5, 1, 1) + 1, 1, rc::Ok},
  };
  for (const auto& c : cases) {
    TRawEntry raw;
    raw.Raw = c.raw;
    // Cases that depend on maxSector cannot spell out their count bytes. 2015937 = 1EC2C1h is
    // filled in as C1h C2h 1Eh 00h.
    if (c.count != 0 && c.raw[12] == 0 && c.raw[13] == 0) {  // count from the case when the bytes leave it open
      for (int i = 0; i < 4; ++i) raw.Raw[12 + i] = static_cast<std::uint8_t>(c.count >> (8 * i));
    }
    EXPECT_EQ(DecodePartitionEntry(Disk(), raw), c.result) << c.what;
    EXPECT_EQ(raw.Boot, c.boot) << c.what;
    EXPECT_EQ(raw.ID, c.id) << c.what;
    EXPECT_EQ(raw.Start, c.start) << c.what;
    EXPECT_EQ(raw.End, c.end) << c.what;
    EXPECT_EQ(raw.RelStart, c.relStart) << c.what;
    EXPECT_EQ(raw.Count, c.count) << c.what;
  }
}

// Start survives the round trip only because all cases stay below cylinder 1024, where nothing is
// clamped. The last one ends exactly at Lba(1023, 15, 63), the highest CHS address.
TEST(PartitionEntryCodec, EncodedEntriesDecodeToTheSameValues) {
  const TDriveInfo d = Disk();
  for (std::uint32_t start : {Lba(0, 1, 1), Lba(1, 0, 1), Lba(700, 3, 9), Lba(1023, 15, 1)}) {
    TRawEntry raw;
    raw.Boot = 1;
    raw.ID = 0x0E;
    raw.Start = start;
    raw.End = start + 62;
    raw.RelStart = start;
    raw.Count = 63;
    ASSERT_EQ(EncodePartitionEntry(d, raw), rc::Ok);
    TRawEntry back;
    // Only the bytes are passed on, so the values checked below must come from decoding.
    back.Raw = raw.Raw;
    EXPECT_EQ(DecodePartitionEntry(d, back), rc::Ok);
    EXPECT_EQ(back.RelStart, start);
    EXPECT_EQ(back.Count, 63u);
    EXPECT_EQ(back.Boot, 1);
    EXPECT_EQ(back.Start, start) << "exact below cylinder 1024";
  }
}
