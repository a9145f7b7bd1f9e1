// Throughput of BlockReadSector, BlockWriteSector and FillSectors in blocks of 100 sectors over
// the first hard disk of DVWIN_DISKS. Prints the seconds one pass over the disk took.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/disk/hdisk.h"

namespace {
constexpr std::uint32_t kBlock = 100;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

int main(int argc, char** argv) {
  const std::string op = argc > 1 ? argv[1] : "";
  bool ended = false;
  if (HDiskStart({"sector_io_bench"}, ended) != 0 || ended || !IsDrivePresent(0x80)) {
    std::fprintf(stderr, "set DVWIN_DISKS to one disk image\n");
    return 1;
  }
  const TDriveInfo info = DriveTable[0];
  const std::uint32_t blocks = (info.MaxSector + 1) / kBlock;
  std::vector<std::uint8_t> buf(kBlock * 512, 0x5A);

  auto t = std::chrono::steady_clock::now();
  if (op == "write") {
    for (std::uint32_t b = 0; b < blocks; ++b) BlockWriteSector(info, b * kBlock, buf.data(), kBlock);
  } else if (op == "read") {
    for (std::uint32_t b = 0; b < blocks; ++b) BlockReadSector(info, b * kBlock, buf.data(), kBlock);
  } else if (op == "fill") {
    FillSectors(info, 0, blocks * kBlock, 0);
  } else {
    std::fprintf(stderr, "usage: sector_io_bench read|write|fill\n");
    return 2;
  }
  std::printf("%.3f\n", Seconds(t));
  HDiskStop();
  return 0;
}
