// Writes the demo disks of the windowed program: disk 1 with primaries; disk 2 with the boot
// manager's first track, a password, and a list entry whose type differs from its MBR twin.
// Usage: demo_disks <folder> [other]   (creates disk1.img and disk2.img, 40 cylinders of 16 x 63;
// with "other" also other.img, disk 1's geometry with another table, whose first track the
// end-to-end test restores onto disk 1)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"

using namespace dvtest;

namespace {
constexpr std::uint32_t kCylinder = 16 * 63;
constexpr std::uint32_t kCylinders = 40;

void CreateImage(const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, std::uint64_t(kCylinders) * kCylinder * 512);
}
}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "other")) {
    std::fputs("usage: demo_disks <folder> [other]\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const auto disk1 = folder / "disk1.img", disk2 = folder / "disk2.img";
  CreateImage(disk1);
  CreateImage(disk2);
  PartitionImageBuilder({16, 63}).Primary(0, 0x06, 63, kCylinder * 10 - 1, true).Primary(1, 0x0B, kCylinder * 10, kCylinder * 30 - 1).WriteTo(disk1);

  TDriveInfo info;
  info.Drive = 0x81;
  info.Cylinders = kCylinders;
  info.Heads = 16;
  info.SectorsPerTrack = 63;
  info.BytesPerSector = 512;
  info.MaxSector = kCylinders * kCylinder - 1;
  FirstTrackBuilder track = FirstTrackBuilder::Installed(info);
  track.ListEntry(0, 0x80, kCylinder, kCylinder * 19, 0x06, "SYSTEM").ManagerPassword("GEHEIM");
  std::vector<std::uint8_t> bytes = track.Bytes();
  FirstTrackBuilder::Scramble(bytes.data() + 3 * 512);
  std::fstream out(disk2, std::ios::binary | std::ios::in | std::ios::out);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The MBR twin of the list entry carries another type; the start copies it into the list.
  PartitionImageBuilder({16, 63}).Primary(0, 0x0B, kCylinder, kCylinder * 20 - 1, true).WriteTo(disk2);

  if (argc == 3) {
    const auto other = folder / "other.img";
    CreateImage(other);
    PartitionImageBuilder({16, 63})
        .Primary(0, 0x0C, 63, kCylinder * 15 - 1)
        .Primary(1, 0x07, kCylinder * 15, kCylinder * 25 - 1, true)
        .Primary(2, 0x06, kCylinder * 25, kCylinder * 40 - 1)
        .WriteTo(other);
  }
  return 0;
}
