// Small disk images of layouts other tools write, and of the odd places where readers of a disk
// part ways: tables from sfdisk scripts, EBRs patched byte by byte, FAT volumes from mkfs.fat with
// a fixed serial. Every builder writes into an image file of its layout's size (zeros), and throws
// when a tool fails.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/partition_image_builder.h"

namespace dvtest {

struct DiskLayout {
  const char* Name;
  std::uint16_t Heads;
  std::uint16_t SectorsPerTrack;
  std::uint32_t Cylinders;
  void (*Build)(const std::filesystem::path& image);
  std::uint64_t Sectors() const { return std::uint64_t{Cylinders} * Heads * SectorsPerTrack; }
};

// 255/63, 30 cylinders: FAT16 on cylinders 0-7, an extended partition on 8-19 with one logical
// drive, FAT16 with the file HALLO.TXT on 20-29.
inline constexpr std::uint32_t kChainBetweenVolumesThird = 321300;
void WriteChainBetweenTwoFat16Volumes(const std::filesystem::path& image);
// 16/63, 40 cylinders: FAT16 on 0-9, an extended partition on 10-19 with one drive, then a FAT16
// third partition ending mid-cylinder 29; the first EBR links to an EBR right behind it, whose
// drive fills the rest of that cylinder.
inline constexpr std::uint32_t kMidCylinderThirdFirst = 20160, kMidCylinderThirdLast = 29799;
void WriteChainInTheRestOfAPrimarysCylinder(const std::filesystem::path& image);
// 16/63, 20 cylinders: a 4,976-sector FAT12 volume (with a file) in a 7,000-sector 01h entry, and
// an empty 7,000-sector 01h entry at cylinder 8.
void WriteSmallFat12VolumeInALargerEntry(const std::filesystem::path& image);
// 16/63, 20 cylinders: 06h from sector 32 (cylinder 0, head 0) to the end of cylinder 4, 06h on 5-9.
void WriteEntryAtCylinderZeroHeadZero(const std::filesystem::path& image);
// 16/63, 40 cylinders: 06h on 0-9 and 06h from cylinder 5 to 14 overlapping it; 06h on 20-29.
void WriteTwoOverlappingEntriesAndACleanOne(const std::filesystem::path& image);

// The chains below lie in an extended partition on cylinders 10-29 of a 16/63 disk of 40
// cylinders, behind 06h on cylinders 0-9: first EBR at 10080, drive 10143-15119, a second EBR at
// 15120 with the drive 15183-20159 (unless said otherwise).
inline constexpr std::uint32_t kChainStart = 10080, kChainLast = 30239;
// The second EBR's link leads to an all-zero sector at 20160.
void WriteChainEndingAtAZeroSector(const std::filesystem::path& image);
// The first EBR carries one stray byte in slot 3 (a head, no type or count).
void WriteEbrWithAStrayByteInSlot3(const std::filesystem::path& image);
// The first EBR carries one stray byte in slot 4 (a type 06h, no count).
void WriteEbrWithAStrayByteInSlot4(const std::filesystem::path& image);
// The first EBR carries an entry without a type in slot 3, 10100-10142 (in its track, before its
// drive): the kernel (and partx) list it as a drive, sfdisk does not.
void WriteEbrWithAnUntypedDriveInSlot3(const std::filesystem::path& image);
// The first EBR lists the second drive (06h) in slot 2 instead of a link; no second EBR.
void WriteEbrWithADataEntryInSlot2(const std::filesystem::path& image);
// The first EBR has its link in slot 3, slot 2 empty (OS/2 order).
void WriteEbrWithTheLinkInSlot3(const std::filesystem::path& image);
// The first EBR has its link in slot 1 and its drive in slot 2 (DR-DOS order).
void WriteEbrWithTheLinkBeforeTheDrive(const std::filesystem::path& image);

// Every layout above.
const std::vector<DiskLayout>& DiskLayouts();
// A zero image of the layout's size in Folder, named after it, with the layout built into it.
std::filesystem::path MakeLayoutImage(const DiskLayout& layout, const std::filesystem::path& folder);

struct TableLayout {
  std::string Name;
  PartitionImageBuilder Tables;
};
// MBRs and EBR chains on a disk of that geometry, well-formed and broken (loops, links out of
// range or off a cylinder, a missing signature, entries beyond the disk): the seeds of the disk
// fuzz targets.
std::vector<TableLayout> SeedTableLayouts(std::uint16_t heads, std::uint16_t sectors, std::uint32_t cylinders);

}  // namespace dvtest
