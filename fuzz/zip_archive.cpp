// ZIP archives as the rescue floppy's extraction of "KERNEL.SYS" meets them. Input: one byte that
// splits the archive into volumes (bits 0-1: one to four volumes; the rest moves the cuts), then
// the archive. The volumes are written as FreeDOS.bin, FreeDOS.002, ... into the harness's private
// folder, and the entry is extracted beside them, as the program does (no volume asked for).
// Finding besides crashes: a failed extraction that leaves its output file behind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/archive/zip_reader.h"
#include "fuzz/support/harness_env.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Finding("cannot write " + path.string());
  if (size > 0 && std::fwrite(data, 1, size, f) != size) Finding("cannot write " + path.string());
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dvfuzz::PrepareHarness("zip_archive");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  dvfuzz::ClearHarnessFolder();
  const fs::path& folder = dvfuzz::HarnessFolder();
  const fs::path archive = folder / "FreeDOS.bin";
  const fs::path output = folder / "KERNEL.SYS";

  const std::size_t volumes = 1 + (data[0] & 3);
  const std::size_t shift = data[0] >> 2;
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;
  std::size_t start = 0;
  for (std::size_t k = 0; k < volumes; ++k) {
    std::size_t end = k + 1 == volumes ? length : std::min(length, (k + 1) * length / volumes + shift);
    end = std::max(end, start);
    WriteFile(k == 0 ? archive : fs::path(VolumeFileName(archive.string(), static_cast<std::uint16_t>(k), "")),
              bytes + start, end - start);
    start = end;
  }

  const TResult r = ExtractZipFile(archive.string(), "KERNEL.SYS", output.string(), nullptr);
  std::error_code ec;
  if (r != rc::Ok && fs::exists(output, ec))
    Finding("the extraction failed with " + std::to_string(r) + " and left its output file");
  return 0;
}
