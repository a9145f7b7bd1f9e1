// Copies a partition from the first to the second hard disk of DVWIN_DISKS through the partition
// copy (blocks of 100 sectors, one step as the copy window does it) and prints the seconds it took:
// partition_copy_bench SOURCE_START DEST_START COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/disk/hdisk.h"
#include "engine/fs/partition_copy.h"

namespace {
std::uint8_t CountBlocks(void* user, std::uint32_t, std::uint32_t, double) {
  ++*static_cast<std::uint32_t*>(user);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: partition_copy_bench SOURCE_START DEST_START COUNT\n");
    return 2;
  }
  const auto sourceStart = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto destStart = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  bool ended = false;
  if (HDiskStart({"partition_copy_bench"}, ended) != 0 || ended || !IsDrivePresent(0x80) || !IsDrivePresent(0x81)) {
    std::fprintf(stderr, "set DVWIN_DISKS to two disk images\n");
    return 1;
  }
  std::uint32_t calls = 0;
  TFSCopyData data;
  const auto t = std::chrono::steady_clock::now();
  TResult code = InitFSCopy(data, DriveTable[0], sourceStart, DriveTable[1], destStart, &calls, CountBlocks, count);
  if (code == rc::Ok) code = CopyFSBlock(data, count);
  const TResult done = DoneFSCopy(data);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  if (code != rc::Ok || done != rc::Ok) {
    std::fprintf(stderr, "copy failed with code %d/%d\n", code, done);
    return 1;
  }
  std::printf("%.4f %u\n", seconds, calls);
  HDiskStop();
  return 0;
}
