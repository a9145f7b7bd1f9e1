// Builds a boot manager's first track (LBA 0 to 18) byte by byte, independently of the engine's
// own encoders: "Ce" marks with version bytes, the geometry record, the partition list, the
// menu slots, passwords and key buffers. Sector 3 is scrambled when written to an image.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_disks.h"

namespace dvtest {

class FirstTrackBuilder {
 public:
  static constexpr int kSectors = 19;
  // The geometry the CHS fields of list entries are written for.
  FirstTrackBuilder(std::uint16_t heads, std::uint16_t sectorsPerTrack);
  // A track of an installed boot manager: sectors 1 to 18 marked with `version`, the geometry
  // record of the disk, some filler in the preserved bytes.
  static FirstTrackBuilder Installed(const TDriveInfo& drive, std::uint8_t version = 6);

  std::uint8_t* Sector(int n) { return bytes_.data() + 512 * n; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }  // plain form

  FirstTrackBuilder& Mark(int sector, std::uint8_t version);
  FirstTrackBuilder& Unmark(int sector);
  FirstTrackBuilder& Geometry(std::uint16_t cylinders, std::uint32_t maxSector, std::uint16_t heads);
  // Sector 1: a list entry with its CHS fields, LBA fields and name.
  FirstTrackBuilder& ListEntry(int i, std::uint8_t bootByte, std::uint32_t first, std::uint32_t count,
                               std::uint8_t id, const std::string& name = {});
  FirstTrackBuilder& OwnPartition(std::uint32_t start, std::uint32_t count = 1, std::uint8_t id = 0xB0);
  // Sector 2
  FirstTrackBuilder& ProfileName(int i, const std::string& name);  // blank-filled
  FirstTrackBuilder& ProfileMap(int i, std::array<std::uint8_t, 4> map);
  FirstTrackBuilder& ProfileBoot(int i, std::uint8_t activeByte, std::uint8_t bootByte);  // bytes 28, 31
  FirstTrackBuilder& ProfileFlags(int i, std::uint8_t flags);                              // byte 29
  FirstTrackBuilder& MenuIndexes(std::uint8_t def, std::uint8_t night, std::uint8_t extra, bool extraValid);
  FirstTrackBuilder& GermanKeyboard(bool on);
  // Sector 3
  FirstTrackBuilder& ProfilePassword(int i, const std::string& stored);  // as stored (US layout)
  FirstTrackBuilder& ManagerPassword(const std::string& password);
  // Sector 4
  FirstTrackBuilder& ProfileKeys(int i, const std::vector<std::uint16_t>& keys);

  // Writes the 19 sectors to disk `disk` of the images, sector 3 scrambled when it is marked.
  void WriteTo(const TempDisks& disks, int disk) const;
  // The same transform the boot manager uses on sector 3 (its own inverse).
  static void Scramble(std::uint8_t* sector3);

 private:
  void PackChs(std::uint8_t* p, std::uint32_t lba) const;
  std::uint16_t heads_;
  std::uint16_t spt_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace dvtest
