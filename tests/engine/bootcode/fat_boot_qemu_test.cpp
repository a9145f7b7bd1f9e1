// The FAT boot-sector templates: their byte layout, and boots in qemu of volumes made by
// mkfs.fat into which the template ranges were copied as the formatter copies them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "boot_test_support.h"
#include "engine/bootcode/code_resources.h"
#include "engine/fs/bootcode/fat_boot_templates.h"

namespace bootcode_test {
namespace {

const char kNoSystemText[] = "Kein System auf dem Datenträger";  // SeaBIOS shows CP437 as UTF-8

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

void Shell(const std::string& command) {
  std::string output;
  ASSERT_EQ(RunShell(command, &output), 0) << command << "\n" << output;
}

// Copies the template ranges into sector 0 of the image (and for FAT32 the second sector to
// sector 2), as the formatter does with kind 1 or 2.
void Install(const std::filesystem::path& image, FatBootTemplate which) {
  std::vector<std::uint8_t> boot = ReadSectors(image, 0, 1);
  const auto code = GetFatBootTemplate(which);
  switch (which) {
    case FatBootTemplate::DosFat12:
    case FatBootTemplate::DosFat16:
      CopyRanges(boot, code, {{0, 10}, {54, 511}});
      break;
    case FatBootTemplate::DosFat32: {
      CopyRanges(boot, code, {{0, 10}, {82, 511}});
      WriteSectors(image, 2, GetFatBootTemplate(FatBootTemplate::DosFat32Second));
      break;
    }
    case FatBootTemplate::FreeDosFat12:
      // The serial number (39-42) and the label (43-53) stay the volume's.
      CopyRanges(boot, code, {{0, 10}, {38, 38}, {54, 511}});
      break;
    case FatBootTemplate::DosFat32Second:
      break;
  }
  WriteSectors(image, 0, boot);
}

void ExpectFsckClean(const std::filesystem::path& image) {
  std::string output;
  EXPECT_EQ(RunShell("fsck.fat -n " + Quote(image), &output), 0) << output;
}

TEST(FatBootTemplates, KeepTheLayoutTheFormatterCopies) {
  struct Case {
    FatBootTemplate Which;
    std::size_t TypeAt;  // where the type string lies, the code follows it
    const char* Type;
  };
  const Case cases[] = {
      {FatBootTemplate::DosFat12, 54, "FAT12   "},
      {FatBootTemplate::DosFat16, 54, "FAT16   "},
      {FatBootTemplate::DosFat32, 82, "FAT32   "},
      {FatBootTemplate::FreeDosFat12, 54, "FAT12   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    const auto t = GetFatBootTemplate(c.Which);
    EXPECT_EQ(t[510], 0x55);
    EXPECT_EQ(t[511], 0xAA);
    EXPECT_EQ(std::memcmp(&t[c.TypeAt], c.Type, 8), 0);
    // A short jump over the volume's BPB into the template's own bytes.
    EXPECT_EQ(t[0], 0xEB);
    EXPECT_EQ(t[2], 0x90);
    EXPECT_GE(2u + t[1], c.TypeAt + 8);
  }
  const auto second = GetFatBootTemplate(FatBootTemplate::DosFat32Second);
  EXPECT_EQ(second[510], 0x55);
  EXPECT_EQ(second[511], 0xAA);
}

TEST(FatBootQemu, KindOneSaysTheDiskHoldsNoSystem) {
  struct Case {
    FatBootTemplate Which;
    const char* Mkfs;
    BootFrom From;
  };
  const Case cases[] = {
      {FatBootTemplate::DosFat12, "mkfs.fat -C -F 12 -n NOSYS12 {} 1440", BootFrom::Floppy},
      {FatBootTemplate::DosFat16, "mkfs.fat -C -F 16 -n NOSYS16 {} 32768", BootFrom::HardDisk},
      {FatBootTemplate::DosFat32, "mkfs.fat -C -F 32 -n NOSYS32 {} 65536", BootFrom::HardDisk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mkfs);
    TempFolder dir;
    const auto image = dir / "volume.img";
    std::string mkfs = c.Mkfs;
    mkfs.replace(mkfs.find("{}"), 2, Quote(image));
    Shell(mkfs);
    Install(image, c.Which);
    ExpectFsckClean(image);
    QemuRun run = BootInQemu(image, c.From, kNoSystemText);
    EXPECT_NE(run.Screen.find(kNoSystemText), std::string::npos) << run.Screen;
  }
}

// A FAT12 volume of the given size with KERNEL.SYS (the stand-in, 100 KiB) behind a deleted
// file, so that it is split, and the loader installed. mkfsOptions give cluster size and geometry.
std::filesystem::path MakeSystemVolume(const TempFolder& dir, std::uint32_t sectors,
                                       const std::string& mkfsOptions, bool withKernel) {
  const auto image = dir / "volume.img";
  const auto filler = dir / "filler.bin";
  WriteFile(filler, std::vector<std::uint8_t>(3000, 0xE5));
  const std::string i = " -i " + Quote(image) + " ";
  std::string script = "truncate -s " + std::to_string(sectors * 512ull) + " " + Quote(image) +
                       " && mkfs.fat -F 12 -n RESCUE -i 1234ABCD " + mkfsOptions + " " +
                       Quote(image) + " && mcopy" + i + Quote(filler) + " ::A.BIN && mcopy" + i +
                       Quote(filler) + " ::B.BIN && mdel" + i + "::A.BIN";
  if (withKernel) script += " && mcopy" + i + Quote(BOOTCODE_KERNEL_BIN) + " ::KERNEL.SYS";
  Shell("export MTOOLS_SKIP_CHECK=1; " + script);
  Install(image, FatBootTemplate::FreeDosFat12);
  return image;
}

std::filesystem::path MakeSystemFloppy(const TempFolder& dir, int sectorsPerCluster, bool withKernel) {
  return MakeSystemVolume(dir, 2880, "-s " + std::to_string(sectorsPerCluster), withKernel);
}

TEST(FatBootQemu, KernelLoaderStartsKernelSysAsFreeDosExpects) {
  for (int sectorsPerCluster : {1, 4}) {
    SCOPED_TRACE(sectorsPerCluster);
    TempFolder dir;
    const auto image = MakeSystemFloppy(dir, sectorsPerCluster, true);
    ExpectFsckClean(image);
    std::string info;
    RunShell("MTOOLS_SKIP_CHECK=1 minfo -i " + Quote(image), &info);
    EXPECT_NE(info.find("serial number: 1234ABCD"), std::string::npos) << info;
    EXPECT_NE(info.find("disk label=\"RESCUE     \""), std::string::npos) << info;

    QemuRun run = BootInQemu(image, BootFrom::Floppy);
    // Started at 0060h:0000h with BL = DL = 0 and SS:BP on the boot sector.
    EXPECT_EQ(run.DebugExit, 0x20) << run.Screen;
  }
}

// A FAT12 partition from sector 63 of a hard disk whose MBR code area holds the EBR code: the
// loader reads through the hidden sectors and the BIOS geometry and passes unit 80h.
TEST(FatBootQemu, KernelLoaderStartsKernelSysFromAHardDiskPartition) {
  TempFolder dir;
  constexpr std::uint32_t kStart = 63;
  constexpr std::uint32_t kDiskSectors = 65536;
  const auto volume = MakeSystemVolume(dir, kDiskSectors - kStart, "-s 32 -h 63 -g 255/63", true);
  ExpectFsckClean(volume);

  DiskImage disk(kHardDisk);
  disk.Put(0, 0, *FindCodeResource("BEBootstrapAsmCode"));
  disk.PutEntry(0, 0, 0x80, 0x01, kStart, kDiskSectors - kStart, kStart, kDiskSectors - 1);
  const auto image = dir / "disk.img";
  disk.Write(image, kDiskSectors);
  Shell("dd status=none conv=notrunc bs=512 seek=" + std::to_string(kStart) + " if=" +
        Quote(volume) + " of=" + Quote(image));

  QemuRun run = BootInQemu(image, BootFrom::HardDisk);
  EXPECT_EQ(run.DebugExit, 0x30) << run.Screen;  // BL = DL = 80h
}

TEST(FatBootQemu, KernelLoaderReportsAMissingKernel) {
  TempFolder dir;
  const auto image = MakeSystemFloppy(dir, 1, false);
  QemuRun run = BootInQemu(image, BootFrom::Floppy, "KERNEL.SYS fehlt.");
  EXPECT_NE(run.Screen.find("KERNEL.SYS fehlt."), std::string::npos) << run.Screen;
  EXPECT_FALSE(run.DebugExit.has_value());
}

}  // namespace
}  // namespace bootcode_test
