/*
 * Simulates a PC's first megabyte with its BIOS disk interrupt, a DOS drive map call and the BIOS
 * boot services, over the disks of a device map. Build turns the map into units and then fills
 * memory with the tables that callers read directly. Interrupt and CallRealProcedure are the ways
 * in: both answer through the registers, return 0 and append the registers before and after to
 * log_. Sector transfers, whether addressed by CHS or by packet, meet in Transfer, which moves
 * data between memory_ and a disk's store. Quirks taken from the map change single answers along
 * the way.
 */
#include "platform/pc_machine.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

constexpr std::uint32_t kMemorySize = 0x100000;
constexpr std::uint32_t kTableBase = 0xFE401;  // F000:E401, where AT BIOSes kept them
// DOS blocks lie from 64 KB up to 640 KB; the end segment itself is excluded.
constexpr std::uint16_t kDosFirstSegment = 0x1000, kDosEndSegment = 0xA000;

std::uint8_t AH(const DpmiRegisters& r) { return static_cast<std::uint8_t>(r.EAX >> 8); }
std::uint8_t AL(const DpmiRegisters& r) { return static_cast<std::uint8_t>(r.EAX); }
void SetAH(DpmiRegisters& r, std::uint8_t v) { r.EAX = (r.EAX & ~0xFF00u) | (std::uint32_t(v) << 8); }
void SetAL(DpmiRegisters& r, std::uint8_t v) { r.EAX = (r.EAX & ~0xFFu) | v; }
void Set16(std::uint32_t& reg, std::uint16_t v) { reg = (reg & 0xFFFF0000u) | v; }
void Fail(DpmiRegisters& r, std::uint8_t ah) {
  SetAH(r, ah);
  r.Flags |= kCarryFlag;
}
// Clears AH, so a function that returns a value there must set it after this call.
void Succeed(DpmiRegisters& r) {
  SetAH(r, 0);
  r.Flags &= static_cast<std::uint16_t>(~kCarryFlag);
}
// F000:E401 gives 0xF0000 + 0xE401 = 0xFE401. Nothing wraps at 1 MB: FFFF:FFFF gives 0x10FFEF,
// which the memory functions reject.
std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) { return std::uint32_t(segment) * 16 + offset; }

}  // namespace

PcMachine::PcMachine(const DeviceMap& map) : memory_(kMemorySize, 0) { Build(map); }

// Everything that Build appends to must be emptied first, or old disks would keep their unit
// numbers; map_ and quirks_ are simply overwritten. Pending scripts and the log go as well.
void PcMachine::Rebuild(const DeviceMap& map) {
  std::fill(memory_.begin(), memory_.end(), std::uint8_t{0});
  disks_.clear();
  floppies_ = {};
  diskIndexOfUnit_.clear();
  dosBlocks_.clear();
  script_.clear();
  log_.clear();
  Build(map);
}

void PcMachine::Build(const DeviceMap& map) {
  map_ = map;
  quirks_ = map.Quirks;
  for (std::size_t i = 0; i < map.Disks.size() && disks_.size() < 8; ++i) {
    const DiskDevice& d = map.Disks[i];
    // The vector is indexed by the disk's place in the map and holds its BIOS position, or -1 for
    // none. Fixed, removable, fixed gives 0, -1, 1, so the third disk becomes unit 81h.
    diskIndexOfUnit_.push_back(-1);
    if (d.Removable) continue;  // removable drives are no BIOS hard disks, as on the NT path
    diskIndexOfUnit_.back() = static_cast<int>(disks_.size());
    disks_.push_back(Unit{d.Store, d.Cylinders(), d.Heads, d.SectorsPerTrack, false});
  }
  for (int u = 0; u < 2; ++u)
    if (map.Floppies[u])
      floppies_[u] = Unit{map.Floppies[u]->Store, map.Floppies[u]->Cylinders(), map.Floppies[u]->Heads,
                          map.Floppies[u]->SectorsPerTrack, true};
  BuildMemory();
}

int PcMachine::BiosUnitOfDisk(int diskIndex) const {
  // Disks beyond the eighth unit may have no entry at all, so the upper bound is checked too.
  if (diskIndex < 0 || diskIndex >= static_cast<int>(diskIndexOfUnit_.size())) return -1;
  int k = diskIndexOfUnit_[diskIndex];
  return k < 0 ? -1 : 0x80 + k;
}

void PcMachine::BuildMemory() {
  // Equipment word: bit 0 floppies present, bits 6-7 their number - 1. With only B: both count.
  std::uint16_t equipment = 0;
  if (floppies_[1]) equipment = 0x41;
  else if (floppies_[0]) equipment = 0x01;
  // The quirk replaces the computed word as a whole. The address is 0040:0010 in linear form, 0x40
  // * 16 + 0x10.
  if (quirks_.Equipment) equipment = *quirks_.Equipment;
  WriteMemory(0x410, &equipment, 2);
  std::uint8_t count = quirks_.DiskCount ? *quirks_.DiskCount : static_cast<std::uint8_t>(disks_.size());
  WriteMemory(0x475, &count, 1);
  BuildTables();
  BuildPnp();
}

void PcMachine::BuildTables() {
  // Only the distance between the first two tables varies; the others follow the second at 16
  // bytes each. With the default gap they start at FE401, FE411, FE421 and FE431.
  const std::uint32_t at[4] = {kTableBase, kTableBase + quirks_.SecondTableGap, kTableBase + quirks_.SecondTableGap + 16u,
                               kTableBase + quirks_.SecondTableGap + 32u};
  for (int k = 0; k < 4; ++k) {
    std::array<std::uint8_t, 16> t{};
    if (quirks_.Tables[k]) {
      t = *quirks_.Tables[k];
    } else if (k < static_cast<int>(disks_.size())) {
      // The translated form: logical geometry as the BIOS offers it through CHS, physical beside it.
      const Unit& u = disks_[k];
      // CHS calls carry ten bits of cylinder, so the logical count stops at 1024, while the
      // physical one may use the full 16-bit field.
      std::uint16_t logicalCylinders = static_cast<std::uint16_t>(std::min<std::uint64_t>(u.Cylinders, 1024));
      std::uint16_t physicalCylinders = static_cast<std::uint16_t>(std::min<std::uint64_t>(u.Cylinders, 0xFFFF));
      t[0] = logicalCylinders & 0xFF;
      t[1] = logicalCylinders >> 8;
      t[2] = static_cast<std::uint8_t>(u.Heads);
      t[3] = 0xA0;
      t[4] = static_cast<std::uint8_t>(u.SectorsPerTrack);
      t[9] = physicalCylinders & 0xFF;
      t[10] = physicalCylinders >> 8;
      t[11] = static_cast<std::uint8_t>(u.Heads);
      t[14] = static_cast<std::uint8_t>(u.SectorsPerTrack);
      std::uint8_t sum = 0;
      for (int i = 0; i < 15; ++i) sum = static_cast<std::uint8_t>(sum + t[i]);
      // Makes the 16 bytes add up to 0 modulo 256. A table given by a quirk is written raw,
      // without this.
      t[15] = static_cast<std::uint8_t>(-sum);
    } else {
      continue;
    }
    WriteMemory(at[k], t.data(), 16);
  }
  for (int v = 0; v < 2; ++v) {
    std::uint32_t vector = 0;
    // A real-mode vector holds the offset in its low word and the segment in its high word: FE401
    // becomes F000:E401. Vector 41h is stored at 41h * 4 = 104h.
    if (!quirks_.NoTableVector[v]) vector = (0xF000u << 16) | static_cast<std::uint16_t>(at[v] - 0xF0000);
    WriteMemory(v == 0 ? 0x41 * 4 : 0x46 * 4, &vector, 4);
  }
}

void PcMachine::BuildPnp() {
  if (quirks_.NoPnpHeader) return;
  std::uint8_t h[0x21] = {'$', 'P', 'n', 'P', 0x10, 0x21};
  h[0x0D] = kPnpEntryOffset & 0xFF;
  h[0x0E] = kPnpEntryOffset >> 8;
  h[0x0F] = 0x00;
  h[0x10] = 0xF0;  // real-mode entry F000:6000
  std::uint8_t sum = 0;
  for (std::uint8_t b : h) sum = static_cast<std::uint8_t>(sum + b);
  // The sum was taken while this byte was still 0, so its negative brings the whole header to 0
  // modulo 256; the quirk misses that by one.
  h[8] = static_cast<std::uint8_t>(-sum + (quirks_.BadPnpChecksum ? 1 : 0));
  WriteMemory(kPnpHeader, h, sizeof h);
}

bool PcMachine::ReadMemory(std::uint32_t linear, void* data, std::uint32_t bytes) const {
  // Compared by subtraction so that a large byte count cannot overflow the sum. A range that
  // passes the end is refused whole and nothing is copied.
  if (linear > kMemorySize || bytes > kMemorySize - linear) return false;
  std::memcpy(data, memory_.data() + linear, bytes);
  return true;
}

bool PcMachine::WriteMemory(std::uint32_t linear, const void* data, std::uint32_t bytes) {
  if (linear > kMemorySize || bytes > kMemorySize - linear) return false;
  std::memcpy(memory_.data() + linear, data, bytes);
  return true;
}

std::uint16_t PcMachine::AllocDosMemory(std::uint32_t bytes) {
  if (bytes == 0 || bytes > 0x10000) return 0;
  // Rounded up to paragraphs of 16 bytes: 100 bytes take 7.
  std::uint32_t paragraphs = (bytes + 15) / 16;
  std::uint32_t segment = kDosFirstSegment;
  // First fit, which relies on the blocks coming in ascending order of segment. The search stops
  // when the gap before a block is large enough, else it moves behind that block. With 10h
  // paragraphs taken at 1000h, a request for 7 lands at 1010h.
  for (const auto& [s, p] : dosBlocks_) {
    if (s >= segment + paragraphs) break;
    segment = std::max<std::uint32_t>(segment, s + p);
  }
  if (segment + paragraphs > kDosEndSegment) return 0;
  dosBlocks_[static_cast<std::uint16_t>(segment)] = paragraphs;
  std::memset(memory_.data() + segment * 16, 0, paragraphs * 16);
  return static_cast<std::uint16_t>(segment);
}

void PcMachine::FreeDosMemory(std::uint16_t segment) { dosBlocks_.erase(segment); }

void PcMachine::FailNextTransfers(std::uint8_t unit, int count, std::uint8_t ah) {
  // Replaces whatever was still scripted for the unit; a count of zero or less leaves no failures.
  script_[unit] = std::vector<std::uint8_t>(count > 0 ? count : 0, ah);
}

void PcMachine::ScriptTransfers(std::uint8_t unit, std::vector<std::uint8_t> outcomes) {
  script_[unit] = std::move(outcomes);
}

// The pointer leads into the machine's own unit storage, so it must not be kept across a Rebuild.
const PcMachine::Unit* PcMachine::FindUnit(std::uint8_t unit) const {
  if (unit < 2) return floppies_[unit] ? &*floppies_[unit] : nullptr;
  if (unit >= 0x80 && unit - 0x80u < disks_.size()) return &disks_[unit - 0x80];
  return nullptr;
}

int PcMachine::Interrupt(std::uint8_t vector, DpmiRegisters& r) {
  MachineCall call;
  call.Vector = vector;
  // Copied before the handler runs, since the handlers answer in the same registers.
  call.In = r;
  switch (vector) {
    case 0x13: Int13(r, call); break;
    case 0x21: Int21(r); break;
    case 0x2F:
      if ((r.EAX & 0xFFFF) == 0x1600) {
        SetAL(r, quirks_.EnhancedModeAL);
        // The major version is in AL and the minor in AH, so 4 and 0Ah read as 4.10; a quirk value
        // of 0 clears both.
        SetAH(r, quirks_.EnhancedModeAL ? 0x0A : 0);  // Windows 4.10
      }
      break;
    default: r.Flags |= kCarryFlag; break;
  }
  call.Out = r;
  log_.push_back(std::move(call));
  return 0;
}

void PcMachine::Transfer(DpmiRegisters& r, const Unit& u, bool write, std::uint64_t lba, std::uint32_t count,
                         std::uint32_t linear) {
  std::uint8_t unit = static_cast<std::uint8_t>(r.EDX);
  // Each transfer that gets here uses up one scripted outcome, even if it would fail the checks
  // below. A 0 lets the transfer go on normally; any other value is returned in AH without
  // touching the disk.
  if (auto it = script_.find(unit); it != script_.end() && !it->second.empty()) {
    const std::uint8_t ah = it->second.front();
    it->second.erase(it->second.begin());
    if (ah != 0) return Fail(r, ah);
  }
  const std::uint64_t total = u.Store->Size() / 512;
  // Testing lba first keeps the subtraction from wrapping. With 100 sectors, lba 98 allows a count
  // of 2 but not 3.
  if (count == 0 || lba >= total || count > total - lba) return Fail(r, 0x04);
  if (write && u.Store->ReadOnly()) return Fail(r, 0x03);
  std::uint64_t bytes = std::uint64_t(count) * 512;
  if (linear + bytes > kMemorySize) return Fail(r, 0x09);  // DMA boundary: the buffer leaves memory
  std::size_t done = 0;
  std::uint32_t err = 0;
  bool ok = write ? u.Store->Write(lba * 512, memory_.data() + linear, bytes, done, err)
                  : u.Store->Read(lba * 512, memory_.data() + linear, bytes, done, err);
  // A short transfer is an error as well, though part of the data may already have moved.
  if (!ok || done != bytes) return Fail(r, write ? 0xCC : 0x10);
  // A BIOS write is on the disk when the call returns: nothing of the system caches it, so the
  // writes reach the medium in the order they were made (the store's own cache is flushed).
  if (write && !u.Store->Flush(err)) return Fail(r, 0xCC);
  Succeed(r);
  SetAL(r, static_cast<std::uint8_t>(count));
}

void PcMachine::Int13(DpmiRegisters& r, MachineCall& call) {
  const std::uint8_t fn = AH(r);
  const std::uint8_t unit = static_cast<std::uint8_t>(r.EDX);
  const Unit* u = FindUnit(unit);
  const DiskQuirks* q = unit >= 0x80 && unit < 0x88 ? &quirks_.Disks[unit - 0x80] : nullptr;
  // Comes before every other check, so a failing function answers with carry whether or not the
  // unit exists.
  if (q && q->FailingFunctions.count(fn)) return Fail(r, 0x01);
  if (fn == 0x15 && !u) {  // "no such drive" is an answer, not an error
    Succeed(r);
    return;
  }
  if (!u) return Fail(r, 0x01);
  switch (fn) {
    case 0x00:
    case 0x10: return Succeed(r);
    case 0x02:
    case 0x03: {
      std::uint32_t count = AL(r);
      // CH holds the low eight bits of the cylinder and the top two bits of CL hold bits 8 and 9.
      // CX = 34C1h means cylinder 334h (820) and sector 1.
      std::uint32_t cylinder = ((r.ECX >> 8) & 0xFF) | ((r.ECX & 0xC0) << 2);
      std::uint32_t sector = r.ECX & 0x3F;
      std::uint32_t head = (r.EDX >> 8) & 0xFF;
      if (sector == 0 || sector > u->SectorsPerTrack || head >= u->Heads) return Fail(r, 0x04);
      // With 63 sectors per track, a transfer from sector 60 may take 4 sectors; a fifth would
      // need sector 64.
      if (quirks_.RefuseTrackCrossing && sector + count - 1 > u->SectorsPerTrack) return Fail(r, 0x01);
      // Sectors count from 1, cylinders and heads from 0. With 255 heads and 63 sectors, 820/0/1
      // is 820 * 255 * 63 = 13173300.
      std::uint64_t lba = (std::uint64_t(cylinder) * u->Heads + head) * u->SectorsPerTrack + sector - 1;
      return Transfer(r, *u, fn == 0x03, lba, count, Linear(r.ES, static_cast<std::uint16_t>(r.EBX)));
    }
    case 0x08: {
      Fn08Answer a;
      if (u->Floppy) {
        a = {static_cast<std::uint16_t>(u->Cylinders - 1), static_cast<std::uint8_t>(u->Heads - 1),
             static_cast<std::uint8_t>(u->SectorsPerTrack)};
      } else if (q && q->Fn08) {
        a = *q->Fn08;
      } else {
        // BIOSes keep the last cylinder back (for diagnostics) and count at most 1024.
        std::uint64_t c = std::min<std::uint64_t>(u->Cylinders, 1024);
        // The answer is the highest cylinder number, not a count: 1024 cylinders, less the one
        // held back, give 1022. Very small disks stop at 0 instead of wrapping.
        a = {static_cast<std::uint16_t>(c >= 2 ? c - 2 : 0), static_cast<std::uint8_t>(u->Heads - 1),
             static_cast<std::uint8_t>(u->SectorsPerTrack)};
      }
      Succeed(r);
      // Packs the fields as functions 02h and 03h unpack them. Cylinder 1022 (3FEh) with 63
      // sectors gives CX = FEFFh.
      Set16(r.ECX, static_cast<std::uint16_t>(((a.MaxCylinder & 0xFF) << 8) | ((a.MaxCylinder >> 2) & 0xC0) |
                                              (a.SectorsPerTrack & 0x3F)));
      std::uint8_t drives = u->Floppy ? static_cast<std::uint8_t>(floppies_[1] ? 2 : 1)
                                      : static_cast<std::uint8_t>(disks_.size());
      Set16(r.EDX, static_cast<std::uint16_t>((a.MaxHead << 8) | drives));
      if (u->Floppy) Set16(r.EBX, 4);
      return;
    }
    case 0x15: {
      if (u->Floppy) {
        Succeed(r);
        SetAH(r, 0x02);
        return;
      }
      Succeed(r);
      SetAH(r, q && q->DiskType ? *q->DiskType : 0x03);
      // CX:DX holds 32 bits: a larger disk says as much as it can instead of a wrapped count.
      const std::uint64_t sectors = std::min<std::uint64_t>(u->Store->Size() / 512, 0xFFFFFFFFu);
      Set16(r.ECX, static_cast<std::uint16_t>(sectors >> 16));
      Set16(r.EDX, static_cast<std::uint16_t>(sectors));
      return;
    }
    case 0x41: {
      if (u->Floppy || (q && q->Extensions == DiskExtensions::Missing) || (r.EBX & 0xFFFF) != 0x55AA)
        return Fail(r, 0x01);
      Succeed(r);
      SetAH(r, 0x21);
      Set16(r.EBX, 0xAA55);
      // An unusable disk differs only in this answer, where bit 0 is missing; functions 42h, 43h
      // and 48h still work on it.
      Set16(r.ECX, q && q->Extensions == DiskExtensions::Unusable ? 0x0004 : 0x0005);
      return;
    }
    case 0x42:
    case 0x43: {
      if (u->Floppy || (q && q->Extensions == DiskExtensions::Missing)) return Fail(r, 0x01);
      std::uint32_t at = Linear(r.DS, static_cast<std::uint16_t>(r.ESI));
      std::uint8_t p[16];
      // The packet's first byte is its own size, and anything below the 16 bytes used here is
      // refused.
      if (!ReadMemory(at, p, 16) || p[0] < 0x10) return Fail(r, 0x01);
      // Recorded for the log, because the caller may reuse this memory after the call.
      call.Packet.assign(p, p + 16);
      std::uint16_t count = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
      std::uint16_t offset = static_cast<std::uint16_t>(p[4] | (p[5] << 8));
      std::uint16_t segment = static_cast<std::uint16_t>(p[6] | (p[7] << 8));
      std::uint64_t lba = 0;
      std::memcpy(&lba, p + 8, 8);
      return Transfer(r, *u, fn == 0x43, lba, count, Linear(segment, offset));
    }
    case 0x48: {
      if (u->Floppy || (q && q->Extensions == DiskExtensions::Missing)) return Fail(r, 0x01);
      Fn48Answer a;
      if (q && q->Fn48) {
        a = *q->Fn48;
      } else {
        a.Cylinders = static_cast<std::uint32_t>(u->Cylinders);
        a.Heads = u->Heads;
        a.SectorsPerTrack = u->SectorsPerTrack;
        a.TotalSectors = u->Store->Size() / 512;
      }
      std::uint8_t b[0x1E] = {};
      b[0] = 0x1E;
      std::memcpy(b + 2, &a.Flags, 2);
      std::memcpy(b + 4, &a.Cylinders, 4);
      std::memcpy(b + 8, &a.Heads, 4);
      std::memcpy(b + 12, &a.SectorsPerTrack, 4);
      std::memcpy(b + 16, &a.TotalSectors, 8);
      std::memcpy(b + 24, &a.BytesPerSector, 2);
      std::memset(b + 26, 0xFF, 4);  // no device parameter table
      // Writes 30 bytes at DS:SI whatever buffer size the caller put there; only the end of memory
      // is checked.
      if (!WriteMemory(Linear(r.DS, static_cast<std::uint16_t>(r.ESI)), b, sizeof b)) return Fail(r, 0x01);
      return Succeed(r);
    }
    default: return Fail(r, 0x01);
  }
}

bool PcMachine::LetterDriveMap(int driveNumber, DriveMapInfo& info) const {
  // Callers get these defaults unless a field is set below, so a floppy keeps a partition start of
  // 0.
  info = DriveMapInfo{16, 16, 0, 0, 0, 0};
  if (driveNumber == 1 || driveNumber == 2) {
    if (!floppies_[driveNumber - 1]) return false;
    info.Int13Unit = static_cast<std::uint8_t>(driveNumber - 1);
    return true;
  }
  // Drive numbers count from 1 for A, so 3 is C.
  char letter = static_cast<char>('A' + driveNumber - 1);
  for (const auto& l : map_.Letters) {
    if (l.Letter != letter) continue;
    int unit = BiosUnitOfDisk(l.Disk);
    // A letter on a disk without a BIOS unit, such as a removable one, is still found but reports
    // FFh.
    info.Int13Unit = unit < 0 ? 0xFF : static_cast<std::uint8_t>(unit);
    info.PartitionStart = l.StartSector;
    return true;
  }
  return false;
}

void PcMachine::Int21(DpmiRegisters& r) {
  const std::uint16_t ax = static_cast<std::uint16_t>(r.EAX);
  const std::uint8_t category = static_cast<std::uint8_t>(r.ECX >> 8), minor = static_cast<std::uint8_t>(r.ECX);
  if (ax != 0x440D || minor != 0x6F || (category != 0x48 && category != 0x08)) {
    Set16(r.EAX, 0x0001);
    r.Flags |= kCarryFlag;
    return;
  }
  DriveMapInfo info;
  std::uint32_t at = Linear(r.DS, static_cast<std::uint16_t>(r.EDX));
  std::uint8_t allocation = 0;
  // The caller states its buffer size in the first byte. If the read fails, allocation stays 0 and
  // the request is refused below.
  ReadMemory(at, &allocation, 1);
  if ((category == 0x48 && quirks_.RefuseCategory48) || allocation < 16 ||
      !LetterDriveMap(static_cast<std::uint8_t>(r.EBX), info)) {
    // DOS errors come as a code in the whole of AX with carry set, unlike the BIOS form with AH
    // alone.
    Set16(r.EAX, 0x000F);
    r.Flags |= kCarryFlag;
    return;
  }
  WriteMemory(at, &info, sizeof info);
  r.Flags &= static_cast<std::uint16_t>(~kCarryFlag);
}

int PcMachine::CallRealProcedure(DpmiRegisters& regs, const std::uint16_t* stack, std::uint32_t words) {
  MachineCall call;
  call.In = regs;
  // Any other target leaves FFFFh in AX; nothing is executed there.
  std::uint16_t ax = 0xFFFF;
  if (!quirks_.NoPnpHeader && regs.CS == 0xF000 && regs.IP == kPnpEntryOffset) ax = Bbs(stack, words);
  Set16(regs.EAX, ax);
  call.Out = regs;
  log_.push_back(std::move(call));
  return 0;
}

// The BIOS boot services (BBS) functions, C calling convention: the function number first, far
// pointers as offset and segment.
std::uint16_t PcMachine::Bbs(const std::uint16_t* s, std::uint32_t words) {
  if (words < 1) return 0x82;
  const std::uint16_t fn = s[0];
  if (fn == quirks_.FailingBbsFunction) return 0x82;
  // The offset is at index i and the segment at i + 1. The word counts tested below make sure both
  // are present: function 61h has its number and three pointers, so 7 words.
  auto far = [&](std::uint32_t i) { return Linear(s[i + 1], s[i]); };
  auto put16 = [&](std::uint32_t at, std::uint16_t v) { WriteMemory(at, &v, 2); };
  // The order of this list is the boot order: floppies, then hard disks, then the extra types.
  // Functions 61h and 62h both use it, so the reported count matches the table written.
  std::vector<std::uint16_t> types;
  for (int u = 0; u < 2; ++u)
    if (floppies_[u]) types.push_back(1);
  for (std::size_t k = 0; k < disks_.size(); ++k) types.push_back(2);
  types.insert(types.end(), quirks_.ExtraIplTypes.begin(), quirks_.ExtraIplTypes.end());
  constexpr std::uint16_t kEntrySize = 16;
  switch (fn) {
    case 0x60:  // version, installation check
      if (words < 3) return 0x82;
      put16(far(1), 0x0101);
      return 0;
    case 0x61:  // number of IPL devices, their maximum, size of an entry
      if (words < 7) return 0x82;
      put16(far(1), static_cast<std::uint16_t>(types.size()));
      put16(far(3), static_cast<std::uint16_t>(types.size()));
      put16(far(5), kEntrySize);
      return 0;
    case 0x62: {  // priority list and IPL table
      if (words < 5) return 0x82;
      for (std::size_t i = 0; i < types.size(); ++i) {
        // Each priority byte is an index into the table, here simply 0, 1, 2 and so on.
        std::uint8_t priority = static_cast<std::uint8_t>(i);
        WriteMemory(far(1) + static_cast<std::uint32_t>(i), &priority, 1);
        std::uint8_t entry[kEntrySize] = {};
        // Only the type word at the start of the entry is filled; the other 14 bytes stay 0.
        std::memcpy(entry, &types[i], 2);
        WriteMemory(far(3) + static_cast<std::uint32_t>(i) * kEntrySize, entry, kEntrySize);
      }
      return 0;
    }
    default: return 0x81;
  }
}

namespace {
std::unique_ptr<PcMachine> g_machine;
}

PcMachine& CurrentMachine() {
  // Made on first use from the device map current at that moment; a later change of the map needs
  // ResetMachine to show here.
  if (!g_machine) g_machine = std::make_unique<PcMachine>(CurrentDeviceMap());
  return *g_machine;
}

void ResetMachine(const DeviceMap& map) {
  // Rebuilt in place, so references handed out by CurrentMachine stay valid.
  if (g_machine) g_machine->Rebuild(map);
  else g_machine = std::make_unique<PcMachine>(map);
}

}  // namespace win
