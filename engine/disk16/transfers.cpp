/*
 * Moves sectors between a caller's buffer and a disk. BlockIO checks the drive, size and range,
 * then makes up to three attempts, with ExtendedIO or ChsIO as ExtFlag says. ChsIO cuts the
 * request at track ends and gives each part to TrackIO. Both ways pass the data through a DOS
 * block, because the real-mode BIOS needs a segment address it can reach.
 */
#include "engine/disk16/transfers.h"

#include "engine/disk/rules/drive_rules.h"
#include "engine/disk16/real_mode.h"

namespace wdwin {

namespace {

TResult ErrorOf(std::uint8_t ah, bool read) {
  switch (ah) {
    case 0x03: return rc::WriteProtected;
    case 0x04: return rc::OutOfRange;
    case 0x80:
    case 0xAA: return rc::DriveNotReady;
    case 0xCC: return rc::WriteError;
    // Other codes follow the direction: status 10h is ReadError for a read and WriteError for a
    // write.
    default: return read ? rc::ReadError : rc::WriteError;
  }
}

// The DOS block of a transfer: the BIOS moves sectors of at least 512 bytes whatever size the
// record (from a function 48h answer) gives, and must not write past the block.
std::uint64_t BlockBytes(const TDriveInfo& info, std::uint32_t count) {
  return std::uint64_t(count) * (info.BytesPerSector > 512 ? info.BytesPerSector : 512);
}

// One part within a track.
TResult TrackIO(bool read, const TDriveInfo& info, const TCHS& chs, std::uint8_t* buffer, std::uint32_t count) {
  // The registers hold ten bits of cylinder and six of sector, and sectors count from 1.
  if (chs.Cylinder > 1023 || chs.Head > 255 || chs.Sector == 0 || chs.Sector > 63) return rc::OutOfRange;
  const std::uint32_t bytes = count * info.BytesPerSector;
  DosBlock block(static_cast<std::uint32_t>(BlockBytes(info, count)));
  if (!block.Valid()) return rc::GeneralFailure;
  // The data is copied in for reads as well, because the block is copied back even after an error:
  // whatever the BIOS did not fill returns unchanged.
  block.Write(buffer, bytes);
  DpmiRegisters r{};
  r.EAX = count;
  // Cylinder 700 (2BCh) with sector 5 gives CX = BC85h: BCh in CH, and the upper two bits in bits
  // 6 and 7 of CL.
  r.ECX = ((chs.Cylinder & 0xFF) << 8) | ((chs.Cylinder >> 2) & 0xC0) | chs.Sector;
  r.EDX = chs.Head << 8;
  r.ES = block.Segment();
  r.EBX = 0;
  r = Int13(read ? 0x02 : 0x03, info.Drive, r);
  block.Read(buffer, bytes);
  return Carry(r) ? ErrorOf(AH(r), read) : rc::Ok;
}

TResult ChsIO(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint8_t* buffer, std::uint32_t count) {
  TCHS chs;
  if (TResult r = SectorToCHS(info, sector, chs); r != rc::Ok) return r;
  while (count > 0) {
    // From sector 60 of 63, four sectors are left on the track, so a request for ten is split into
    // four and six.
    const std::uint32_t left = info.SectorsPerTrack >= chs.Sector ? info.SectorsPerTrack - chs.Sector + 1 : 1;
    const std::uint32_t part = count < left ? count : left;
    if (TResult r = TrackIO(read, info, chs, buffer, part); r != rc::Ok) return r;
    count -= part;
    // Leaving here avoids converting a position behind the last sector of the disk.
    if (count == 0) break;
    buffer += std::size_t(part) * info.BytesPerSector;
    std::uint32_t here = 0;
    // Going through the linear number lets SectorToCHS carry into the next head or cylinder.
    CHSToSector(info, chs, here);
    if (TResult r = SectorToCHS(info, here + part, chs); r != rc::Ok) return r;
  }
  return rc::Ok;
}

TResult ExtendedIO(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint8_t* buffer,
                   std::uint32_t count) {
  const std::uint32_t bytes = count * info.BytesPerSector;
  DosBlock packet(16), block(static_cast<std::uint32_t>(BlockBytes(info, count)));
  if (!packet.Valid() || !block.Valid()) return rc::GeneralFailure;
  // The packet holds its size, the sector count, the buffer as offset 0 and segment, and a 64-bit
  // start sector whose upper half stays 0.
  std::uint8_t p[16] = {0x10, 0, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8), 0, 0,
                        static_cast<std::uint8_t>(block.Segment()), static_cast<std::uint8_t>(block.Segment() >> 8)};
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<std::uint8_t>(sector >> (8 * i));
  packet.Write(p, 16);
  if (!read) block.Write(buffer, bytes);
  DpmiRegisters r{};
  r.DS = packet.Segment();
  r.ESI = 0;
  r = Int13(read ? 0x42 : 0x43, info.Drive, r);
  // Unlike TrackIO, a failed read leaves the caller's buffer untouched.
  if (Carry(r)) return ErrorOf(AH(r), read);
  if (read) block.Read(buffer, bytes);
  return rc::Ok;
}

}  // namespace

TResult BlockIO(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint8_t* buffer, std::uint32_t count) {
  if (!drv::IsFloppy(info.Drive) && !drv::IsHardDisk(info.Drive)) return rc::InvalidDrive;
  // Every DOS block and offset is 16-bit: more than 65,535 bytes would wrap.
  if (count > 255 || BlockBytes(info, count) > 0xFFFF) return rc::InvalidParameter;
  if (count == 0) return rc::Ok;
  // The sum is 64-bit, since sector FFFFFFFFh with a count of 2 would wrap in 32 bits and pass.
  if (std::uint64_t(sector) + count - 1 > info.MaxSector) return rc::OutOfRange;
  // Applied once before all attempts and once after them, also when they failed, but not per
  // retry.
  ApplySector3Rule(info, sector, count, buffer);
  TResult result = rc::Ok;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Function 00h resets the disk system before each retry.
    if (attempt > 0) Int13(0x00, info.Drive);
    result = info.ExtFlag ? ExtendedIO(read, info, sector, buffer, count) : ChsIO(read, info, sector, buffer, count);
    if (result == rc::Ok) break;
  }
  ApplySector3Rule(info, sector, count, buffer);
  return result;
}

}  // namespace wdwin
