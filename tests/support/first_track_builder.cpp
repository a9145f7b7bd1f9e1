/*
 * Holds a boot manager's first track in memory in plain form and writes it to a disk image.
 * Installed gives a filled starting point; the setters then overwrite fields at fixed offsets and
 * return the builder, so calls can be chained. WriteTo scrambles a copy of sector 3 if that sector
 * carries its mark. Indexes are not checked: sectors run from 0 to 18 and slots from 0 to 14.
 */
#include "support/first_track_builder.h"

#include <algorithm>

namespace dvtest {

namespace {
// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

FirstTrackBuilder::FirstTrackBuilder(std::uint16_t heads, std::uint16_t sectorsPerTrack)
    : heads_(heads), spt_(sectorsPerTrack), bytes_(512 * kSectors, 0) {}

FirstTrackBuilder FirstTrackBuilder::Installed(const TDriveInfo& drive, std::uint8_t version) {
  FirstTrackBuilder b(drive.Heads, drive.SectorsPerTrack);
  // A recognisable MBR and menu-program filler, so "preserved" can be checked.
  for (int n = 0; n < kSectors; ++n)
    for (int k = 0; k < 509; ++k) b.Sector(n)[k] = n >= 5 ? static_cast<std::uint8_t>(n * 7 + k) : 0;
  b.Sector(0)[510] = 0x55;
  b.Sector(0)[511] = 0xAA;
  // The filler above ends at byte 508, which leaves 509 to 511 for the version and the mark.
  // Sector 0 has the 55 AA signature instead.
  for (int n = 1; n < kSectors; ++n) b.Mark(n, version);
  b.Geometry(drive.Cylinders, drive.MaxSector, drive.Heads);
  for (int i = 0; i < 15; ++i) {
    b.ProfileName(i, "");
    // Four values of 0x0F pack into two bytes of 0xFF.
    b.ProfileMap(i, {0x0F, 0x0F, 0x0F, 0x0F});
    // Byte 25 lies between the name (0 to 24) and the map (26 and 27), so no slot setter changes
    // it.
    b.Sector(2)[32 * i + 25] = static_cast<std::uint8_t>(0x40 + i);  // preserved byte
    b.Sector(3)[32 * i + 20] = static_cast<std::uint8_t>(0x60 + i);  // preserved tail of the slot
  }
  // Byte 148 is also byte 20 of slot 4 (32 * 4 + 20), so the 0x64 set above becomes 0x34 here.
  for (int k = 148; k < 152; ++k) b.Sector(3)[k] = static_cast<std::uint8_t>(0xA0 + k);  // reserved
  return b;
}

// On sector 3 the mark also decides whether WriteTo scrambles the sector.
FirstTrackBuilder& FirstTrackBuilder::Mark(int sector, std::uint8_t version) {
  Sector(sector)[509] = version;
  Sector(sector)[510] = 'C';
  Sector(sector)[511] = 'e';
  return *this;
}

// Leaves the version byte at 509 in place.
FirstTrackBuilder& FirstTrackBuilder::Unmark(int sector) {
  Sector(sector)[510] = 0;
  Sector(sector)[511] = 0;
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::Geometry(std::uint16_t cylinders, std::uint32_t maxSector, std::uint16_t heads) {
  Put16(Sector(1) + 496, cylinders);
  Put32(Sector(1) + 498, maxSector);
  Put16(Sector(1) + 502, heads);
  return *this;
}

// Packs a sector number into three CHS bytes, with bits 8 and 9 of the cylinder in the top of the
// sector byte. At 255/63, sector 4819500 is cylinder 300, head 0, sector 1, which gives 00 41 2C.
void FirstTrackBuilder::PackChs(std::uint8_t* p, std::uint32_t lba) const {
  const std::uint32_t perCyl = std::uint32_t{heads_} * spt_;
  std::uint32_t cyl = lba / perCyl;
  const std::uint32_t head = (lba % perCyl) / spt_;
  const std::uint32_t sec = lba % spt_ + 1;
  // The field has ten bits. Larger cylinders are stored as 1023, while head and sector keep their
  // real values.
  cyl = std::min<std::uint32_t>(cyl, 1023);
  p[0] = static_cast<std::uint8_t>(head);
  p[1] = static_cast<std::uint8_t>(((cyl >> 2) & 0xC0) | sec);
  p[2] = static_cast<std::uint8_t>(cyl);
}

// Entries start at 16 * i and names at 256 + 16 * i. Index 15 would hit the entry of OwnPartition
// at 240 and the geometry record at 496. The count must be at least 1, since the last sector is
// first + count - 1.
FirstTrackBuilder& FirstTrackBuilder::ListEntry(int i, std::uint8_t bootByte, std::uint32_t first, std::uint32_t count,
                                                std::uint8_t id, const std::string& name) {
  std::uint8_t* e = Sector(1) + 16 * i;
  e[0] = bootByte;
  PackChs(e + 1, first);
  e[4] = id;
  PackChs(e + 5, first + count - 1);
  Put32(e + 8, first);
  Put32(e + 12, count);
  std::uint8_t* n = Sector(1) + 256 + 16 * i;
  // Clears the remains of a longer earlier name. A name of 16 characters fills the field without a
  // terminating zero.
  std::fill_n(n, 16, 0);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), n);
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::OwnPartition(std::uint32_t start, std::uint32_t count, std::uint8_t id) {
  std::uint8_t* e = Sector(1) + 240;
  std::fill_n(e, 16, 0);
  // An id of 0 leaves the whole entry zeroed.
  if (id == 0) return *this;
  PackChs(e + 1, start);
  e[4] = id;
  PackChs(e + 5, start + count - 1);
  Put32(e + 8, start);
  Put32(e + 12, count);
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::ProfileName(int i, const std::string& name) {
  std::uint8_t* s = Sector(2) + 32 * i;
  std::fill_n(s, 25, ' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 25), s);
  return *this;
}

// Packs two values per byte, the first in the low half: {1, 2, 3, 4} becomes 21 43. Values must
// stay below 16, or they spill into their neighbour.
FirstTrackBuilder& FirstTrackBuilder::ProfileMap(int i, std::array<std::uint8_t, 4> map) {
  std::uint8_t* s = Sector(2) + 32 * i;
  s[26] = static_cast<std::uint8_t>(map[0] | (map[1] << 4));
  s[27] = static_cast<std::uint8_t>(map[2] | (map[3] << 4));
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::ProfileBoot(int i, std::uint8_t activeByte, std::uint8_t bootByte) {
  Sector(2)[32 * i + 28] = activeByte;
  Sector(2)[32 * i + 31] = bootByte;
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::ProfileFlags(int i, std::uint8_t flags) {
  Sector(2)[32 * i + 29] = flags;
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::MenuIndexes(std::uint8_t def, std::uint8_t night, std::uint8_t extra, bool extraValid) {
  Sector(2)[508] = def;
  Sector(2)[494] = night;
  Sector(2)[495] = extra;
  // Byte 500 is shared with GermanKeyboard, so each setter changes just its own bit and their
  // order does not matter.
  Sector(2)[500] = static_cast<std::uint8_t>((Sector(2)[500] & ~0x04) | (extraValid ? 0x04 : 0));
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::GermanKeyboard(bool on) {
  Sector(2)[500] = static_cast<std::uint8_t>((Sector(2)[500] & ~0x01) | (on ? 0x01 : 0));
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::ProfilePassword(int i, const std::string& stored) {
  std::uint8_t* s = Sector(3) + 32 * i;
  std::fill_n(s, 14, 0);
  std::copy_n(stored.begin(), std::min<std::size_t>(stored.size(), 14), s);
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::ManagerPassword(const std::string& password) {
  // The field follows directly after the fifteen slots of 32 bytes.
  std::uint8_t* s = Sector(3) + 480;
  std::fill_n(s, 13, 0);
  std::copy_n(password.begin(), std::min<std::size_t>(password.size(), 13), s);
  return *this;
}

FirstTrackBuilder& FirstTrackBuilder::ProfileKeys(int i, const std::vector<std::uint16_t>& keys) {
  // Sixteen keys fill the 32-byte slot: missing ones become zero and surplus ones are ignored.
  for (std::size_t k = 0; k < 16; ++k) Put16(Sector(4) + 32 * i + 2 * k, k < keys.size() ? keys[k] : 0);
  return *this;
}

void FirstTrackBuilder::Scramble(std::uint8_t* sector3) {
  // Stops before byte 509, so version and mark stay readable in the scrambled sector.
  for (int i = 0; i < 509; ++i) sector3[i] = static_cast<std::uint8_t>(sector3[i] ^ (i & 0xFF) ^ kBootManagerMask);
}

void FirstTrackBuilder::WriteTo(const TempDisks& disks, int disk) const {
  // Works on a copy, so Bytes() stays plain and the builder can be changed and written again.
  std::vector<std::uint8_t> data = bytes_;
  std::uint8_t* s3 = data.data() + 3 * 512;
  if (s3[510] == 'C' && s3[511] == 'e') Scramble(s3);
  disks.WriteRaw(disk, 0, data);
}

}  // namespace dvtest
