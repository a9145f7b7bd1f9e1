// The independent walk of a disk's tables against the tools whose reading it copies: its sfdisk
// view against sfdisk, its kernel view against partx (libblkid reads like the kernel), on layouts
// where they part ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/disk_layouts.h"
#include "support/partition_image_builder.h"
#include "support/reference_walk.h"
#include "support/required_tool.h"
#include "support/temp_disks.h"

namespace {

using dvref::Listed;
using dvref::OwnerKind;

std::vector<Listed> PartxPartitions(const std::filesystem::path& image) {
  int code = 0;
  const std::string out = dvtest::RunCommand(
      "partx --show --noheadings --output START,SECTORS " + dvtest::ShellQuote(image.string()), &code);
  std::vector<Listed> parts;
  std::istringstream in(out);
  for (Listed p; in >> p.Start >> p.Size;) parts.push_back(p);
  EXPECT_TRUE(code == 0 || parts.empty()) << out;
  return dvref::Distinct(parts);
}

std::vector<Listed> SfdiskListed(const std::filesystem::path& image) {
  std::vector<Listed> parts;
  for (const dvtest::ToolPartition& p : dvtest::SfdiskPartitions(image)) parts.push_back({p.Start, p.Size});
  return dvref::Distinct(parts);
}

// The kernel's list as libblkid has it: without the drives beyond their extended partition.
std::vector<Listed> AsPartxLists(const dvref::ReaderView& kernel) {
  std::vector<Listed> parts;
  for (const Listed& p : kernel.Partitions)
    if (std::find(kernel.BeyondChain.begin(), kernel.BeyondChain.end(), p) == kernel.BeyondChain.end()) parts.push_back(p);
  return dvref::Distinct(parts);
}

bool Owns(const std::vector<dvref::OwnedSpan>& spans, std::uint64_t sector, OwnerKind kind) {
  for (const dvref::OwnedSpan& s : spans)
    if (s.Kind == kind && s.First <= sector && sector <= s.Last) return true;
  return false;
}

class ReferenceWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string m = dvtest::MissingTool({"sfdisk", "partx", "mkfs.fat", "mcopy"}); !m.empty()) {
      if (dvtest::UnderCi()) FAIL() << "missing tool " << m;
      GTEST_SKIP() << m << " is not installed";
    }
  }
  dvtest::TempDir dir_;
};

TEST_F(ReferenceWalk, ListsWhatSfdiskAndPartxListOnEveryLayout) {
  for (const dvtest::DiskLayout& layout : dvtest::DiskLayouts()) {
    SCOPED_TRACE(layout.Name);
    const auto image = dvtest::MakeLayoutImage(layout, dir_.Path());
    const dvref::DiskReading r = dvref::WalkImage(image);
    EXPECT_EQ(dvref::Distinct(r.Sfdisk.Partitions), SfdiskListed(image)) << "the sfdisk view differs from sfdisk";
    EXPECT_EQ(AsPartxLists(r.Kernel), PartxPartitions(image)) << "the kernel view differs from partx";
  }
}

// What the tools cannot show: which sectors each reader's walk owns as table sectors, and that
// the union keeps a drive only one reader lists.
TEST_F(ReferenceWalk, OwnsTheRecordsItReadsAndTheDrivesEitherReaderLists) {
  struct Case {
    const char* Layout;
    std::vector<std::pair<std::uint64_t, OwnerKind>> Owned;
    std::vector<std::uint64_t> Free;  // owned by no one
  };
  const std::vector<Case> cases = {
      {"chain-ending-at-a-zero-sector",
       {{10080, OwnerKind::Table}, {15120, OwnerKind::Table}, {15183, OwnerKind::Logical}},
       {}},
      {"chain-in-the-rest-of-a-primarys-cylinder",
       {{29800, OwnerKind::Table}, {29801, OwnerKind::Logical}, {30239, OwnerKind::Logical}},
       {30240}},
      {"ebr-with-a-data-entry-in-slot-2", {{15183, OwnerKind::Logical}, {20159, OwnerKind::Logical}}, {}},
      {"ebr-with-the-link-before-the-drive",
       {{10143, OwnerKind::Logical}, {15120, OwnerKind::Table}, {15183, OwnerKind::Logical}},
       {}},
      {"entry-at-cylinder-zero-head-zero", {{32, OwnerKind::Primary}}, {31, 10080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Layout);
    const auto layout = std::find_if(dvtest::DiskLayouts().begin(), dvtest::DiskLayouts().end(),
                                     [&](const dvtest::DiskLayout& l) { return std::string(l.Name) == c.Layout; });
    ASSERT_NE(layout, dvtest::DiskLayouts().end());
    const dvref::DiskReading r = dvref::WalkImage(dvtest::MakeLayoutImage(*layout, dir_.Path()));
    for (const auto& [sector, kind] : c.Owned)
      EXPECT_TRUE(Owns(r.Union, sector, kind)) << sector << " is no " << dvref::KindName(kind);
    for (std::uint64_t sector : c.Free)
      for (OwnerKind kind : {OwnerKind::Table, OwnerKind::Primary, OwnerKind::Container, OwnerKind::Logical})
        EXPECT_FALSE(Owns(r.Union, sector, kind)) << sector << " is owned as " << dvref::KindName(kind);
  }
}

// A loop of EBRs ends the walk when it comes back; the zero sector a chain ends at owns nothing;
// an unsigned EBR ends the kernel's walk but not sfdisk's.
TEST_F(ReferenceWalk, EndsAtLoopsZeroSectorsAndForTheKernelUnsignedRecords) {
  const auto image = dir_ / "chain.img";
  { std::ofstream(image, std::ios::binary); }
  std::filesystem::resize_file(image, 40 * 1008 * 512);
  dvtest::PartitionImageBuilder b({16, 63});
  b.Primary(0, 0x05, 10080, 30239);
  b.Ebr(10080, {10080, dvtest::LogicalDrive{10143, 15119}, 15120, 20159});
  b.Ebr(10080, {15120, dvtest::LogicalDrive{15183, 20159}, 10080, 15119});  // back to the first
  b.Record(15120).ClearSignature();
  b.WriteTo(image);
  const dvref::DiskReading r = dvref::WalkImage(image);
  EXPECT_EQ(dvref::Distinct(r.Sfdisk.Partitions), SfdiskListed(image));
  EXPECT_EQ(AsPartxLists(r.Kernel), PartxPartitions(image));
  EXPECT_FALSE(Owns(r.Kernel.Owned, 15183, OwnerKind::Logical));
  EXPECT_TRUE(Owns(r.Sfdisk.Owned, 15183, OwnerKind::Logical));
  EXPECT_TRUE(Owns(r.Union, 15120, OwnerKind::Table));
  EXPECT_EQ(r.Sfdisk.Partitions.size(), 3u) << "the loop is walked once";
}

}  // namespace
