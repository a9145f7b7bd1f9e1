// The engine's picture of what a disk holds against the independent walk of the kernel's and
// sfdisk's reading: every sector either reader gives to someone is owned in the picture, with a
// kind that fits, and the picture owns nothing that no reader lists. Over the layouts where the
// readers part ways, the fuzz seeds' tables, and the regression inputs of the disk fuzz targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/tables/disk_picture.h"
#include "support/disk_layouts.h"
#include "support/reference_walk.h"
#include "support/required_tool.h"
#include "support/temp_disks.h"

namespace {

namespace fs = std::filesystem;
using dvref::OwnerKind;

bool Fits(OwnerKind reader, TOwnerKind picture) {
  switch (reader) {
    case OwnerKind::Table: return picture == TOwnerKind::Record;
    // sfdisk walks only the first extended entry: to it a second one is a plain primary.
    case OwnerKind::Primary: return picture == TOwnerKind::Primary || picture == TOwnerKind::Container;
    case OwnerKind::Container: return picture == TOwnerKind::Container;
    case OwnerKind::Logical: return picture == TOwnerKind::Logical;
  }
  return false;
}

struct Span {
  std::uint64_t First, Last;
};

// The part of First..Last that Covers leaves uncovered (its first such sector), if any.
std::optional<std::uint64_t> Uncovered(std::uint64_t first, std::uint64_t last, std::vector<Span> covers) {
  std::sort(covers.begin(), covers.end(), [](const Span& a, const Span& b) { return a.First < b.First; });
  std::uint64_t next = first;
  for (const Span& c : covers) {
    if (c.First > next) break;
    if (c.Last >= next) next = c.Last + 1;
    if (next > last) return std::nullopt;
  }
  return next;
}

std::string Describe(const TDiskPicture& picture) {
  std::string out;
  for (const TOwnedRange& r : picture.Owned)
    out += " [" + std::to_string(int(r.Kind)) + " " + std::to_string(r.First) + "-" + std::to_string(r.Last) + "]";
  return out;
}

// Holds the picture of disk 80h against the walk of its image (both clipped to the disk).
void ExpectPictureMatchesWalk(const dvtest::TempDisks& disks) {
  const TDriveInfo info = disks.Info(0);
  const std::uint64_t end = info.MaxSector;
  TDiskPicture picture;
  ASSERT_EQ(ReadDiskPicture(info, picture), rc::Ok);
  const dvref::DiskReading walk = dvref::WalkImage(disks.ImagePath(0));
  for (const dvref::OwnedSpan& s : walk.Union) {
    if (s.First > end) continue;
    std::vector<Span> fitting;
    for (const TOwnedRange& r : picture.Owned)
      if (Fits(s.Kind, r.Kind)) fitting.push_back({r.First, r.Last});
    if (const auto gap = Uncovered(s.First, std::min<std::uint64_t>(s.Last, end), fitting))
      ADD_FAILURE() << "sector " << *gap << " of the " << s << " a reader lists is not owned as one in the picture:"
                    << Describe(picture);
  }
  std::vector<Span> listed;
  for (const dvref::OwnedSpan& s : walk.Union) listed.push_back({s.First, s.Last});
  for (const TOwnedRange& r : picture.Owned) {
    if (r.First > end || (r.Kind == TOwnerKind::Record && r.First == 0 && r.Last == 0)) continue;
    if (const auto gap = Uncovered(r.First, std::min<std::uint64_t>(r.Last, end), listed))
      ADD_FAILURE() << "the picture owns sector " << *gap << " (kind " << int(r.Kind) << ", " << r.First << "-" << r.Last
                    << ") that no reader lists";
  }
}

void WriteSector(const fs::path& image, std::uint64_t sector, const std::uint8_t* bytes) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(sector * 512));
  f.write(reinterpret_cast<const char*>(bytes), 512);
  ASSERT_TRUE(f.good()) << image;
}

TEST(DiskPicture, OwnsWhatEveryReaderListsOnTheLayoutsWhereTheyPartWays) {
  if (const std::string m = dvtest::MissingTool({"sfdisk", "mkfs.fat", "mcopy"}); !m.empty()) {
    if (dvtest::UnderCi()) FAIL() << "missing tool " << m;
    GTEST_SKIP() << m << " is not installed";
  }
  for (const dvtest::DiskLayout& layout : dvtest::DiskLayouts()) {
    SCOPED_TRACE(layout.Name);
    dvtest::TempDisks disks({{layout.Cylinders, layout.Heads, layout.SectorsPerTrack}});
    layout.Build(disks.ImagePath(0));
    disks.Restart();
    ExpectPictureMatchesWalk(disks);
  }
}

// The disks of the disk fuzz targets, in their order (the first byte of an input picks one).
const dvtest::DiskSpec kFuzzDisks[] = {{1024, 255, 63}, {4000, 16, 63}, {1100, 240, 63}};

TEST(DiskPicture, OwnsWhatEveryReaderListsOnTheFuzzSeedsTables) {
  for (const dvtest::DiskSpec& d : kFuzzDisks)
    for (const dvtest::TableLayout& layout : dvtest::SeedTableLayouts(d.Heads, d.SectorsPerTrack, d.Cylinders)) {
      SCOPED_TRACE(layout.Name + " at " + std::to_string(d.Heads) + " heads");
      dvtest::TempDisks disks({d});
      for (const auto& [lba, record] : layout.Tables.Records())
        if (lba < std::uint64_t{d.Cylinders} * d.Heads * d.SectorsPerTrack)
          WriteSector(disks.ImagePath(0), lba, record.Bytes.data());
      disks.Restart();
      ExpectPictureMatchesWalk(disks);
    }
}

// The committed inputs of the disk fuzz targets: a byte that picks the disk, then records of a
// 4-byte sector number and 512 bytes (disk_jobs: four job bytes before the records).
TEST(DiskPicture, OwnsWhatEveryReaderListsOnTheDiskFuzzRegressions) {
  for (const auto& [target, jobBytes] : {std::pair{"disk_records", 0}, std::pair{"disk_jobs", 4}}) {
    const fs::path folder = fs::path(DV_SOURCE_DIR) / "fuzz" / "regressions" / target;
    if (!fs::is_directory(folder)) continue;
    for (const auto& file : fs::directory_iterator(folder)) {
      SCOPED_TRACE(file.path().string());
      std::ifstream in(file.path(), std::ios::binary);
      const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
      if (data.size() < 1u + jobBytes) continue;
      const dvtest::DiskSpec d = kFuzzDisks[data[0] % std::size(kFuzzDisks)];
      const std::uint64_t sectors = std::uint64_t{d.Cylinders} * d.Heads * d.SectorsPerTrack;
      dvtest::TempDisks disks({d});
      for (std::size_t at = 1 + jobBytes; at + 516 <= data.size(); at += 516) {
        const std::uint8_t* r = data.data() + at;
        const std::uint32_t sector = r[0] | (r[1] << 8) | (r[2] << 16) | (std::uint32_t{r[3]} << 24);
        WriteSector(disks.ImagePath(0), sector % sectors, r + 4);
      }
      disks.Restart();
      ExpectPictureMatchesWalk(disks);
    }
  }
}

}  // namespace
