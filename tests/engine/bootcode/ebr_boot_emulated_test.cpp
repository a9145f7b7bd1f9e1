// The EBR boot code under an emulated BIOS: exact reads, retries and the read-error path.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "bios_emulator.h"
#include "chain_disk.h"
#include "engine/bootcode/code_resources.h"

namespace bootcode_test {
namespace {

// Keeps order and repeats, so the tests can check the path through the chain and count retries.
std::vector<std::uint32_t> ReadLbas(const EmulatedBoot& boot) {
  std::vector<std::uint32_t> lbas;
  for (const DiskRead& r : boot.Reads) lbas.push_back(r.Lba);
  return lbas;
}

TEST(EbrBootEmulated, CodeResourceIs446BytesAndMbrCodeIsAbsent) {
  auto ebr = FindCodeResource("BEBootstrapAsmCode");
  ASSERT_TRUE(ebr.has_value());
  // 446 bytes fill the sector exactly up to the partition table, so the code can be put in sector
  // 0 without touching the entries.
  EXPECT_EQ(ebr->size(), 446u);
  EXPECT_FALSE(FindCodeResource("BSBootstrapAsmCode").has_value());
}

TEST(EbrBootEmulated, ExtendedReadsWalkTheChainAndKeepDl) {
  ChainLayout layout;
  // Not the default 80h, so code that used a fixed drive number instead of the one in DL would
  // fail here.
  layout.Unit = 0x81;
  ChainDisk d = MakeChainDisk(layout);
  EmulatorOptions options;
  options.BootDrive = 0x81;
  EmulatedBoot boot = RunEmulated(d.Disk, options);

  ASSERT_EQ(boot.How, EmulatedBoot::End::BootSectorEntered) << boot.Screen;
  EXPECT_EQ(boot.Entered[0x1F0], LogicalId(2));
  EXPECT_EQ(boot.DriveAtEntry, 0x81);
  // Logical drive 2 is the active one, so the walk stops at its EBR: 0, 16065, 32130, 48195, then
  // the boot sector at 48258. The fourth EBR must not be read.
  const std::vector<std::uint32_t> expected = {0, d.Ebrs[0], d.Ebrs[1], d.Ebrs[2], d.Logicals[2]};
  EXPECT_EQ(ReadLbas(boot), expected);
  for (const DiskRead& r : boot.Reads) {
    EXPECT_EQ(r.Function, 0x42);
    EXPECT_EQ(r.Drive, 0x81);
  }
}

// Without extensions the start CHS of the entry leading to a sector is what is read, even where
// it disagrees with the relative start: the logical drive's CHS here points to another sector.
TEST(EbrBootEmulated, ChsReadsUseTheStartChsOfEachEntry) {
  ChainDisk d = MakeChainDisk(ChainLayout{});
  const std::uint32_t elsewhere = d.Logicals[3] + 5;
  // 55h is a number no other boot sector of the disk reports, so it proves which one was loaded.
  PutSignalSector(d.Disk, elsewhere, 0x55, 0x80);
  const auto chs = dvtest::ChsBytes(d.Disk.Geo(), elsewhere);
  // Byte 1 of the entry begins the start CHS. Only these bytes change; the relative start stays 63
  // and still leads to logical drive 2.
  d.Disk.Put(d.Ebrs[2], 446 + 1, chs);

  EmulatorOptions options;
  options.Extensions = false;
  EmulatedBoot chsBoot = RunEmulated(d.Disk, options);
  ASSERT_EQ(chsBoot.How, EmulatedBoot::End::BootSectorEntered) << chsBoot.Screen;
  EXPECT_EQ(chsBoot.Entered[0x1F0], 0x55);
  const std::vector<std::uint32_t> expected = {0, d.Ebrs[0], d.Ebrs[1], d.Ebrs[2], elsewhere};
  EXPECT_EQ(ReadLbas(chsBoot), expected);
  for (const DiskRead& r : chsBoot.Reads) EXPECT_EQ(r.Function, 0x02);

  // The same disk with extensions goes by the relative start and ignores the altered CHS.
  EmulatedBoot lbaBoot = RunEmulated(d.Disk, EmulatorOptions{});
  EXPECT_EQ(lbaBoot.Entered[0x1F0], LogicalId(2));
}

TEST(EbrBootEmulated, ReadErrorsAreRetriedThreeTimes) {
  ChainDisk d = MakeChainDisk(ChainLayout{});
  EmulatorOptions options;
  // Two failures are the most that three attempts can survive: the third read succeeds, which
  // gives three reads of this sector and one reset after each failure.
  options.FailingReads[d.Ebrs[1]] = 2;
  EmulatedBoot boot = RunEmulated(d.Disk, options);
  ASSERT_EQ(boot.How, EmulatedBoot::End::BootSectorEntered) << boot.Screen;
  EXPECT_EQ(boot.Entered[0x1F0], LogicalId(2));
  auto lbas = ReadLbas(boot);
  EXPECT_EQ(std::count(lbas.begin(), lbas.end(), d.Ebrs[1]), 3);
  EXPECT_EQ(boot.Resets, 2);
}

TEST(EbrBootEmulated, FailedReadsEndWithTheTextThatFitsTheBuffer) {
  struct Case {
    const char* Name;
    bool Signature;  // the failing sector still ends in 55h AAh
    const char* Text;
  };
  const Case cases[] = {
      {"error reported, signature read", true, "Fehler beim Laden des Betriebssystems!"},
      {"error reported, no signature", false, "Betriebssystem fehlt!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ChainDisk d = MakeChainDisk(ChainLayout{});
    // The emulator fills the buffer even when it reports an error, so the code still sees whether
    // the signature is there, and that decides the text.
    if (!c.Signature) d.Disk.At(d.Logicals[2])[510] = 0;
    EmulatorOptions options;
    // The sector never recovers, so the count of 3 below shows that the code gives up after its
    // third attempt.
    options.FailingReads[d.Logicals[2]] = INT_MAX;
    EmulatedBoot boot = RunEmulated(d.Disk, options);
    EXPECT_EQ(boot.How, EmulatedBoot::End::Int18);
    EXPECT_EQ(boot.Screen, c.Text);
    EXPECT_TRUE(boot.KeyWaited);
    auto lbas = ReadLbas(boot);
    EXPECT_EQ(std::count(lbas.begin(), lbas.end(), d.Logicals[2]), 3);
  }
}

// A chain whose last link points back to an earlier EBR must not keep the machine looping.
TEST(EbrBootEmulated, LoopingChainEndsWithTableError) {
  ChainLayout layout;
  // With no active logical drive nothing stops the walk early, so it reaches the last EBR and its
  // link.
  layout.ActiveLogical = -1;
  ChainDisk d = MakeChainDisk(layout);
  // The relative start is 32130 - 16065 = 16065, which leads from EBR 3 back to EBR 1. The code
  // has to end this by itself and show the table error.
  d.Disk.PutEntry(d.Ebrs[3], 1, 0x00, 0x05, d.Ebrs[1] - d.Ebrs[0], 16065, d.Ebrs[1],
                  d.Ebrs[1] + 16064);
  EmulatedBoot boot = RunEmulated(d.Disk, EmulatorOptions{});
  EXPECT_EQ(boot.How, EmulatedBoot::End::Int18);
  EXPECT_EQ(boot.Screen, "Fehler in Partitionstabelle!");
}

}  // namespace
}  // namespace bootcode_test
