/*
 * Builds small MBR disk images by running sfdisk, mkfs.fat and mcopy, then laying hand-made EBRs
 * over the result with PartitionImageBuilder. MakeLayoutImage creates a zero file of the layout's
 * full size and hands it to the layout's Build function, which relies on that size and on the
 * zeros. Within a builder the order is fixed: the partition table comes first, then file systems
 * and patched records. SeedTableLayouts works apart from this: it touches no image and returns
 * tables held in memory, scaled to the geometry it is given.
 */
#include "support/disk_layouts.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "support/partition_image_builder.h"
#include "support/temp_disks.h"

namespace dvtest {

namespace {

namespace fs = std::filesystem;

// Turns a non-zero exit code into an exception that carries the command and its output, so a
// builder stops at the first tool that fails.
void Run(const std::string& command) {
  int code = 0;
  const std::string out = RunCommand(command, &code);
  if (code != 0) throw std::runtime_error(command + " failed (" + std::to_string(code) + "): " + out);
}

const ImageGeometry k1663{16, 63};

// sfdisk writes the CHS fields of its own geometry (255/63 on an image): on another one they are
// set to the layout's, as a program of that geometry would have written them.
void Sfdisk(const fs::path& image, const std::string& script, const ImageGeometry& g = k1663) {
  // The scripts hold a backslash and an n, which the shell's printf turns into line ends. The text
  // is printf's format inside single quotes, so it must contain neither a single quote nor a
  // percent sign.
  Run("printf '" + script + "' | sfdisk -q --no-reread --no-tell-kernel " + ShellQuote(image.string()));
  // Opening for both reading and writing keeps the rest of the image; output mode alone would
  // truncate it.
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  std::array<std::uint8_t, 64> entries{};
  f.seekg(446);
  f.read(reinterpret_cast<char*>(entries.data()), 64);
  for (int slot = 0; slot < 4; ++slot) {
    std::uint8_t* e = entries.data() + 16 * slot;
    // Start and count are little-endian at bytes 8 and 12 of the entry. The top byte is widened
    // first, because shifting it by 24 as an int could reach the sign bit.
    const std::uint32_t first = e[8] | (e[9] << 8) | (e[10] << 16) | (std::uint32_t{e[11]} << 24);
    const std::uint32_t count = e[12] | (e[13] << 8) | (e[14] << 16) | (std::uint32_t{e[15]} << 24);
    if (count == 0) continue;
    // An MBR entry counts from sector 0, so its stored start and its absolute first sector are the
    // same number. Only the CHS bytes change: start=10080, size=20160 is passed on with last
    // sector 30239.
    const auto chs = MakeEntry(g, e[0], e[4], first, count, first, first + count - 1);
    std::copy(chs.begin(), chs.end(), e);
  }
  // A file stream needs a seek between reading and writing. A failed read leaves the stream in a
  // failed state, so the single check after the write covers the read too.
  f.seekp(446);
  f.write(reinterpret_cast<const char*>(entries.data()), 64);
  if (!f) throw std::runtime_error("cannot set the CHS fields of " + image.string());
}

// A FAT volume of Sectors at First, with a fixed serial so that images compare byte for byte.
void MakeFat(const fs::path& image, int bits, std::uint32_t first, std::uint32_t sectors, const char* geometry,
             const char* serial, const std::string& extra = "") {
  // mkfs.fat takes the volume's size in blocks of 1024 bytes but the offset in sectors. An odd
  // size therefore rounds down: 10017 sectors become 5008 blocks, which is 10016 sectors. The -h
  // value stores the partition's start in the boot sector as its hidden sectors.
  Run("mkfs.fat -F " + std::to_string(bits) + " -i " + serial + " -g " + geometry + " --offset " + std::to_string(first) +
      " -h " + std::to_string(first) + " " + extra + " " + ShellQuote(image.string()) + " " +
      std::to_string(sectors / 2));
}

void CopyHallo(const fs::path& image, std::uint32_t first) {
  const fs::path file = image.parent_path() / "HALLO.TXT";
  // The temporary stream closes at the end of this statement, so the text is on disk before mcopy
  // reads it.
  std::ofstream(file) << "Hallo, Welt\r\n";
  // mtools expects the volume's offset in bytes after "@@": sector 63 gives 32256. The product is
  // taken in 64 bits so that a high start sector cannot overflow.
  Run("MTOOLS_SKIP_CHECK=1 mcopy -i " + ShellQuote(image.string() + "@@" + std::to_string(std::uint64_t{first} * 512)) +
      " " + ShellQuote(file.string()) + " ::/");
  fs::remove(file);
}

// An entry for a drive: its start is stored relative to the record that holds it, while the CHS
// fields use absolute sectors. Entry(0x06, 10080, 10143, 15119) stores start 63 and count 4977.
std::array<std::uint8_t, 16> Entry(std::uint8_t type, std::uint32_t record, std::uint32_t first, std::uint32_t last) {
  return MakeEntry(k1663, 0, type, first - record, last - first + 1, first, last);
}
// A link's start is relative to the start of the extended partition, not to the EBR that carries
// it. Link(20160, 30239) placed in the EBR at 15120 stores 10080, not 5040.
std::array<std::uint8_t, 16> Link(std::uint32_t next, std::uint32_t last) {
  return MakeEntry(k1663, 0, 0x05, next - kChainStart, last - next + 1, next, last);
}

// 06h on cylinders 0-9 and the extended partition of the chains on 10-29, by sfdisk; the chain
// itself is the caller's.
void ChainDisk(const fs::path& image) {
  Sfdisk(image, "label: dos\\nstart=63, size=10017, type=6\\nstart=10080, size=20160, type=5\\n");
}

// The usual chain: two EBRs, each with its drive in slot 1, the first linking to the second in slot 2.
PartitionImageBuilder TwoDriveChain() {
  PartitionImageBuilder b(k1663);
  b.Record(kChainStart).SetEntry(0, Entry(0x06, kChainStart, 10143, 15119)).SetEntry(1, Link(15120, 20159));
  // Without a link in slot 2 the chain ends here. The builder is returned by value, so each caller
  // patches its own copy before writing it.
  b.Record(15120).SetEntry(0, Entry(0x06, 15120, 15183, 20159));
  return b;
}

}  // namespace

void WriteChainBetweenTwoFat16Volumes(const fs::path& image) {
  // The last script line starts inside the extended partition (128520 to 321299), 63 sectors after
  // its beginning, and so describes the logical drive. The third partition starts at 321300,
  // directly behind.
  Sfdisk(image,
         "label: dos\\nstart=63, size=128457, type=6\\nstart=128520, size=192780, type=5\\n"
         "start=321300, size=160650, type=6\\nstart=128583, size=192717, type=6\\n",
         {255, 63});
  MakeFat(image, 16, 63, 128457, "255/63", "1A2B3C01");
  MakeFat(image, 16, kChainBetweenVolumesThird, 160650, "255/63", "1A2B3C03");
  CopyHallo(image, kChainBetweenVolumesThird);
}

void WriteChainInTheRestOfAPrimarysCylinder(const fs::path& image) {
  Sfdisk(image,
         "label: dos\\nstart=63, size=10017, type=6\\nstart=10080, size=10080, type=5\\nstart=20160, size=9640, type=6\\n"
         "start=10143, size=10017, type=6\\n");
  // One sector per cluster keeps the cluster count in the FAT16 range, which begins at 4085: with
  // four sectors per cluster, 10017 sectors would give only about 2500.
  MakeFat(image, 16, 63, 10017, "16/63", "1A2B3C05", "-s 1");
  MakeFat(image, 16, kMidCylinderThirdFirst, kMidCylinderThirdLast - kMidCylinderThirdFirst + 1, "16/63", "1A2B3C02",
          "-s 1");
  CopyHallo(image, kMidCylinderThirdFirst);
  PartitionImageBuilder b(k1663);
  b.Record(kChainStart).SetEntry(0, Entry(0x06, kChainStart, 10143, 20159));
  // The link leaves the extended partition, which ends at 20159: sector 29800 is the one after the
  // third partition. Its stored start is 29800 - 10080 = 19720, and its 440 sectors reach 30239,
  // the end of cylinder 29.
  b.Record(kChainStart).SetEntry(1, MakeEntry(k1663, 0, 0x05, 29800 - kChainStart, 440, 29800, 30239));
  // This drive begins one sector after its EBR instead of one track, so its stored start is 1 and
  // its count 439.
  b.Record(29800).SetEntry(0, Entry(0x06, 29800, 29801, 30239));
  b.WriteTo(image);
}

void WriteSmallFat12VolumeInALargerEntry(const fs::path& image) {
  Sfdisk(image, "label: dos\\nstart=63, size=7000, type=1\\nstart=8064, size=7000, type=1\\n");
  // The volume ends 2024 sectors before its 7000-sector entry does, so the two sizes disagree.
  MakeFat(image, 12, 63, 4976, "16/63", "1A2B3C04");
  CopyHallo(image, 63);
}

void WriteEntryAtCylinderZeroHeadZero(const fs::path& image) {
  // The first entry ends at 32 + 5008 - 1 = 5039, the last sector of cylinder 4.
  Sfdisk(image, "label: dos\\nstart=32, size=5008, type=6\\nstart=5040, size=5040, type=6\\n");
}

void WriteTwoOverlappingEntriesAndACleanOne(const fs::path& image) {
  // sfdisk refuses to write an overlap.
  PartitionImageBuilder b(k1663);
  // Slots count from 0 and both bounds are inclusive. Sectors 5040 to 10079 belong to the first
  // two entries at once.
  b.Primary(0, 0x06, 63, 10079).Primary(1, 0x06, 5040, 15119).Primary(2, 0x06, 20160, 30239);
  b.WriteTo(image);
}

void WriteChainEndingAtAZeroSector(const fs::path& image) {
  ChainDisk(image);
  PartitionImageBuilder b = TwoDriveChain();
  // Nothing is written at 20160, so the link's target keeps the zeros of the new image.
  b.Record(15120).SetEntry(1, Link(20160, 30239));
  b.WriteTo(image);
}

void WriteEbrWithAStrayByteInSlot3(const fs::path& image) {
  ChainDisk(image);
  PartitionImageBuilder b = TwoDriveChain();
  // Slot 3 begins at 446 + 32 = 478, and its byte 1 is the starting head. Type and count stay
  // zero.
  b.Record(kChainStart).Bytes[446 + 32 + 1] = 0x01;
  b.WriteTo(image);
}

void WriteEbrWithAStrayByteInSlot4(const fs::path& image) {
  ChainDisk(image);
  PartitionImageBuilder b = TwoDriveChain();
  // Byte 4 of slot 4, at offset 498, is the type.
  b.Record(kChainStart).Bytes[446 + 48 + 4] = 0x06;
  b.WriteTo(image);
}

void WriteEbrWithAnUntypedDriveInSlot3(const fs::path& image) {
  ChainDisk(image);
  PartitionImageBuilder b = TwoDriveChain();
  // Index 2 is slot 3. The stored start is 20 and the count 43, ending just before the drive at
  // 10143.
  b.Record(kChainStart).SetEntry(2, Entry(0x00, kChainStart, 10100, 10142));
  b.WriteTo(image);
}

void WriteEbrWithADataEntryInSlot2(const fs::path& image) {
  ChainDisk(image);
  PartitionImageBuilder b(k1663);
  // Both starts are relative to this one EBR, so the second drive stores 15183 - 10080 = 5103.
  // Starting from an empty builder rather than TwoDriveChain leaves sector 15120 without an EBR.
  b.Record(kChainStart).SetEntry(0, Entry(0x06, kChainStart, 10143, 15119)).SetEntry(1, Entry(0x06, kChainStart, 15183, 20159));
  b.WriteTo(image);
}

void WriteEbrWithTheLinkInSlot3(const fs::path& image) {
  ChainDisk(image);
  PartitionImageBuilder b = TwoDriveChain();
  // The empty array zeroes slot 2, which TwoDriveChain had filled with the link.
  b.Record(kChainStart).SetEntry(1, {}).SetEntry(2, Link(15120, 20159));
  b.WriteTo(image);
}

void WriteEbrWithTheLinkBeforeTheDrive(const fs::path& image) {
  ChainDisk(image);
  PartitionImageBuilder b = TwoDriveChain();
  b.Record(kChainStart).SetEntry(0, Link(15120, 20159)).SetEntry(1, Entry(0x06, kChainStart, 10143, 15119));
  b.WriteTo(image);
}

const std::vector<DiskLayout>& DiskLayouts() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The names also serve as file names and must differ from each other.
  static const std::vector<DiskLayout> layouts = {
      {"chain-between-two-fat16-volumes", 255, 63, 30, WriteChainBetweenTwoFat16Volumes},
      {"chain-in-the-rest-of-a-primarys-cylinder", 16, 63, 40, WriteChainInTheRestOfAPrimarysCylinder},
      {"small-fat12-volume-in-a-larger-entry", 16, 63, 20, WriteSmallFat12VolumeInALargerEntry},
      {"entry-at-cylinder-zero-head-zero", 16, 63, 20, WriteEntryAtCylinderZeroHeadZero},
      {"two-overlapping-entries-and-a-clean-one", 16, 63, 40, WriteTwoOverlappingEntriesAndACleanOne},
      {"chain-ending-at-a-zero-sector", 16, 63, 40, WriteChainEndingAtAZeroSector},
      {"ebr-with-a-stray-byte-in-slot-3", 16, 63, 40, WriteEbrWithAStrayByteInSlot3},
      {"ebr-with-a-stray-byte-in-slot-4", 16, 63, 40, WriteEbrWithAStrayByteInSlot4},
      {"ebr-with-an-untyped-drive-in-slot-3", 16, 63, 40, WriteEbrWithAnUntypedDriveInSlot3},
      {"ebr-with-a-data-entry-in-slot-2", 16, 63, 40, WriteEbrWithADataEntryInSlot2},
      {"ebr-with-the-link-in-slot-3", 16, 63, 40, WriteEbrWithTheLinkInSlot3},
      {"ebr-with-the-link-before-the-drive", 16, 63, 40, WriteEbrWithTheLinkBeforeTheDrive},
  };
  return layouts;
}

std::vector<TableLayout> SeedTableLayouts(std::uint16_t heads, std::uint16_t sectors, std::uint32_t cylinders) {
  const std::uint32_t cyl = heads * sectors;
  const std::uint32_t last = cylinders * cyl - 1;
  const std::vector<std::pair<std::string, std::function<void(PartitionImageBuilder&)>>> fills = {
      {"primaries", [&](auto& b) {
         // The fourth entry runs from cylinder 200 to the disk's end, so callers need more than
         // 200 cylinders for it to be well-formed.
         b.Primary(0, 0x06, sectors, 10 * cyl - 1, true).Primary(1, 0x0B, 10 * cyl, 100 * cyl - 1);
         b.Primary(2, 0x0C, 100 * cyl, 200 * cyl - 1).Primary(3, 0x01, 200 * cyl, last);
       }},
      {"chain", [&](auto& b) {
         b.Primary(0, 0x06, sectors, 10 * cyl - 1).Primary(1, 0x0F, 10 * cyl, last);
         b.Chain(10 * cyl, {{10 * cyl + sectors, 20 * cyl - 1, 0x06},
                            {20 * cyl + sectors, 30 * cyl - 1, 0x0B, true},
                            {30 * cyl + sectors, 40 * cyl - 1, 0x07}});
       }},
      {"chain-leading-ebr", [&](auto& b) {
         // Slot 1 stays empty, and the only drive lies ten cylinders after the start of the chain.
         b.Primary(1, 0x05, 10 * cyl, 50 * cyl - 1);
         b.Chain(10 * cyl, {{20 * cyl + sectors, 30 * cyl - 1, 0x06}});
       }},
      {"chain-loop", [&](auto& b) {
         b.Primary(0, 0x05, 10 * cyl, 50 * cyl - 1);
         b.Ebr(10 * cyl, EbrSpec{10 * cyl, LogicalDrive{10 * cyl + sectors, 20 * cyl - 1}, 20ull * cyl, 30 * cyl - 1});
         // The second EBR links back to the first, so a reader that just follows links would never
         // finish.
         b.Ebr(10 * cyl, EbrSpec{20 * cyl, LogicalDrive{20 * cyl + sectors, 30 * cyl - 1}, 10ull * cyl, 20 * cyl - 1});
       }},
      {"chain-link-out-of-range", [&](auto& b) {
         b.Primary(0, 0x05, 10 * cyl, 50 * cyl - 1);
         // The link points to cylinder 60, while the extended partition ends with cylinder 49.
         b.Ebr(10 * cyl, EbrSpec{10 * cyl, LogicalDrive{10 * cyl + sectors, 20 * cyl - 1}, 60ull * cyl, 61 * cyl - 1});
       }},
      {"chain-link-off-cylinder", [&](auto& b) {
         b.Primary(0, 0x0F, 10 * cyl, 50 * cyl - 1);
         // The target is five sectors past the start of cylinder 20.
         b.Ebr(10 * cyl, EbrSpec{10 * cyl, LogicalDrive{10 * cyl + sectors, 20 * cyl - 1}, 20ull * cyl + 5, 30 * cyl - 1});
       }},
      {"beyond-disk", [&](auto& b) { b.Primary(0, 0x06, last - 100, last + 5000); }},
      {"no-signature", [&](auto& b) {
         b.Primary(0, 0x05, 10 * cyl, 50 * cyl - 1);
         b.Chain(10 * cyl, {{10 * cyl + sectors, 20 * cyl - 1, 0x06}});
         // The entries remain intact; what the record loses is its signature.
         b.Record(10 * cyl).ClearSignature();
       }},
      {"past-geometry", [&](auto& b) { b.Primary(0, 0x06, sectors, last + cyl); }},
  };
  std::vector<TableLayout> layouts;
  for (const auto& [name, fill] : fills) {
    layouts.push_back({name, PartitionImageBuilder({heads, sectors})});
    // The lambdas hold references to this function's locals, so they must run before it returns.
    fill(layouts.back().Tables);
  }
  return layouts;
}

fs::path MakeLayoutImage(const DiskLayout& layout, const fs::path& folder) {
  const fs::path image = folder / (std::string(layout.Name) + ".img");
  { std::ofstream create(image, std::ios::binary | std::ios::trunc); }
  // The file was truncated just before, so growing it yields zeros throughout, even if an older
  // image had the same name.
  fs::resize_file(image, layout.Sectors() * 512);
  layout.Build(image);
  return image;
}

}  // namespace dvtest
