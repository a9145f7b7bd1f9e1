/*
 * Writes disks whose EBR chains deviate from the standard form, and returns with each the drives a
 * reader should find. Every public function starts from Disk, which sizes the image and describes
 * the MBR, then adds its EBRs to that builder and ends in Written. Written first blanks the places
 * where an EBR may stand, so one image file can be reused for several layouts.
 */
#include "support/foreign_chains.h"

#include <fstream>

namespace dvtest {

namespace {

constexpr std::uint32_t kCyl = kForeignCylinder;
// Each drive starts one track after a cylinder boundary, where its EBR stands: kD1 runs from
// 128583 to 224909 with its EBR at 128520.
const LogicalDrive kD1{8 * kCyl + 63, 14 * kCyl - 1, 0x06};
const LogicalDrive kD2{14 * kCyl + 63, 20 * kCyl - 1, 0x0B};
const LogicalDrive kD3{20 * kCyl + 63, 26 * kCyl - 1, 0x06};

// The stored start is relative to the EBR at `ebr`, so kD1 in its own EBR gets 63.
std::array<std::uint8_t, 16> DriveEntry(std::uint64_t ebr, const LogicalDrive& d) {
  return MakeEntry({}, d.Active ? 0x80 : 0x00, d.Type, static_cast<std::uint32_t>(d.First - ebr), d.Last - d.First + 1,
                   d.First, d.Last);
}

// A link to the EBR at `next` that covers up to `last`.
std::array<std::uint8_t, 16> LinkEntry(std::uint64_t next, std::uint32_t last) {
  // Links count from the start of the extended partition, whichever EBR holds them: cylinder 14 is
  // stored as 6 * 16065 = 96390.
  return MakeEntry({}, 0x00, 0x05, static_cast<std::uint32_t>(next - kForeignExtStart),
                   static_cast<std::uint32_t>(last - next + 1), next, last);
}

// The disk's MBR.
PartitionImageBuilder Disk(const std::filesystem::path& image) {
  if (!std::filesystem::exists(image)) std::ofstream(image, std::ios::binary);
  const std::uintmax_t bytes = std::uintmax_t{kForeignCylinders} * kCyl * 512;
  // The file is only ever extended, so an existing image keeps its contents and a larger one its
  // size.
  if (std::filesystem::file_size(image) < bytes) std::filesystem::resize_file(image, bytes);
  PartitionImageBuilder b;
  b.Primary(0, 0x06, 63, kForeignExtStart - 1)
      .Primary(1, 0x05, kForeignExtStart, kForeignExtLast)
      .Primary(2, 0x06, kForeignExtLast + 1, kForeignCylinders * kCyl - 1);
  return b;
}

ForeignChain Written(const PartitionImageBuilder& b, const std::filesystem::path& image,
                     std::vector<LogicalDrive> drives) {
  // Nothing of an earlier layout stays where a chain may look.
  PartitionImageBuilder clean;
  // Covers the first sector of cylinders 8 to 31 with empty records that lack a signature.
  for (std::uint32_t s = kForeignExtStart; s < kForeignExtLast; s += kCyl) clean.Record(s).ClearSignature();
  clean.WriteTo(image);
  // Must follow the blanking, which would otherwise erase the new EBRs.
  b.WriteTo(image);
  ForeignChain chain;
  chain.Image = image;
  chain.Drives = std::move(drives);
  return chain;
}

}  // namespace

ForeignChain StrayByteChain(const std::filesystem::path& image, int slot) {
  PartitionImageBuilder b = Disk(image);
  b.Chain(kForeignExtStart, {kD1, kD2});
  // Offset 482 is the type of entry 3. Any other `slot` value changes offset 509 instead, the top
  // byte of entry 4's count.
  if (slot == 3) b.Record(kForeignExtStart).Bytes[446 + 32 + 4] = 0x06;
  else b.Record(kForeignExtStart).Bytes[446 + 48 + 15] = 0x01;
  return Written(b, image, {kD1, kD2});
}

ForeignChain TwoDrivesInOneEbr(const std::filesystem::path& image) {
  PartitionImageBuilder b = Disk(image);
  // These two share the cylinders of kD1: 8 to 10 and 11 to 13.
  const LogicalDrive first{8 * kCyl + 63, 11 * kCyl - 1, 0x06}, extra{11 * kCyl + 63, 14 * kCyl - 1, 0x06};
  // Both drives count from this EBR, so the extra one stores 3 * 16065 + 63 = 48258.
  b.Record(kForeignExtStart)
      .SetEntry(0, DriveEntry(kForeignExtStart, first))
      .SetEntry(1, DriveEntry(kForeignExtStart, extra))
      .SetEntry(2, LinkEntry(14 * kCyl, kD2.Last));
  b.Record(14 * kCyl).SetEntry(0, DriveEntry(14 * kCyl, kD2));
  return Written(b, image, {first, extra, kD2});
}

ForeignChain OsTwoChain(const std::filesystem::path& image) {
  PartitionImageBuilder b = Disk(image);
  // Index 1 is never set, so entry 2 stays empty between drive and link.
  b.Record(kForeignExtStart).SetEntry(0, DriveEntry(kForeignExtStart, kD1)).SetEntry(2, LinkEntry(14 * kCyl, kD2.Last));
  b.Record(14 * kCyl).SetEntry(0, DriveEntry(14 * kCyl, kD2)).SetEntry(2, LinkEntry(20 * kCyl, kD3.Last));
  b.Record(20 * kCyl).SetEntry(0, DriveEntry(20 * kCyl, kD3));
  return Written(b, image, {kD1, kD2, kD3});
}

ForeignChain DrDosChain(const std::filesystem::path& image) {
  PartitionImageBuilder b = Disk(image);
  b.Record(kForeignExtStart).SetEntry(0, LinkEntry(14 * kCyl, kD2.Last)).SetEntry(1, DriveEntry(kForeignExtStart, kD1));
  b.Record(14 * kCyl).SetEntry(0, LinkEntry(20 * kCyl, kD3.Last)).SetEntry(1, DriveEntry(14 * kCyl, kD2));
  // The last EBR has no link, but its drive stays in entry 2 and entry 1 is empty.
  b.Record(20 * kCyl).SetEntry(1, DriveEntry(20 * kCyl, kD3));
  return Written(b, image, {kD1, kD2, kD3});
}

ForeignChain ZeroEndChain(const std::filesystem::path& image) {
  PartitionImageBuilder b = Disk(image);
  b.Chain(kForeignExtStart, {kD1, kD2});
  // The target at cylinder 20 is one of the sectors Written blanks, and kD3 supplies just the
  // link's end. It is therefore not among the returned drives.
  b.Record(14 * kCyl).SetEntry(1, LinkEntry(20 * kCyl, kD3.Last));
  return Written(b, image, {kD1, kD2});
}

}  // namespace dvtest
