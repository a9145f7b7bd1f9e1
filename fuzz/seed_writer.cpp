// Writes seed inputs of the disk and archive targets from the test fixtures' builders:
//   seed_writer FOLDER [CONTENTS STREAM...]
// creates FOLDER/disk_records/*, FOLDER/disk_jobs/layout-*, FOLDER/boot_track/*, FOLDER/table_file/* and FOLDER/zip_archive/*.
// disk_records: MBRs and EBR chains, well-formed and broken (loops, links out of range, missing
// signatures), for each of the harness's disks; boot_track: first tracks of installed boot managers
// with lists, profiles, passwords and key buffers on one or both disks; zip_archive: the layouts of
// the archive reader's tests, and KERNEL.SYS imploded as each STREAM (of the file CONTENTS);
// table_file: the table files the tables save on the fixed disks of that harness.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "fuzz/support/fixture_disks.h"
#include "support/disk_layouts.h"
#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"
#include "support/temp_disks.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using dvtest::FirstTrackBuilder;

void AppendRecord(std::string& out, std::uint32_t sector, const std::uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(sector >> (8 * i)));
  out.append(reinterpret_cast<const char*>(bytes), 512);
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

struct TDisk {
  std::uint8_t Choice;
  std::uint16_t Heads;
  std::uint16_t Sectors;
  std::uint32_t Cylinders;
};
// The disks of the disk_records harness, in its order.
const TDisk kDisks[] = {{0, 255, 63, 1024}, {1, 16, 63, 4000}, {2, 240, 63, 1100}};

void DiskRecordSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (const TDisk& d : kDisks) {
    for (const dvtest::TableLayout& layout : dvtest::SeedTableLayouts(d.Heads, d.Sectors, d.Cylinders)) {
      std::string out(1, static_cast<char>(d.Choice));
      for (const auto& [lba, record] : layout.Tables.Records())
        AppendRecord(out, static_cast<std::uint32_t>(lba), record.Bytes.data());
      WriteFile(folder / (layout.Name + "-" + std::to_string(d.Heads)), out);
    }
  }
}

// disk_jobs: the layouts where the readers of a disk part ways, with their volumes, each on the
// harness disk of its geometry and with four zero job bytes (make_seeds.sh sets the jobs).
void DiskLayoutSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  dvtest::TempDir work;
  for (const dvtest::DiskLayout& layout : dvtest::DiskLayouts()) {
    const fs::path image = dvtest::MakeLayoutImage(layout, work.Path());
    std::string out(1, static_cast<char>(layout.Heads == 255 ? 0 : 1));
    out.append(4, '\0');
    std::ifstream in(image, std::ios::binary);
    std::array<std::uint8_t, 512> sector{};
    for (std::uint32_t lba = 0; in.read(reinterpret_cast<char*>(sector.data()), 512); ++lba)
      if (std::any_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b != 0; }) && out.size() + 516 <= 65536)
        AppendRecord(out, lba, sector.data());
    WriteFile(folder / (std::string("layout-") + layout.Name), out);
  }
}

TDriveInfo Drive(std::uint8_t number, std::uint16_t cylinders, std::uint16_t heads, std::uint16_t sectors) {
  TDriveInfo info;
  info.Drive = number;
  info.Cylinders = cylinders;
  info.Heads = heads;
  info.SectorsPerTrack = sectors;
  info.BytesPerSector = 512;
  info.MaxSector = GeometryMaxSector(cylinders, heads, sectors);
  return info;
}

// The track as stored: sector 3 scrambled when it carries the mark.
void AppendTrack(std::string& out, const FirstTrackBuilder& b, std::uint32_t firstRecord) {
  std::vector<std::uint8_t> bytes = b.Bytes();
  if (bytes[3 * 512 + 510] == 'C' && bytes[3 * 512 + 511] == 'e') FirstTrackBuilder::Scramble(bytes.data() + 3 * 512);
  for (std::uint32_t n = 0; n < FirstTrackBuilder::kSectors; ++n) AppendRecord(out, firstRecord + n, bytes.data() + 512 * n);
}

void BootTrackSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  // The harness's disks: 80h 1000 x 16 x 63, 81h 300 x 255 x 63.
  const TDriveInfo first = Drive(0x80, 1000, 16, 63), second = Drive(0x81, 300, 255, 63);
  auto profiles = [](FirstTrackBuilder& b) {
    b.ListEntry(0, 0x80, 63, 1008 * 100 - 63, 0x06, "DOS").ListEntry(1, 0, 1008 * 100, 1008 * 200, 0x0B, "Windows");
    b.ListEntry(2, 0, 1008 * 300, 1008 * 10, 0x83, "Linux").OwnPartition(1008 * 999);
    b.ProfileName(0, "DOS").ProfileMap(0, {0, 0x0F, 0x0F, 0x0F}).ProfileBoot(0, 0, 0x80);
    b.ProfileName(1, "Windows 98").ProfileMap(1, {1, 2, 0x0F, 0x0F}).ProfileBoot(1, 1, 0x80).ProfileFlags(1, 0x01);
    b.ProfileName(2, "Diskette").ProfileBoot(2, 0, 0x00);
    b.ProfilePassword(1, "geheim").ProfileKeys(1, {0x3B00, 0x1E61, 0x1C0D});
    b.ManagerPassword("chef").MenuIndexes(1, 2, 2, true);
  };
  std::vector<std::pair<std::string, std::function<std::string()>>> seeds = {
      {"empty-track", [&] {
         std::string out;
         AppendTrack(out, FirstTrackBuilder::Installed(first), 0);
         return out;
       }},
      {"profiles", [&] {
         FirstTrackBuilder b = FirstTrackBuilder::Installed(first);
         profiles(b);
         std::string out;
         AppendTrack(out, b, 0);
         return out;
       }},
      {"profiles-german-old-version", [&] {
         FirstTrackBuilder b = FirstTrackBuilder::Installed(first, 5);
         profiles(b);
         b.GermanKeyboard(true);
         std::string out;
         AppendTrack(out, b, 0);
         return out;
       }},
      {"two-disks", [&] {
         FirstTrackBuilder a = FirstTrackBuilder::Installed(first);
         profiles(a);
         a.ProfileMap(0, {0, 0x0F, 0x0F, 0x0F});
         FirstTrackBuilder b = FirstTrackBuilder::Installed(second);
         b.ListEntry(0, 0, 63, 16065 * 10 - 63, 0x06, "Daten").ProfileName(0, "ignored");
         std::string out;
         AppendTrack(out, a, 0);
         AppendTrack(out, b, FirstTrackBuilder::kSectors);
         return out;
       }},
      {"second-disk-only", [&] {
         FirstTrackBuilder b = FirstTrackBuilder::Installed(second);
         b.ListEntry(0, 0x80, 63, 16065 * 10 - 63, 0x06, "Daten").ProfileName(0, "Daten").ProfileMap(0, {0, 0x0F, 0x0F, 0x0F});
         std::string out;
         AppendTrack(out, b, FirstTrackBuilder::kSectors);
         return out;
       }},
  };
  for (auto& [name, make] : seeds) WriteFile(folder / name, make());
}

// The table files the tables save on the fixed disks of table_file: each kind alone, and the MBR
// table saved over the list's file (its "Dummies" key stays, the names go).
void TableFileSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  dvfuzz::PrepareHarness("seed_writer");
  dvfuzz::InstallFixtureDisks();
  const TDriveInfo first = DriveTable[0], second = DriveTable[1];
  std::uint8_t restart = 0;
  TResult err = rc::Ok;
  const TTableHolder mbr =
      TPartitionTable::Create(tablekind::Mbr, first.Drive, first.SectorsPerTrack, first.MaxSector, &restart, err);
  const TTableHolder logical = TExtendedPartitionTable::Create(first.Drive, dvfuzz::kFixtureExtendedFirst,
                                                               dvfuzz::kFixtureExtendedLast, &restart, err);
  const TTableHolder list = TPartitionTable::Create(tablekind::BootManager, second.Drive, second.SectorsPerTrack + 1u,
                                                    second.MaxSector, &restart, err);
  const std::pair<const char*, TTable*> saves[] = {{"mbr.bmt", mbr.get()},
                                                   {"logical.bmt", logical.get()},
                                                   {"list.bmt", list.get()},
                                                   {"mbr-over-list.bmt", list.get()},
                                                   {"mbr-over-list.bmt", mbr.get()}};
  for (const auto& [name, table] : saves) {
    if (table->SaveToFile((folder / name).string()) != rc::Ok) {
      std::fprintf(stderr, "seed_writer: %s could not be saved\n", name);
      std::exit(1);
    }
  }
}

// Archives as the zip_archive harness takes them: a byte that splits them into volumes first.
void ZipSeeds(const fs::path& folder, const std::vector<std::string>& implodeArgs) {
  using dvtest::ZipEntryLayout;
  fs::create_directories(folder);
  auto write = [&](const std::string& name, const std::vector<ZipEntryLayout>& entries, bool marker = false) {
    const dvtest::Bytes zip = dvtest::BuildZip(entries, marker);
    for (std::uint8_t split : {0x00, 0x01, 0x0B}) {
      std::string out(1, static_cast<char>(split));
      out.append(zip.begin(), zip.end());
      WriteFile(folder / (name + "-split-" + std::to_string(split)), out);
    }
  };
  const std::string kernel = "FreeDOS kernel\r\n" + std::string(600, 'K') + "\r\nEnde\r\n";
  auto imploded = [](const std::string& name, const dvtest::Bytes& stream, const dvtest::Bytes& contents) {
    ZipEntryLayout e;
    e.Name = name;
    e.Method = 10;
    e.Data = stream;
    e.Crc = dvtest::ZipCrc(contents);
    return e;
  };
  const dvtest::Bytes aiai = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
  write("stored-among-others", {dvtest::StoredEntry("COMMAND.COM", "command"), dvtest::StoredEntry("KERNEL.SYS", kernel),
                                dvtest::StoredEntry("CONFIG.SYS", "FILES=20\r\n")});
  write("imploded-published-stream", {imploded("KERNEL.SYS", aiai, dvtest::ToBytes("AIAIAIAIAIAIA"))});
  ZipEntryLayout streamed = dvtest::StoredEntry("KERNEL.SYS", kernel);
  streamed.Flags = 8;
  streamed.LocalCrcZero = true;
  streamed.Descriptor = {0x50, 0x4B, 0x07, 0x08};
  for (int i = 0; i < 4; ++i) streamed.Descriptor.push_back(static_cast<std::uint8_t>(streamed.Crc >> (8 * i)));
  for (int n = 0; n < 2; ++n)
    for (int i = 0; i < 4; ++i) streamed.Descriptor.push_back(static_cast<std::uint8_t>(kernel.size() >> (8 * i)));
  write("descriptor-with-signature", {dvtest::StoredEntry("AUTOEXEC.BAT", "@echo off"), streamed});
  ZipEntryLayout old = dvtest::StoredEntry("README", "text");
  old.Flags = 4;
  old.Descriptor = dvtest::Bytes(12, 0);
  ZipEntryLayout lower = dvtest::StoredEntry("kernel.sys", kernel);
  lower.ExternalAttributes = 0x21;  // read-only, archive
  lower.Extra = {0x55, 0x54, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  write("old-descriptor-lower-case-read-only", {old, lower}, true);
  // KERNEL.SYS as an implode tool nobody here wrote packs it.
  if (implodeArgs.size() >= 2) {
    std::ifstream in(implodeArgs[0], std::ios::binary);
    const dvtest::Bytes contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 1; i < implodeArgs.size(); ++i) {
      std::ifstream s(implodeArgs[i], std::ios::binary);
      const dvtest::Bytes stream((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
      write("imploded-" + fs::path(implodeArgs[i]).filename().string(),
            {dvtest::StoredEntry("COMMAND.COM", "command"), imploded("KERNEL.SYS", stream, contents)});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [CONTENTS STREAM...]\n", argv[0]);
    return 2;
  }
  DiskRecordSeeds(fs::path(argv[1]) / "disk_records");
  DiskLayoutSeeds(fs::path(argv[1]) / "disk_jobs");
  BootTrackSeeds(fs::path(argv[1]) / "boot_track");
  TableFileSeeds(fs::path(argv[1]) / "table_file");
  ZipSeeds(fs::path(argv[1]) / "zip_archive", std::vector<std::string>(argv + 2, argv + argc));
  return 0;
}
