// Test helpers for the 16-bit boot code: disk images built sector by sector, partition entries
// with CHS fields, and qemu runs that report the isa-debug-exit value and the screen text.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

namespace bootcode_test {

using Sector = std::array<std::uint8_t, 512>;

using TempFolder = dvtest::TempDir;
using Geometry = dvtest::ImageGeometry;
inline constexpr Geometry kHardDisk{255, 63};
inline constexpr Geometry kFloppy144{2, 18};

// A disk as a map of the sectors that are not zero.
class DiskImage {
 public:
  explicit DiskImage(Geometry geometry) : geometry_(geometry) {}
  Geometry Geo() const { return geometry_; }
  Sector& At(std::uint32_t lba) { return sectors_[lba]; }
  const Sector* Find(std::uint32_t lba) const;

  // Copies bytes into sector lba at the offset; a boot sector gets 55h AAh with SetSignature.
  void Put(std::uint32_t lba, std::size_t offset, std::span<const std::uint8_t> bytes);
  void SetSignature(std::uint32_t lba);
  // Partition entry slot 0-3 of sector lba; the start CHS comes from chsLba (normally the
  // same as the entry's absolute start), the end CHS from the last sector.
  void PutEntry(std::uint32_t lba, int slot, std::uint8_t boot, std::uint8_t type,
                std::uint32_t relStart, std::uint32_t count, std::uint32_t chsLba,
                std::uint32_t chsLastLba);

  // Writes a (sparse) image file of totalSectors sectors.
  void Write(const std::filesystem::path& file, std::uint32_t totalSectors) const;

 private:
  Geometry geometry_;
  std::map<std::uint32_t, Sector> sectors_;
};

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
// Reads or overwrites sectors of an existing image in place.
std::vector<std::uint8_t> ReadSectors(const std::filesystem::path& image, std::uint32_t lba,
                                      std::uint32_t count);
void WriteSectors(const std::filesystem::path& image, std::uint32_t lba,
                  std::span<const std::uint8_t> bytes);

// Runs a shell command; returns its exit status and puts stdout+stderr into output.
int RunShell(const std::string& command, std::string* output = nullptr);

struct QemuRun {
  std::optional<int> DebugExit;  // value written to port F4h (qemu exit status = value x 2 + 1)
  std::string Screen;            // BIOS text output (serial console)
  bool TimedOut = false;
};

enum class BootFrom { HardDisk, Floppy };

// Boots the image with no standard input. Stops at the first write to the debug-exit port, or
// as soon as waitForText appears on the screen, or after the time limit.
QemuRun BootInQemu(const std::filesystem::path& image, BootFrom from,
                   const std::string& waitForText = {},
                   std::chrono::seconds limit = std::chrono::seconds(10));

// Copies the byte ranges [first, last] of a template into a boot sector.
struct ByteRange {
  std::size_t First;
  std::size_t Last;
};
void CopyRanges(std::span<std::uint8_t> target, std::span<const std::uint8_t> source,
                std::initializer_list<ByteRange> ranges);

}  // namespace bootcode_test
