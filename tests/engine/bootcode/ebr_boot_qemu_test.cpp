// The EBR boot code booting real disk images in qemu (SeaBIOS).
#include <gtest/gtest.h>

#include "chain_disk.h"

namespace bootcode_test {
namespace {

QemuRun Boot(const ChainDisk& d, BootFrom from, const std::string& waitForText = {}) {
  // Must live until BootInQemu returns, because both the image and the screen file lie in it.
  TempFolder dir;
  const auto image = dir / "disk.img";
  // The chain fills only 180 sectors on a floppy; qemu picks the floppy format by image size, so
  // the file is padded to the 2880 sectors of a 1.44 MB disk.
  d.Disk.Write(image, from == BootFrom::Floppy ? 2880 : d.TotalSectors);
  return BootInQemu(image, from, waitForText);
}

TEST(EbrBootQemu, StartsTheActivePrimaryLikeAnMbrCode) {
  ChainLayout layout;
  layout.PrimaryActive = true;
  layout.ExtendedActive = false;
  QemuRun run = Boot(MakeChainDisk(layout), BootFrom::HardDisk);
  // An empty DebugExit compares unequal to the number, so a boot that hangs fails here too.
  EXPECT_EQ(run.DebugExit, kPrimaryId) << run.Screen;
}

TEST(EbrBootQemu, FollowsTheChainToTheActiveLogicalDrive) {
  for (std::uint8_t type : {0x05, 0x0F}) {
    SCOPED_TRACE(int(type));
    ChainLayout layout;
    layout.ExtendedType = type;
    QemuRun run = Boot(MakeChainDisk(layout), BootFrom::HardDisk);
    EXPECT_EQ(run.DebugExit, LogicalId(2)) << run.Screen;
  }
}

// SeaBIOS has no INT 13h extensions for floppies: every read is a CHS read.
TEST(EbrBootQemu, FloppyWithoutExtensionsUsesChsReads) {
  ChainLayout layout;
  layout.Geo = kFloppy144;
  layout.Unit = 0x00;
  // The last drive, so all four EBRs are needed: with 36 sectors per cylinder its boot sector is
  // at 144 + 18 = 162.
  layout.ActiveLogical = 3;
  QemuRun run = Boot(MakeChainDisk(layout), BootFrom::Floppy);
  EXPECT_EQ(run.DebugExit, LogicalId(3)) << run.Screen;
}

TEST(EbrBootQemu, ShowsTheFailureTexts) {
  struct Case {
    const char* Name;
    ChainLayout Layout;
    bool DropLogicalSignature;
    const char* Text;
  };
  ChainLayout noActiveEntry;
  noActiveEntry.ExtendedActive = false;
  ChainLayout noActiveLogical;
  noActiveLogical.ActiveLogical = -1;
  const Case cases[] = {
      {"no active entry", noActiveEntry, false, "Fehler in Partitionstabelle!"},
      {"no active logical drive", noActiveLogical, false, "Fehler in Partitionstabelle!"},
      {"boot sector without 55AA", ChainLayout{}, true, "Betriebssystem fehlt!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ChainDisk d = MakeChainDisk(c.Layout);
    if (c.DropLogicalSignature) d.Disk.At(d.Logicals[2])[511] = 0;
    // The failure paths do not end qemu, so the run waits for the text and is stopped once it
    // shows.
    QemuRun run = Boot(d, BootFrom::HardDisk, c.Text);
    EXPECT_NE(run.Screen.find(c.Text), std::string::npos) << run.Screen;
    // A signal sector that had been started would have left a value here.
    EXPECT_FALSE(run.DebugExit.has_value());
  }
}

}  // namespace
}  // namespace bootcode_test
