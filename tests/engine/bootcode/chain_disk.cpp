/*
 * Builds a disk for the EBR code in memory, one cylinder per partition, and returns the sector
 * numbers it chose so that tests can damage single sectors before booting. The boot sectors all
 * hold the same signal program with their own number patched in, which shows where a boot ended
 * up.
 */
#include "chain_disk.h"

#include <stdexcept>

#include "engine/bootcode/code_resources.h"

namespace bootcode_test {

void PutSignalSector(DiskImage& disk, std::uint32_t lba, std::uint8_t id, std::uint8_t unit) {
  static const std::vector<std::uint8_t> signal = ReadFile(BOOTCODE_SIGNAL_BIN);
  disk.Put(lba, 0, signal);
  const std::uint8_t marks[] = {id, unit};
  // Written after the program so that the copy cannot overwrite them: the number at 1F0h, the
  // expected unit at 1F1h.
  disk.Put(lba, 0x1F0, marks);
}

ChainDisk MakeChainDisk(const ChainLayout& layout) {
  const auto code = FindCodeResource("BEBootstrapAsmCode");
  if (!code) throw std::runtime_error("EBR code missing");
  const std::uint32_t track = layout.Geo.SectorsPerTrack;
  const std::uint32_t cylinder = layout.Geo.Heads * track;

  ChainDisk d{DiskImage(layout.Geo), 0, {}, {}, 0};
  d.Disk.Put(0, 0, *code);

  // Cylinder 0: MBR, then the primary partition from head 1.
  d.PrimaryStart = track;
  d.Disk.PutEntry(0, 0, layout.PrimaryActive ? 0x80 : 0x00, 0x06, d.PrimaryStart, cylinder - track,
                  d.PrimaryStart, cylinder - 1);
  PutSignalSector(d.Disk, d.PrimaryStart, kPrimaryId, layout.Unit);

  // One cylinder per logical drive: the EBR at head 0, the drive from head 1.
  const std::uint32_t base = cylinder;
  const std::uint32_t extSize = cylinder * static_cast<std::uint32_t>(layout.Logicals);
  d.Disk.PutEntry(0, 1, layout.ExtendedActive ? 0x80 : 0x00, layout.ExtendedType, base, extSize, base,
                  base + extSize - 1);
  for (int i = 0; i < layout.Logicals; ++i) {
    const std::uint32_t ebr = base + cylinder * static_cast<std::uint32_t>(i);
    d.Ebrs.push_back(ebr);
    d.Logicals.push_back(ebr + track);
    d.Disk.PutEntry(ebr, 0, i == layout.ActiveLogical ? 0x80 : 0x00, 0x06, track, cylinder - track,
                    ebr + track, ebr + cylinder - 1);
    if (i + 1 < layout.Logicals) {
      const std::uint32_t next = ebr + cylinder;
      // A link counts from the start of the extended partition, not from its own EBR: with 255
      // heads and 63 sectors, EBR 1 at 32130 points to 48195 as 32130. Entry 0 above counts from
      // its own EBR, so it is 63 in each.
      d.Disk.PutEntry(ebr, 1, 0x00, 0x05, next - base, cylinder, next, next + cylinder - 1);
    }
    PutSignalSector(d.Disk, ebr + track, LogicalId(i), layout.Unit);
  }
  d.TotalSectors = base + extSize;
  return d;
}

}  // namespace bootcode_test
