/*
 * Converts between CHS addresses and linear sector numbers by a drive record's geometry, and
 * applies a reversible XOR mask to sector 3 inside a transfer buffer.
 */
#include "engine/disk/rules/drive_rules.h"

TResult CHSToSector(const TDriveInfo& info, const TCHS& chs, std::uint32_t& sector) {
  // The number is stored even when the check below refuses it. With 16 heads and 63 sectors, CHS
  // 1/0/1 gives (1 * 16 + 0) * 63 + 1 - 1 = 1008.
  sector = chs.Sector == 0 ? 0
                           : static_cast<std::uint32_t>((chs.Cylinder * info.Heads + chs.Head) * info.SectorsPerTrack +
                                                        chs.Sector - 1);
  if (std::uint64_t(chs.Cylinder) > std::uint64_t(info.Cylinders) + 1 || chs.Head >= info.Heads || chs.Sector == 0 ||
      chs.Sector > info.SectorsPerTrack)
    return rc::OutOfRange;
  return rc::Ok;
}

TResult SectorToCHS(const TDriveInfo& info, std::uint32_t sector, TCHS& chs) {
  if (info.Heads == 0 || info.SectorsPerTrack == 0) return rc::NoGeometry;
  std::uint32_t perCylinder = std::uint32_t(info.Heads) * info.SectorsPerTrack;
  chs.Cylinder = sector / perCylinder;
  chs.Head = (sector % perCylinder) / info.SectorsPerTrack;
  chs.Sector = (sector % perCylinder) % info.SectorsPerTrack + 1;
  // Widened to 64 bits so that adding 1 cannot wrap.
  if (std::uint64_t(chs.Cylinder) > std::uint64_t(info.Cylinders) + 1) return rc::OutOfRange;
  return rc::Ok;
}

void ScrambleSector3(std::uint8_t* image) {
  // Stops at byte 508, so the mark in bytes 510 and 511 survives and the same test recognises the
  // image on the way back.
  for (int i = 0; i <= 508; ++i) image[i] = static_cast<std::uint8_t>(image[i] ^ (i & 0xFF) ^ kBootManagerMask);
}

void ApplySector3Rule(const TDriveInfo& info, std::uint32_t first, std::uint32_t count, void* buffer) {
  if (!drv::IsHardDisk(info.Drive) || count == 0 || first > 3 || std::uint64_t(first) + count - 1 < 3) return;
  // The buffer holds Count x BytesPerSector bytes: with sectors below 512 bytes (a record from a
  // BIOS answer) the image's mark would lie beyond it.
  const std::size_t at = std::size_t(3 - first) * info.BytesPerSector;
  if (at + 512 > std::size_t(count) * info.BytesPerSector) return;
  auto* image = static_cast<std::uint8_t*>(buffer) + at;
  if (image[510] == 0x43 && image[511] == 0x65) ScrambleSector3(image);
}
