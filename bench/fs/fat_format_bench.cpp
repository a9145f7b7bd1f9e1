// Formats a partition of the first hard disk of DVWIN_DISKS and prints the seconds it took and
// the sectors per cluster chosen: fat_format_bench 16|32 START SIZE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/disk/hdisk.h"
#include "engine/fs/fat_format.h"
#include "engine/fs/fat_volume.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fat_format_bench 16|32 START SIZE\n");
    return 2;
  }
  const TFileSystem type = std::string(argv[1]) == "32" ? TFileSystem::FAT32 : TFileSystem::FAT16;
  const auto start = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto size = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  bool ended = false;
  if (HDiskStart({"fat_format_bench"}, ended) != 0 || ended || !IsDrivePresent(0x80)) {
    std::fprintf(stderr, "set DVWIN_DISKS to one disk image\n");
    return 1;
  }
  const TDriveInfo disk = DriveTable[0];
  TSectorBuffer boot{};
  const auto t = std::chrono::steady_clock::now();
  const TResult code = FormatFAT(disk, start, boot, size, type);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  if (code != rc::Ok) {
    std::fprintf(stderr, "format failed with code %d\n", code);
    return 1;
  }
  std::printf("%.4f %d\n", seconds, boot[13]);
  HDiskStop();
  return 0;
}
