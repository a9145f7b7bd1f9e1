/*
 * Checks the disk arithmetic and path helpers on plain values, without opening a device. The CHS
 * tests pass a hand-built drive record through the conversions in both directions and look at the
 * result code and the stored value separately, because a failed range check still delivers a
 * number.
 */
#include <gtest/gtest.h>

#include "engine/disk/disk.h"

namespace {

TDriveInfo Geometry(std::uint16_t c, std::uint16_t h, std::uint16_t s) {
  TDriveInfo i;
  i.Drive = 0x80;
  i.Cylinders = c;
  i.Heads = h;
  i.SectorsPerTrack = s;
  i.BytesPerSector = 512;
  // MaxSector is derived from the same three numbers, so the record's limit and its geometry
  // agree.
  i.MaxSector = GeometryMaxSector(c, h, s);
  return i;
}

TEST(Chs, ToSectorChecksAndStillComputes) {
  TDriveInfo g = Geometry(100, 16, 63);
  struct Case { TCHS chs; TResult code; std::uint32_t sector; } cases[] = {
      {{0, 0, 1}, 0, 0},
      {{1, 2, 3}, 0, (1 * 16 + 2) * 63 + 2},
      {{101, 0, 1}, 0, 101 * 16 * 63},        // Cylinders + 1 still passes
      {{102, 0, 1}, 158, 102 * 16 * 63},      // Cylinders + 2 does not, but is computed
      {{0, 16, 1}, 158, 16 * 63},
      {{0, 0, 0}, 158, 0},                    // sector 0: 158 with sector number 0
      {{0, 0, 64}, 158, 63},
  };
  for (const auto& c : cases) {
    // The preset 12345 matches no expected sector, so a conversion that reported 158 without
    // storing its result would show up.
    std::uint32_t sector = 12345;
    EXPECT_EQ(ChsToLba(g, c.chs, sector), c.code) << c.chs.Cylinder << "/" << c.chs.Head << "/" << c.chs.Sector;
    EXPECT_EQ(sector, c.sector);
  }
}

TEST(Chs, FromSector) {
  TDriveInfo g = Geometry(100, 16, 63);
  TCHS chs;
  // The offset 7 comes back as sector 8 because CHS sectors count from 1 while linear ones count
  // from 0.
  EXPECT_EQ(LbaToChs(g, (5 * 16 + 3) * 63 + 7, chs), 0);
  EXPECT_EQ(chs.Cylinder, 5u);
  EXPECT_EQ(chs.Head, 3u);
  EXPECT_EQ(chs.Sector, 8u);
  EXPECT_EQ(LbaToChs(g, 102u * 16 * 63, chs), 158);
  EXPECT_EQ(chs.Cylinder, 102u);  // stored even when the check fails
  EXPECT_EQ(LbaToChs(Geometry(100, 0, 63), 5, chs), 200);
  EXPECT_EQ(LbaToChs(Geometry(100, 16, 0), 5, chs), 200);
}

TEST(Chs, MaxSectorNeverWraps) {
  EXPECT_EQ(GeometryMaxSector(0, 16, 63), 0u);
  EXPECT_EQ(GeometryMaxSector(1, 1, 1), 0u);
  EXPECT_EQ(GeometryMaxSector(1024, 255, 63), 1024u * 255 * 63 - 1);
  EXPECT_EQ(GeometryMaxSector(65535, 65535, 65535), 0xFFFFFFFFu);  // beyond 32 bits: the largest, not wrapped
}

TEST(Paths, PathDrive) {
  struct Case { const char* path; DriveNum drive; } cases[] = {
      {"c:\\temp\\x.mbr", drv::None}, {" C:\\x.mbr", 0x43}, {"Z:\\a", 0x5A},
      {"\\\\server\\share\\x", drv::None}, {"x.mbr", drv::None}, {"", drv::None}, {"D:x", 0x44},
  };
  // A lower-case "c:" gives no drive, whereas a leading blank before "C:" is skipped.
  for (const auto& c : cases) EXPECT_EQ(GetPathDrive(c.path), c.drive) << c.path;
}

TEST(Paths, DriveRoot) {
  std::string root;
  GetDriveRoot(0x00, root);
  EXPECT_EQ(root, "A:\\");
  GetDriveRoot(0x01, root);
  EXPECT_EQ(root, "B:\\");
  GetDriveRoot(0x45, root);
  EXPECT_EQ(root, "E:\\");
  GetDriveRoot(0x80, root);
  EXPECT_EQ(root, "");
}

}  // namespace
