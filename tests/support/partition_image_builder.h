// Builds MBRs and EBR chains into disk images for tests, with its own encoding (independent of the
// engine's codec), and can break them on purpose: loops, links out of range, missing signatures,
// used entries 3 and 4.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dvtest {

struct ImageGeometry {
  std::uint16_t Heads = 255;
  std::uint16_t SectorsPerTrack = 63;
};

// The three CHS bytes of an LBA; cylinders above 1023 are written as 1023 with head and sector kept.
std::array<std::uint8_t, 3> ChsBytes(const ImageGeometry& g, std::uint64_t lba);
// A 16-byte partition entry; CHS fields from chsStart / chsEnd (absolute LBAs).
std::array<std::uint8_t, 16> MakeEntry(const ImageGeometry& g, std::uint8_t bootByte, std::uint8_t type,
                                       std::uint32_t relStart, std::uint32_t count, std::uint64_t chsStart,
                                       std::uint64_t chsEnd);

// One 512-byte boot record: zero with the signature 55h AAh unless changed.
class BootRecord {
 public:
  BootRecord();
  BootRecord& SetEntry(int slot, const std::array<std::uint8_t, 16>& entry);
  BootRecord& ClearSignature();
  BootRecord& FillCode(std::uint8_t value);  // bytes 0 to 445
  std::array<std::uint8_t, 512> Bytes{};
};

// A logical drive of a chain (absolute sectors).
struct LogicalDrive {
  std::uint32_t First = 0;
  std::uint32_t Last = 0;
  std::uint8_t Type = 0x06;
  bool Active = false;
};

// One EBR: its logical drive (entry 1, relative to the EBR) and its link (entry 2, relative to the
// extended partition's start) to the EBR at NextEbr, covering up to NextLast.
struct EbrSpec {
  std::uint64_t Sector = 0;
  std::optional<LogicalDrive> Drive;
  std::optional<std::uint64_t> NextEbr;
  std::uint32_t NextLast = 0;
  bool LinkActive = false;
  std::uint8_t LinkType = 0x05;
};

class PartitionImageBuilder {
 public:
  explicit PartitionImageBuilder(ImageGeometry g = {});

  // The record at an LBA, created (zero with signature) on first use.
  BootRecord& Record(std::uint64_t lba);
  // An MBR entry with LBA fields first and last - first + 1.
  PartitionImageBuilder& Primary(int slot, std::uint8_t type, std::uint32_t first, std::uint32_t last,
                                 bool active = false);
  PartitionImageBuilder& Ebr(std::uint32_t extStart, const EbrSpec& ebr);
  // A well-formed chain: each drive's EBR at the start of the cylinder it begins in (or at
  // ebrSectors[i] when given), a leading EBR at extStart when the first EBR is elsewhere; links
  // are active on the way to an active drive.
  PartitionImageBuilder& Chain(std::uint32_t extStart, const std::vector<LogicalDrive>& drives,
                               const std::vector<std::uint64_t>& ebrSectors = {});

  std::uint64_t CylinderSize() const;
  std::uint64_t CylinderStart(std::uint64_t lba) const;
  const ImageGeometry& Geometry() const { return g_; }
  const std::map<std::uint64_t, BootRecord>& Records() const { return records_; }

  // Patches the records into an existing image file (512-byte sectors).
  void WriteTo(const std::filesystem::path& image) const;

 private:
  ImageGeometry g_;
  std::map<std::uint64_t, BootRecord> records_;
};

// A disk of 1000 cylinders at 2 heads, 9 sectors: a FAT partition 9-899 and an extended partition
// 900-17999 whose first logical drive (909, 3000 sectors) covers the EBR at 918 of the second
// (927, 1000 sectors); sfdisk --verify reports the overlap.
void WriteDriveOverTheNextEbr(const std::filesystem::path& image);

// A disk of 60 cylinders at 16 heads, 63 sectors: 06h at 63+10017, an extended partition at
// 10080+20160 whose logical drive 10143+4977 links to a second EBR at 40400 (behind the extended
// partition, at no cylinder start) with the logical drive kStrayDrive, 06h at 30240+10080. The
// kernel and sfdisk list that drive as partition 6.
inline constexpr std::uint32_t kStrayEbr = 40400, kStrayDrive = 40463, kStrayDriveCount = 4096;
void WriteDriveBehindAStrayLink(const std::filesystem::path& image);

// One partition as `sfdisk -q --dump` lists it.
struct ToolPartition {
  int Number = 0;  // 1-4 primary, 5 on logical
  std::uint64_t Start = 0;
  std::uint64_t Size = 0;
  std::uint8_t Type = 0;
  bool Bootable = false;
  bool operator==(const ToolPartition&) const = default;
};
// How a failed comparison shows a partition (gtest prints it instead of its raw bytes).
inline std::ostream& operator<<(std::ostream& out, const ToolPartition& p) {
  return out << "{" << p.Number << ": start " << p.Start << ", " << p.Size << " sectors, type " << std::hex
             << int(p.Type) << std::dec << (p.Bootable ? ", active" : "") << "}";
}
// Runs sfdisk on the image; an empty list when sfdisk finds no table.
std::vector<ToolPartition> SfdiskPartitions(const std::filesystem::path& image);
// The text of `sfdisk --verify` (its exit code says nothing).
std::string SfdiskVerify(const std::filesystem::path& image);

// True when some line of a tool's output consists of exactly these blank-separated words.
bool HasRow(const std::string& output, const std::vector<std::string>& words);

}  // namespace dvtest
