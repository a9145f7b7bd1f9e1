/*
 * Finds out which drives exist from the BIOS data area, INT 13h and the Plug and Play boot
 * services. ExistsDrive picks the source by drive range, and HighestHardDisk shares the HardDisks
 * scan with it. For CD-ROMs, the Plug and Play header gives the real-mode entry that CallBbs then
 * calls. Nothing is remembered, so each question goes to the BIOS again.
 */
#include "engine/disk16/presence.h"

#include <array>
#include <cstring>

#include "engine/disk16/real_mode.h"

namespace wdwin {

namespace {

std::array<bool, 8> HardDisks() {
  std::array<bool, 8> present{};
  // The BIOS data area keeps the number of hard disks at 0040:0075; the limit of 8 matches the
  // array.
  unsigned n = ReadReal(0x475, 1)[0];
  if (n > 8) n = 8;
  for (unsigned k = 0; k < n; ++k) {
    const DriveNum d = static_cast<DriveNum>(0x80 + k);
    // A disk counts only if it is ready (10h), is of the fixed type (15h) and gives its parameters
    // (08h).
    DpmiRegisters r = Int13(0x10, d);
    if (Carry(r)) continue;
    r = Int13(0x15, d);
    if (Carry(r) || AH(r) != 3) continue;
    if (Carry(Int13(0x08, d))) continue;
    present[k] = true;
  }
  // Upward, so that a disk stays only while every lower disk stays: the load must never be
  // asked for the geometry of an absent disk below a present one.
  for (unsigned k = 1; k < 8; ++k)
    if (!present[k - 1]) present[k] = false;
  return present;
}

// The Plug and Play installation header: "$PnP" at a paragraph from F000:0000 on, checksum 0.
bool FindPnpHeader(std::uint16_t& entrySegment, std::uint16_t& entryOffset, std::uint16_t& dataSegment) {
  auto area = ReadReal(0xF0000, 0x10000);
  // A header is at least 21h bytes long, so this bound keeps every field read below inside the
  // area.
  for (std::uint32_t at = 0; at + 0x21 <= area.size(); at += 16) {
    if (std::memcmp(&area[at], "$PnP", 4) != 0) continue;
    std::uint32_t length = area[at + 5];
    if (length < 0x21 || at + length > area.size()) continue;
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + area[at + i]);
    if (sum != 0) continue;
    // The header holds the real-mode entry offset at 0Dh, its segment at 0Fh and the real-mode
    // data segment at 1Bh.
    entryOffset = static_cast<std::uint16_t>(area[at + 0x0D] | (area[at + 0x0E] << 8));
    entrySegment = static_cast<std::uint16_t>(area[at + 0x0F] | (area[at + 0x10] << 8));
    dataSegment = static_cast<std::uint16_t>(area[at + 0x1B] | (area[at + 0x1C] << 8));
    return true;
  }
  return false;
}

std::uint16_t CallBbs(std::uint16_t segment, std::uint16_t offset, std::vector<std::uint16_t> frame) {
  DpmiRegisters r{};
  r.CS = segment;
  r.IP = offset;
  const DpmiServices& s = Services();
  // A refused host call gives FFFFh, so callers need only test for 0, the BIOS's success code.
  if (s.CallRealProcedure(s.Context, &r, frame.data(), static_cast<std::uint32_t>(frame.size())) != 0) return 0xFFFF;
  return static_cast<std::uint16_t>(r.EAX);
}

}  // namespace

int CountBootCdroms() {
  std::uint16_t segment = 0, offset = 0, data = 0;
  if (!FindPnpHeader(segment, offset, data)) return 0;
  DosBlock words(16);
  if (!words.Valid()) return 0;
  const std::uint16_t w = words.Segment();
  // Function 60h serves as the installation check; the version it writes is not used.
  if (CallBbs(segment, offset, {0x60, 0, w, data}) != 0) return 0;
  // Pointers are passed as offset, then segment. The entry count comes back at offset 2 of the
  // block and the entry size at offset 6.
  if (CallBbs(segment, offset, {0x61, 2, w, 4, w, 6, w, data}) != 0) return 0;
  std::uint16_t count = 0, entrySize = 0;
  words.Read(&count, 2, 2);
  words.Read(&entrySize, 2, 6);
  // An entry under 2 bytes could not hold its type word, and the table must fit a 16-bit size.
  if (count == 0 || entrySize < 2 || std::uint32_t(count) * entrySize > 0xFFFF) return 0;
  DosBlock priority(count), table(std::uint32_t(count) * entrySize);
  if (!priority.Valid() || !table.Valid()) return 0;
  if (CallBbs(segment, offset, {0x62, 0, priority.Segment(), 0, table.Segment(), data}) != 0) return 0;
  int cdroms = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t type = 0;
    // The type is the first word of an entry, and the size the BIOS reported is the step.
    table.Read(&type, 2, i * entrySize);
    if (type == 3) ++cdroms;
  }
  return cdroms;
}

bool ExistsDrive(DriveNum drive) {
  if (drv::IsFloppy(drive)) {
    std::uint8_t equipment = ReadReal(0x410, 1)[0];
    // Bit 0 says that there are floppies at all; bits 6 and 7 hold their number less one, so 0
    // there rules out B:.
    if (!(equipment & 1)) return false;
    if (drive == 1 && (equipment & 0xC0) == 0) return false;
    // The equipment word counts drives without saying which: with only B: it counts A: as well.
    return !Carry(Int13(0x08, drive));
  }
  if (drv::IsCdrom(drive)) return drive - drv::FirstCdrom < CountBootCdroms();
  if (drv::IsHardDisk(drive)) return HardDisks()[drive - drv::FirstHardDisk];
  return false;
}

DriveNum HighestHardDisk() {
  auto present = HardDisks();
  DriveNum last = drv::None;
  for (int k = 0; k < 8; ++k)
    if (present[k]) last = static_cast<DriveNum>(0x80 + k);
  return last;
}

}  // namespace wdwin
