/*
 * Collects boot records in memory, keyed by LBA, and patches them into an image that already
 * exists; it also reads back what sfdisk makes of an image. Primary, Ebr and Chain turn absolute,
 * inclusive sector ranges into the relative start and count of a 16-byte entry through MakeEntry,
 * then store it in the record that Record returns. Nothing reaches the image until WriteTo, so
 * records can be altered or broken in between. Two fixed layouts are built the same way.
 */
#include "support/partition_image_builder.h"

#include "support/temp_disks.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace dvtest {

std::array<std::uint8_t, 3> ChsBytes(const ImageGeometry& g, std::uint64_t lba) {
  const std::uint64_t perCylinder = std::uint64_t{g.Heads} * g.SectorsPerTrack;
  std::uint64_t cylinder = lba / perCylinder;
  const std::uint64_t head = lba % perCylinder / g.SectorsPerTrack;
  // Since a cylinder is a whole number of tracks, lba modulo the track length gives the sector
  // directly, counted from 1. At 16 heads and 63 sectors, LBA 10143 is cylinder 10, head 1, sector
  // 1.
  const std::uint64_t sector = lba % g.SectorsPerTrack + 1;
  if (cylinder > 1023) cylinder = 1023;
  // Cylinder bits 8 and 9 go into the top two bits of the sector byte: cylinder 1023 gives C0h
  // there and FFh in the last byte.
  return {static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(((cylinder >> 2) & 0xC0) | sector),
          static_cast<std::uint8_t>(cylinder & 0xFF)};
}

std::array<std::uint8_t, 16> MakeEntry(const ImageGeometry& g, std::uint8_t bootByte, std::uint8_t type,
                                       std::uint32_t relStart, std::uint32_t count, std::uint64_t chsStart,
                                       std::uint64_t chsEnd) {
  std::array<std::uint8_t, 16> e{};
  e[0] = bootByte;
  const auto s = ChsBytes(g, chsStart);
  const auto t = ChsBytes(g, chsEnd);
  std::copy(s.begin(), s.end(), e.begin() + 1);
  e[4] = type;
  std::copy(t.begin(), t.end(), e.begin() + 5);
  // Little-endian by shifting, whatever the host's byte order: 10080 (2760h) is stored as 60 27 00
  // 00.
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<std::uint8_t>(relStart >> (8 * i));
    e[12 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  }
  return e;
}

BootRecord::BootRecord() {
  Bytes[510] = 0x55;
  Bytes[511] = 0xAA;
}

BootRecord& BootRecord::SetEntry(int slot, const std::array<std::uint8_t, 16>& entry) {
  std::copy(entry.begin(), entry.end(), Bytes.begin() + 446 + 16 * slot);
  return *this;
}

BootRecord& BootRecord::ClearSignature() {
  Bytes[510] = Bytes[511] = 0;
  return *this;
}

BootRecord& BootRecord::FillCode(std::uint8_t value) {
  std::fill_n(Bytes.begin(), 446, value);
  return *this;
}

PartitionImageBuilder::PartitionImageBuilder(ImageGeometry g) : g_(g) {}

BootRecord& PartitionImageBuilder::Record(std::uint64_t lba) { return records_[lba]; }

std::uint64_t PartitionImageBuilder::CylinderSize() const { return std::uint64_t{g_.Heads} * g_.SectorsPerTrack; }

std::uint64_t PartitionImageBuilder::CylinderStart(std::uint64_t lba) const { return lba - lba % CylinderSize(); }

PartitionImageBuilder& PartitionImageBuilder::Primary(int slot, std::uint8_t type, std::uint32_t first,
                                                      std::uint32_t last, bool active) {
  Record(0).SetEntry(slot, MakeEntry(g_, active ? 0x80 : 0x00, type, first, last - first + 1, first, last));
  return *this;
}

PartitionImageBuilder& PartitionImageBuilder::Ebr(std::uint32_t extStart, const EbrSpec& ebr) {
  BootRecord& r = Record(ebr.Sector);
  if (ebr.Drive) {
    const LogicalDrive& d = *ebr.Drive;
    // For the EBR at 918 and a drive at 927-1926 this stores start 9 and count 1000; the CHS
    // fields stay absolute.
    r.SetEntry(0, MakeEntry(g_, d.Active ? 0x80 : 0x00, d.Type, static_cast<std::uint32_t>(d.First - ebr.Sector),
                            d.Last - d.First + 1, d.First, d.Last));
  }
  if (ebr.NextEbr) {
    const std::uint64_t next = *ebr.NextEbr;
    // Measured from extStart, not from this EBR: with extStart 900 and the next EBR at 918
    // covering up to 1926, start is 18 and count 1009.
    r.SetEntry(1, MakeEntry(g_, ebr.LinkActive ? 0x80 : 0x00, ebr.LinkType, static_cast<std::uint32_t>(next - extStart),
                            static_cast<std::uint32_t>(ebr.NextLast - next + 1), next, ebr.NextLast));
  }
  return *this;
}

PartitionImageBuilder& PartitionImageBuilder::Chain(std::uint32_t extStart, const std::vector<LogicalDrive>& drives,
                                                    const std::vector<std::uint64_t>& ebrSectors) {
  auto ebrOf = [&](std::size_t i) { return i < ebrSectors.size() ? ebrSectors[i] : CylinderStart(drives[i].First); };
  std::size_t lastActive = 0;
  bool anyActive = false;
  for (std::size_t i = 0; i < drives.size(); ++i)
    if (drives[i].Active) lastActive = i, anyActive = true;
  // The empty test must come first, since ebrOf(0) may index drives[0]. With no drives the leading
  // record is an EBR without entries.
  if (drives.empty() || ebrOf(0) != extStart) {
    EbrSpec leading;
    leading.Sector = extStart;
    if (!drives.empty()) {
      leading.NextEbr = ebrOf(0);
      leading.NextLast = drives[0].Last;
      leading.LinkActive = anyActive;
    }
    Ebr(extStart, leading);
  }
  for (std::size_t i = 0; i < drives.size(); ++i) {
    EbrSpec ebr;
    ebr.Sector = ebrOf(i);
    ebr.Drive = drives[i];
    if (i + 1 < drives.size()) {
      ebr.NextEbr = ebrOf(i + 1);
      ebr.NextLast = drives[i + 1].Last;
      // Only links before the last active drive are marked: with drive 1 of 0-2 active, EBR 0's
      // link is active and EBR 1's is not.
      ebr.LinkActive = anyActive && i < lastActive;
    }
    Ebr(extStart, ebr);
  }
  return *this;
}

void PartitionImageBuilder::WriteTo(const std::filesystem::path& image) const {
  // Opening for both in and out keeps the rest of the image and fails if the file does not exist.
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) throw std::runtime_error("cannot open image " + image.string());
  for (const auto& [lba, record] : records_) {
    f.seekp(static_cast<std::streamoff>(lba * 512));
    f.write(reinterpret_cast<const char*>(record.Bytes.data()), 512);
  }
  if (!f) throw std::runtime_error("cannot write image " + image.string());
}

std::vector<ToolPartition> SfdiskPartitions(const std::filesystem::path& image) {
  const std::string out = RunCommand("sfdisk -q --dump " + ShellQuote(image.string()) + " 2>&1");
  // Lines of another shape, such as the dump's header, do not match and are skipped.
  static const std::regex line(R"((\d+) : start=\s*(\d+), size=\s*(\d+), type=([0-9a-fA-F]+)(, bootable)?)");
  std::vector<ToolPartition> parts;
  std::istringstream in(out);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    ToolPartition p;
    p.Number = std::stoi(m[1]);
    p.Start = std::stoull(m[2]);
    p.Size = std::stoull(m[3]);
    p.Type = static_cast<std::uint8_t>(std::stoul(m[4], nullptr, 16));
    p.Bootable = m[5].matched;
    parts.push_back(p);
  }
  return parts;
}

void WriteDriveOverTheNextEbr(const std::filesystem::path& image) {
  PartitionImageBuilder b(ImageGeometry{2, 9});
  b.Primary(0, 0x06, 9, 899).Primary(1, 0x05, 900, 17999);
  b.Ebr(900, {900, LogicalDrive{909, 3908, 0x06}, 918, 1926});
  b.Ebr(900, {918, LogicalDrive{927, 1926, 0x06}, std::nullopt, 0});
  b.WriteTo(image);
}

void WriteDriveBehindAStrayLink(const std::filesystem::path& image) {
  PartitionImageBuilder b(ImageGeometry{16, 63});
  b.Primary(0, 0x06, 63, 10079).Primary(1, 0x05, 10080, 30239).Primary(2, 0x06, 30240, 40319);
  // The link is stored as 40400 - 10080 = 30320, past the extended partition's 20160 sectors.
  b.Ebr(10080, {10080, LogicalDrive{10143, 15119, 0x06}, kStrayEbr, kStrayDrive + kStrayDriveCount - 1});
  b.Ebr(10080, {kStrayEbr, LogicalDrive{kStrayDrive, kStrayDrive + kStrayDriveCount - 1, 0x06}, std::nullopt, 0});
  b.WriteTo(image);
}

std::string SfdiskVerify(const std::filesystem::path& image) {
  return RunCommand("sfdisk --verify " + ShellQuote(image.string()) + " 2>&1");
}

// Splitting on whitespace ignores column widths, but the whole line must match: an extra word
// fails, and an empty list matches a blank line.
bool HasRow(const std::string& output, const std::vector<std::string>& words) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> found;
    for (std::string w; fields >> w;) found.push_back(w);
    if (found == words) return true;
  }
  return false;
}

}  // namespace dvtest
