/*
 * Translates between the 16 bytes of a partition entry and the fields of a TRawEntry, which hold
 * each position both as CHS and as little-endian LBA values. The CHS side needs the drive's
 * geometry and can fail; the LBA fields are still carried over then, and the failure is returned
 * at the end.
 */
#include "engine/tables/partition_entry_codec.h"

#include <algorithm>

#include "engine/disk/hdisk.h"

std::uint32_t GetLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLE32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t LastSectorOf(std::uint32_t relStart, std::uint32_t count) {
  // Start 63 with count 1000 gives 1062. Start 0 with count 0 wraps in 64 bits and so ends as
  // FFFFFFFFh too.
  const std::uint64_t last = std::uint64_t{relStart} + count - 1;
  return last > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(last);
}

void PackChs(const TCHS& chs, std::uint8_t* bytes) {
  // The field has ten bits: without the limit, cylinder 1500 would be stored as 476.
  const std::uint32_t cylinder = std::min(chs.Cylinder, kMaxChsCylinder);
  bytes[0] = static_cast<std::uint8_t>(chs.Head);
  // Cylinder 700 (2BCh) with sector 63 gives BFh here and BCh in the next byte.
  bytes[1] = static_cast<std::uint8_t>(((cylinder & 0x300) >> 2) | (chs.Sector & 0x3F));
  bytes[2] = static_cast<std::uint8_t>(cylinder & 0xFF);
}

TCHS UnpackChs(const std::uint8_t* bytes) {
  TCHS chs;
  chs.Head = bytes[0];
  chs.Sector = bytes[1] & 0x3Fu;
  chs.Cylinder = (static_cast<std::uint32_t>(bytes[1] & 0xC0) << 2) + bytes[2];
  return chs;
}

TResult EncodePartitionEntry(const TDriveInfo& drive, TRawEntry& raw) {
  raw.Raw.fill(0);
  if (raw.ID == 0) return rc::Ok;
  std::uint8_t* b = raw.Raw.data();
  b[0] = raw.Boot ? 0x80 : 0x00;
  TCHS chs;
  TResult result = SectorToCHS(drive, raw.Start, chs);
  PackChs(chs, b + 1);
  b[4] = raw.ID;
  // When the start has no CHS address, the end's three bytes stay 0 from the fill above.
  if (result == rc::Ok) {
    result = SectorToCHS(drive, raw.End, chs);
    PackChs(chs, b + 5);
  }
  // All 32 bits: the field is unsigned, and a cleared bit 31 would point 1 TiB too low.
  PutLE32(b + 8, raw.RelStart);
  PutLE32(b + 12, raw.Count);
  return result;
}

TResult DecodePartitionEntry(const TDriveInfo& drive, TRawEntry& raw) {
  const std::uint8_t* b = raw.Raw.data();
  raw.Boot = raw.ID = 0;
  raw.Start = raw.End = raw.RelStart = raw.Count = 0;
  if (b[4] == 0) return rc::Ok;
  raw.Boot = b[0] >> 7;
  raw.ID = b[4];
  TResult result = CHSToSector(drive, UnpackChs(b + 1), raw.Start);
  if (result == rc::Ok) {
    TCHS end = UnpackChs(b + 5);
    // CHS sectors count from 1, so 0 is no address; for this ID it is read as the last sector of
    // head 0 in the same cylinder.
    if (raw.ID == kBootManagerDummyId && end.Sector == 0) {
      end.Head = 0;
      end.Sector = drive.SectorsPerTrack;
    }
    result = CHSToSector(drive, end, raw.End);
  }
  raw.RelStart = GetLE32(b + 8);
  raw.Count = GetLE32(b + 12);
  if (raw.ID == kBootManagerDummyId && std::uint64_t{raw.RelStart} == std::uint64_t{raw.Start} + 1) --raw.RelStart;
  // Start 0 with count 0 has no last sector: the readers store it as FFFFFFFFh, so it is beyond
  // the disk like every other value they would store past MaxSector.
  const std::int64_t last = std::int64_t{raw.RelStart} + std::int64_t{raw.Count} - 1;
  if (last < 0 || last > std::int64_t{drive.MaxSector}) result = rc::OutOfRange;
  return result;
}
