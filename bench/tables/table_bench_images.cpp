// Writes the partition records of one benchmark image and prints its logical drives for the
// formatter: table_bench_images IMAGE CYLINDERS WITH_BOOT_MANAGER(0/1)
// A FAT16 primary partition of 20 cylinders, then an extended partition of 15 logical drives of
// 16 cylinders each, cylinder-aligned (16 heads, 63 sectors per track). Prints one line per
// partition: "START COUNT" (the primary first).
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"

namespace {
constexpr std::uint16_t kHeads = 16;
constexpr std::uint16_t kSectors = 63;
constexpr std::uint32_t kCylinder = kHeads * kSectors;
constexpr std::uint32_t kPrimaryCylinders = 20;
constexpr std::uint32_t kDriveCylinders = 16;
constexpr int kDrives = 15;

void WriteTrack(const char* image, std::uint32_t cylinders, std::uint32_t extFirst, std::uint32_t extLast) {
  TDriveInfo drive;
  drive.Cylinders = static_cast<std::uint16_t>(cylinders);
  drive.Heads = kHeads;
  drive.SectorsPerTrack = kSectors;
  drive.BytesPerSector = 512;
  drive.MaxSector = cylinders * kCylinder - 1;
  auto track = dvtest::FirstTrackBuilder::Installed(drive);
  track.ListEntry(0, 0, kSectors, kPrimaryCylinders * kCylinder - kSectors, 0x06, "SYSTEM");
  track.ListEntry(1, 0, extFirst, extLast - extFirst + 1, 0x05, "LOGISCH");
  std::vector<std::uint8_t> bytes = track.Bytes();
  dvtest::FirstTrackBuilder::Scramble(bytes.data() + 3 * 512);  // as the disk keeps it
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: table_bench_images IMAGE CYLINDERS WITH_BOOT_MANAGER\n");
    return 2;
  }
  const auto cylinders = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (cylinders < kPrimaryCylinders + kDrives * kDriveCylinders) {
    std::fprintf(stderr, "the image needs %u cylinders\n", kPrimaryCylinders + kDrives * kDriveCylinders);
    return 2;
  }
  const std::uint32_t extFirst = kPrimaryCylinders * kCylinder;
  const std::uint32_t extLast = (kPrimaryCylinders + kDrives * kDriveCylinders) * kCylinder - 1;
  if (argv[3][0] == '1') WriteTrack(argv[1], cylinders, extFirst, extLast);

  dvtest::PartitionImageBuilder b({kHeads, kSectors});
  b.Primary(0, 0x06, kSectors, extFirst - 1, true).Primary(1, 0x05, extFirst, extLast);
  std::vector<dvtest::LogicalDrive> drives;
  for (int i = 0; i < kDrives; ++i) {
    const std::uint32_t cyl = extFirst + i * kDriveCylinders * kCylinder;
    drives.push_back({cyl + kSectors, cyl + kDriveCylinders * kCylinder - 1, 0x06, false});
  }
  b.Chain(extFirst, drives);
  b.WriteTo(argv[1]);

  std::printf("%u %u\n", kSectors, extFirst - kSectors);
  for (const auto& d : drives) std::printf("%u %u\n", d.First, d.Last - d.First + 1);
  return 0;
}
