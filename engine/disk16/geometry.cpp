/*
 * Settles a hard disk's cylinders, heads, sectors per track and last sector from three BIOS
 * sources that may disagree. WorkOutGeometry takes the fixed-disk parameter table when CheckHDPT
 * finds it consistent with function 48h, else function 48h merged with function 08h, else function
 * 08h alone. The checks and the methods both ask the BIOS themselves, so one load repeats several
 * calls and no result is kept between them. MaxSector is the number of the last sector, not a
 * count, which is why totals are lowered by one before they are compared with it.
 */
#include "engine/disk16/geometry.h"

#include <cstring>

#include "engine/disk16/real_mode.h"

namespace wdwin {

// Multiplying instead of dividing keeps the bounds exact and inclusive. The percentage is taken of
// b: for b = 1000, a passes from 990 to 1010, and for b = 0 only a = 0 passes.
bool WithinOnePercent(std::uint64_t a, std::uint64_t b) {
  // 128-bit free: a and b stay below 2^64 / 101 for every disk a BIOS can describe.
  unsigned __int128 a100 = (unsigned __int128)a * 100, lo = (unsigned __int128)b * 99, hi = (unsigned __int128)b * 101;
  return a100 >= lo && a100 <= hi;
}

namespace {
std::uint32_t MaxSectorOfTotal(std::uint64_t total) {
  // Without this test an unknown total of 0 would wrap to the largest sector number.
  if (total == 0) return 0;
  return total - 1 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total - 1);
}

// A count beyond the 16-bit field stops at its largest value: cut to 16 bits it would wrap.
std::uint16_t CappedCylinders(std::uint64_t cylinders) {
  return cylinders > 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(cylinders);
}

// The record's geometry over `total` sectors: all of them, or its first 65,535 cylinders on a disk
// that has more, so that MaxSector always agrees with the cylinder count.
void FitToTotal(TDriveInfo& info, std::uint64_t total) {
  // With 16 heads and 63 sectors a cylinder holds 1008 sectors. A total of 1,000,000 gives 992
  // cylinders and MaxSector 999,999, which includes the sectors of the last partial cylinder. A
  // total of 100,000,000 would need 99,206 cylinders, so the count stops at 65,535 and MaxSector
  // follows from that count.
  const std::uint64_t perCylinder = std::uint64_t(info.Heads) * info.SectorsPerTrack;
  // The record stays as it was here, and the division below cannot meet a zero.
  if (perCylinder == 0 || total == 0) return;
  const std::uint64_t cylinders = total / perCylinder;
  info.Cylinders = CappedCylinders(cylinders);
  info.MaxSector = cylinders > 0xFFFF ? GeometryMaxSector(info.Cylinders, info.Heads, info.SectorsPerTrack)
                                      : MaxSectorOfTotal(total);
}

// Function 15h: the sectors of a fixed disk (CX:DX); 0 when the BIOS does not say.
std::uint32_t DiskTypeSectors(DriveNum drive) {
  DpmiRegisters r = Int13(0x15, drive);
  // AH = 3 is the answer for a fixed disk; other types do not return a sector count in CX:DX.
  if (Carry(r) || AH(r) != 3) return 0;
  return ((r.ECX & 0xFFFF) << 16) | (r.EDX & 0xFFFF);
}
}  // namespace

bool CheckBiosExt(DriveNum drive) {
  DpmiRegisters r{};
  r.EBX = 0x55AA;
  r = Int13(0x41, drive, r);
  // A BIOS with the extensions swaps the signature in BX from 55AAh to AA55h. Bit 0 of CX then
  // says that the packet functions, which ExtendedIO relies on, are supported.
  return !Carry(r) && (r.EBX & 0xFFFF) == 0xAA55 && (r.ECX & 1);
}

TResult GetParam08(DriveNum drive, TDriveInfo& info, int extraCylinders) {
  DpmiRegisters r = Int13(0x08, drive);
  if (Carry(r)) return rc::InvalidDrive;
  // The maximum cylinder has ten bits: CH holds the low eight, and bits 6 and 7 of CL are bits 8
  // and 9. CX = FEFFh gives cylinder 1022 and 63 sectors per track.
  std::uint32_t maxCylinder = ((r.ECX >> 8) & 0xFF) | ((r.ECX & 0xC0) << 2);
  info.Drive = drive;
  info.Heads = static_cast<std::uint16_t>(((r.EDX >> 8) & 0xFF) + 1);
  info.SectorsPerTrack = static_cast<std::uint16_t>(r.ECX & 0x3F);
  // The cylinder a hard disk's BIOS keeps back is counted only where the disk holds it: a BIOS
  // that keeps none back (a disk of one cylinder cannot) answers the same maximum cylinder.
  if (extraCylinders > 1 && drv::IsHardDisk(drive)) {
    const std::uint32_t sectors = DiskTypeSectors(drive);
    const std::uint64_t perCylinder = std::uint64_t(info.Heads) * info.SectorsPerTrack;
    // With maximum cylinder 1022, 255 heads and 63 sectors, two extra cylinders make 1024 x 16,065
    // = 16,450,560 sectors. If function 15h reports only 16,434,495, one extra is counted instead.
    // An unknown size of 0 leaves the extra cylinder in.
    if (sectors != 0 && (maxCylinder + extraCylinders) * perCylinder > sectors) extraCylinders = 1;
  }
  info.Cylinders = static_cast<std::uint16_t>(maxCylinder + extraCylinders);
  info.BytesPerSector = 512;
  info.MaxSector = GeometryMaxSector(info.Cylinders, info.Heads, info.SectorsPerTrack);
  info.SetName("");
  return rc::Ok;
}

Fn48Result GetDPB(DriveNum drive) {
  Fn48Result f;
  DosBlock block(0x42);
  if (!block.Valid()) return f;
  // The first word tells the BIOS how large the buffer is, so it must be written before the call.
  std::uint8_t raw[0x42] = {0x42, 0};
  block.Write(raw, sizeof raw);
  DpmiRegisters r{};
  r.DS = block.Segment();
  r.ESI = 0;
  r = Int13(0x48, drive, r);
  block.Read(raw, sizeof raw);
  // The raw bytes are kept even when the BIOS refuses the call; Raw stays empty only when no DOS
  // block could be had.
  f.Raw.assign(raw, raw + sizeof raw);
  if (Carry(r)) return f;
  f.Code = rc::Ok;
  std::memcpy(&f.Flags, raw + 2, 2);
  std::memcpy(&f.Cylinders, raw + 4, 4);
  std::memcpy(&f.Heads, raw + 8, 4);
  std::memcpy(&f.SectorsPerTrack, raw + 12, 4);
  std::memcpy(&f.Total, raw + 16, 8);
  std::memcpy(&f.BytesPerSector, raw + 24, 2);
  return f;
}

TResult CheckDriveInfo48(DriveNum drive) {
  Fn48Result f = GetDPB(drive);
  if (f.Code != rc::Ok) return f.Code;
  // Where the low 32 bits of the total exceed FC0000h, an answer from function 48h is not enough:
  // function 41h must confirm the extensions too.
  if ((f.Total & 0xFFFFFFFFu) > kLargeDisk && !CheckBiosExt(drive)) return rc::InvalidParameter;
  return rc::Ok;
}

TResult GetDriveInfo48(DriveNum drive, TDriveInfo& info) {
  Fn48Result f = GetDPB(drive);
  if (f.Code != rc::Ok) return f.Code;
  info.Drive = drive;
  info.Cylinders = CappedCylinders(f.Cylinders);
  info.Heads = static_cast<std::uint16_t>(f.Heads);
  info.SectorsPerTrack = static_cast<std::uint16_t>(f.SectorsPerTrack);
  info.BytesPerSector = f.BytesPerSector ? f.BytesPerSector : 512;
  info.MaxSector = GeometryMaxSector(info.Cylinders, f.Heads, f.SectorsPerTrack);
  const std::uint64_t total = f.Total;
  const std::uint64_t last = total ? total - 1 : 0;
  // Bit 1 of the flags says that the cylinders, heads and sectors of the answer are valid.
  const bool chsValid = f.Flags & 2;

  // Starting from a copy keeps the fields that GetParam08 does not set.
  TDriveInfo r08 = info;
  if (GetParam08(drive, r08, 2) == rc::Ok) {
    if (chsValid && WithinOnePercent(last, r08.MaxSector)) info = r08;
    // Function 08h supplies the heads and sectors either when function 48h gives no valid ones or
    // when the record agrees with the total. Once the line above has taken r08 over, this test
    // passes as well and the cylinders are fitted to the total.
    if (!chsValid || WithinOnePercent(last, info.MaxSector)) {
      info.Cylinders = r08.Cylinders;
      info.Heads = r08.Heads;
      info.SectorsPerTrack = r08.SectorsPerTrack;
      info.MaxSector = r08.MaxSector;
      info.BytesPerSector = r08.BytesPerSector;
      std::memcpy(info.Name, r08.Name, sizeof info.Name);
      // For 20,000,000 sectors and a function 08h answer of 1024 x 255 x 63, the cylinders rise to
      // 20,000,000 / 16,065 = 1244 and MaxSector becomes 19,999,999.
      if (info.MaxSector < total) FitToTotal(info, total);
    } else if (info.MaxSector == r08.MaxSector) {
      // Neither geometry comes near the total here, but both end at the same sector, so the
      // function 08h record is preferred.
      info = r08;
    }
  }
  // A record within one percent of the total may still reach past the disk's last sector.
  if (total != 0 && info.MaxSector > last) FitToTotal(info, total);
  return rc::Ok;
}

namespace {

bool TableValid(const std::array<std::uint8_t, 16>& t) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : t) sum = static_cast<std::uint8_t>(sum + b);
  // A table of zeros also sums to 0, so the sectors-per-track byte is what rejects unread or empty
  // memory.
  return t[14] != 0 && sum == 0;
}

// The linear address at which an interrupt vector points, 0 for a null vector.
std::uint32_t VectorTarget(std::uint8_t vector) {
  // Real-mode vectors are four bytes each from address 0, offset before segment: vector 41h lies
  // at 104h.
  auto v = ReadReal(vector * 4u, 4);
  std::uint16_t offset = static_cast<std::uint16_t>(v[0] | (v[1] << 8));
  std::uint16_t segment = static_cast<std::uint16_t>(v[2] | (v[3] << 8));
  if (offset == 0 && segment == 0) return 0;
  return std::uint32_t(segment) * 16 + offset;
}

std::array<std::uint8_t, 16> TableAt(std::uint32_t linear) {
  std::array<std::uint8_t, 16> t{};
  auto bytes = ReadReal(linear, 16);
  std::memcpy(t.data(), bytes.data(), 16);
  return t;
}

}  // namespace

TResult GetHDPT(DriveNum drive, DriveNum highestDisk, std::array<std::uint8_t, 16>& table) {
  table.fill(0);
  if (drive < 0x80 || drive > 0x83) return rc::InvalidDrive;
  const std::uint32_t first = VectorTarget(0x41), second = VectorTarget(0x46);
  std::uint32_t at = 0;
  if (drive == 0x80) at = first;
  if (drive == 0x81) at = second;
  // Vectors 41h and 46h point at the tables of the first two disks only. Tables for 82h and 83h
  // are looked for behind the second one, and only if the first two lie 16 or 32 bytes apart.
  const bool adjacent = first && second && second > first && (second - first == 16 || second - first == 32);
  if (drive >= 0x82 && adjacent) {
    at = second + (drive == 0x82 ? 16 : 32);
    // With tables at 1000h and 1010h, disk 82h is looked for at 1020h. If that table is invalid
    // and 82h is the last disk, a valid one at 1030h is taken.
    if (drive == 0x82 && highestDisk == 0x82 && second - first == 16) {
      auto own = TableAt(at), next = TableAt(second + 32);
      if (!TableValid(own) && TableValid(next)) at = second + 32;
    }
  }
  if (at == 0) return rc::InvalidParameter;
  // The bytes are handed out even when the table proves invalid, so the result code must be tested
  // before they are used.
  table = TableAt(at);
  return TableValid(table) ? rc::Ok : rc::InvalidParameter;
}

TResult TableMethod(DriveNum drive, const std::array<std::uint8_t, 16>& t, TDriveInfo& info) {
  const std::uint32_t c = t[0] | (t[1] << 8), h = t[2], s = t[14];
  const std::uint32_t physC = t[9] | (t[10] << 8), physH = t[11], physS = t[4];
  info.Drive = drive;
  info.BytesPerSector = 512;
  info.SetName("");
  info.Cylinders = static_cast<std::uint16_t>(c);
  info.Heads = static_cast<std::uint16_t>(h);
  info.SectorsPerTrack = static_cast<std::uint16_t>(s);
  info.MaxSector = GeometryMaxSector(c, h, s);
  // The divisions by s and h below depend on this test.
  if (h == 0 || s == 0) return rc::InvalidParameter;
  const std::uint64_t physical = std::uint64_t(physC) * physH * physS;
  // The physical values count only when both geometries have the same sectors per track and the
  // physical one reaches further.
  if (physS == s && physical != 0 && physical - 1 > info.MaxSector) {
    info.Cylinders = CappedCylinders((physical - 1) / s / h);
    info.MaxSector = GeometryMaxSector(info.Cylinders, h, s);
  }
  Fn48Result f = GetDPB(drive);
  // Function 48h may raise the cylinders once more but does not lower them; its total is divided
  // by the table's own heads and sectors.
  if (f.Code == rc::Ok && f.SectorsPerTrack == s && info.Cylinders < f.Total / s / h) {
    info.Cylinders = CappedCylinders(f.Total / s / h);
    info.MaxSector = GeometryMaxSector(info.Cylinders, h, s);
  }
  return rc::Ok;
}

TResult CheckHDPT(DriveNum drive, DriveNum highestDisk) {
  std::array<std::uint8_t, 16> table;
  if (TResult r = GetHDPT(drive, highestDisk, table); r != rc::Ok) return r;
  TDriveInfo byTable, byExt;
  if (TResult r = TableMethod(drive, table, byTable); r != rc::Ok) return r;
  if (TResult r = GetDriveInfo48(drive, byExt); r != rc::Ok) return r;
  if (TResult r = CheckDriveInfo48(drive); r != rc::Ok) return r;
  const std::uint32_t x = byExt.MaxSector, m = byTable.MaxSector;
  // The one percent comparison is skipped in one case: the table reaches FC0000h while function
  // 48h stays below it.
  const bool test = x >= kLargeDisk || m < kLargeDisk;
  if (test && !WithinOnePercent(m, x)) return rc::InvalidParameter;
  return rc::Ok;
}

TResult WorkOutGeometry(DriveNum drive, DriveNum highestDisk, TDriveInfo& info) {
  info = TDriveInfo{};
  info.Drive = drive;
  info.BytesPerSector = 512;
  const std::uint8_t ext = CheckBiosExt(drive) ? 1 : 0;
  TResult r;
  std::array<std::uint8_t, 16> table;
  // CheckHDPT keeps its table to itself, so the table is fetched again for use.
  if (CheckHDPT(drive, highestDisk) == rc::Ok && GetHDPT(drive, highestDisk, table) == rc::Ok) {
    r = TableMethod(drive, table, info);
    // The check lets the table pass within one percent of function 48h's record, also above the
    // disk's last sector. A table beyond FC0000h sectors over a smaller total stays trusted.
    const Fn48Result f = GetDPB(drive);
    if (r == rc::Ok && f.Code == rc::Ok && f.Total != 0 && info.MaxSector > f.Total - 1 &&
        (info.MaxSector < kLargeDisk || f.Total - 1 >= kLargeDisk))
      FitToTotal(info, f.Total);
  } else if (CheckDriveInfo48(drive) == rc::Ok) {
    r = GetDriveInfo48(drive, info);
  } else {
    r = GetParam08(drive, info, 2);
  }
  // Written after the methods, which may replace the whole record. BlockIO chooses between packet
  // and cylinder-head-sector transfers by ExtFlag.
  info.ExtFlag = ext;
  info.Handle = -1;
  return r;
}

}  // namespace wdwin
