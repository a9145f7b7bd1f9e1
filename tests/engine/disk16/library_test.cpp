// The 16-bit disk library as the program loads it: geometry rules, presence, transfers, drive
// letters, the diagnostics block and the Windows NT refusal, on the PC machine model.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "library_fixture.h"
#include "support/temp_disks.h"

namespace {

using namespace wdtest;

// What one disk's record must hold. Max is the number of the last sector, not a count. Ext is the
// ExtFlag: with 1 transfers go out as functions 42h and 43h, with 0 as CHS calls such as 02h.
struct Geometry {
  std::uint16_t C, H, S;
  std::uint32_t Max;
  std::uint8_t Ext;
};

// Quirks changes the machine after its disk is added and before the library loads. Disk stands
// last with a default, so that a case gives it only when it needs another size.
struct GeometryCase {
  const char* Name;
  std::function<void(win::MachineQuirks&)> Quirks;
  Geometry Expected;
  std::array<std::uint32_t, 3> Disk = {1000, 16, 63};  // cylinders, heads, sectors per track
};

// GoogleTest prints a failing parameter through this overload. Without it the case would show up
// as raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.Name; }

constexpr std::uint32_t kDisk = 1000 * 16 * 63;  // sectors of the 1000/16/63 disk of every case

// Builds an answer to function 48h. The total is 64 bits wide because one case needs 8521760 x
// 1008 = 8,589,934,080 sectors, which does not fit in 32.
win::Fn48Answer Fn48(std::uint16_t flags, std::uint32_t c, std::uint32_t h, std::uint32_t s, std::uint64_t total) {
  win::Fn48Answer a;
  a.Flags = flags;
  a.Cylinders = c;
  a.Heads = h;
  a.SectorsPerTrack = s;
  a.TotalSectors = total;
  return a;
}

class GeometryRules : public ::testing::TestWithParam<GeometryCase> {};

// One disk, one load, one record. The unary plus hands the assertions a promoted copy: they bind
// no reference to the record's field, and byte fields print as numbers rather than characters.
TEST_P(GeometryRules, RecordOfTheChosenMethod) {
  win::DeviceMap map;
  // Platform 1 is Windows 95/98, where the 16-bit library does the disk work.
  map.Platform = 1;
  const auto& disk = GetParam().Disk;
  AddDisk(map, disk[0], disk[1], disk[2]);
  GetParam().Quirks(map.Quirks);
  Library lib(map);
  // A Win16 module handle below 32 is a load error, so nothing after this line would mean
  // anything.
  ASSERT_GE(lib.Handle(), 32);
  TDriveInfo info = lib.Info(0x80);
  const Geometry& e = GetParam().Expected;
  EXPECT_EQ(info.Drive, 0x80);
  EXPECT_EQ(+info.Cylinders, e.C);
  EXPECT_EQ(+info.Heads, e.H);
  EXPECT_EQ(+info.SectorsPerTrack, e.S);
  EXPECT_EQ(+info.MaxSector, e.Max);
  EXPECT_EQ(+info.ExtFlag, e.Ext);
  EXPECT_EQ(+info.BytesPerSector, 512);
  EXPECT_EQ(+info.Handle, -1);
  // DOS memory taken for the BIOS calls must be given back by the time the record is returned.
  EXPECT_EQ(lib.Machine().DosBlocksInUse(), 0u);
}

// Tables with 31 sectors per track are never raised (function 48h reports 63), so M is C x 992 - 1
// against X = 1007999 of the extended-parameter method.
INSTANTIATE_TEST_SUITE_P(
    Library, GeometryRules,
    ::testing::Values(
        GeometryCase{"Defaults", [](auto&) {}, {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"TableMethodTrusted", [](auto& q) { q.Tables[0] = Table(500, 32, 63, 500, 32, 63); },
                     {500, 32, 63, kDisk - 1, 1}},
        GeometryCase{"TableAt099Passes", [](auto& q) { q.Tables[0] = Table(1006, 32, 31, 1006, 32, 31); },
                     {1006, 32, 31, 1006 * 992 - 1, 1}},
        GeometryCase{"TableBelow099Fails", [](auto& q) { q.Tables[0] = Table(1005, 32, 31, 1005, 32, 31); },
                     {1000, 16, 63, kDisk - 1, 1}},
        // Passed, but bounded by the disk's total: the table's last cylinders lie beyond it.
        GeometryCase{"TableAt101Passes", [](auto& q) { q.Tables[0] = Table(1026, 32, 31, 1026, 32, 31); },
                     {kDisk / 992, 32, 31, kDisk - 1, 1}},
        GeometryCase{"TableAbove101Fails", [](auto& q) { q.Tables[0] = Table(1027, 32, 31, 1027, 32, 31); },
                     {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"OnlyTableBeyondFC0000hIsNotTested",
                     [](auto& q) { q.Tables[0] = Table(16400, 16, 63, 16400, 16, 63); },
                     {16400, 16, 63, 16400u * 1008 - 1, 1}},
        GeometryCase{"InvalidTableChecksum", [](auto& q) { q.Tables[0] = Table(500, 32, 63, 500, 32, 63, false); },
                     {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"TableWithoutSectors", [](auto& q) { q.Tables[0] = Table(500, 32, 0, 500, 32, 63); },
                     {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"NoTableVector", [](auto& q) { q.NoTableVector[0] = true; }, {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"RaiseByPhysicalGeometry",
                     [](auto& q) {
                       // The first three numbers are the table's logical geometry, the last three
                       // its physical one. The physical 1000 cylinders raise the logical 500 to
                       // 999, so the last sector is 999 x 1008 - 1 = 1,006,991.
                       q.Tables[0] = Table(500, 16, 63, 1000, 16, 63);
                       q.Disks[0].Fn48 = Fn48(0, 0, 0, 0, kDisk);  // no CHS fields: no second raise
                     },
                     {999, 16, 63, 999 * 1008 - 1, 1}},
        GeometryCase{"RaiseByFunction48Total", [](auto& q) { q.Tables[0] = Table(500, 16, 63, 500, 16, 63); },
                     {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"RaiseStopsAtTheLargestCylinderCount",
                     [](auto& q) {
                       q.Tables[0] = Table(500, 16, 63, 500, 16, 63);
                       // This total holds 65,539 whole cylinders of 1008 sectors. The 16-bit
                       // cylinder field ends at 65,535, and the last sector follows that limit:
                       // 65535 x 1008 - 1 = 66,059,279.
                       q.Disks[0].Fn48 = Fn48(2, 65540, 16, 63, 65535u * 1008 + 5000);
                     },
                     {65535, 16, 63, 65535u * 1008 - 1, 1}},
        GeometryCase{"LargeDiskWithoutUsableExtensionsUsesFunction08",
                     [](auto& q) {
                       q.Disks[0].Extensions = win::DiskExtensions::Unusable;
                       q.Disks[0].Fn48 = Fn48(2, 16644, 16, 63, 16644u * 1008);
                       // Function 08h answers maxima counted from 0 for cylinders and heads. 1022
                       // stands for 1023 cylinders, plus the one the BIOS keeps back gives 1024,
                       // and head 15 gives 16 heads.
                       q.Disks[0].Fn08 = win::Fn08Answer{1022, 15, 63};
                     },
                     {1024, 16, 63, 1024 * 1008 - 1, 0}, {16644, 16, 63}},
        GeometryCase{"LargeDiskWithExtensionsRaisedToTheTotal",
                     [](auto& q) { q.Disks[0].Fn48 = Fn48(2, 16644, 16, 63, 16644u * 1008); },
                     {16644, 16, 63, 16644u * 1008 - 1, 1}},
        GeometryCase{"Ext48Step2TakesFunction08Record",
                     [](auto& q) {
                       // Without a table vector the table method drops out and functions 48h and
                       // 08h decide alone. The other Ext48 cases do the same.
                       q.NoTableVector[0] = true;
                       // 2000 x 8 x 63 is the same 1,008,000 sectors as 1000 x 16 x 63. The
                       // answers differ only in shape, and function 08h's shape is the one kept.
                       q.Disks[0].Fn48 = Fn48(2, 2000, 8, 63, kDisk);
                     },
                     {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"Ext48Step3InvalidChsRaisedByTotal",
                     [](auto& q) {
                       q.NoTableVector[0] = true;
                       // 1,009,000 sectors make 1000 whole cylinders and a rest of 1000 sectors.
                       // MaxSector keeps that rest: 1,008,999 instead of the 1,007,999 at which
                       // cylinder 999 ends.
                       q.Disks[0].Fn48 = Fn48(0, 0, 0, 0, kDisk + 1000);
                     },
                     {1000, 16, 63, kDisk + 999, 1}},
        GeometryCase{"Ext48Step4KeepsItsOwnRecord",
                     [](auto& q) {
                       q.NoTableVector[0] = true;
                       // 4000 x 1008 = 4,032,000 fits neither the total of 8,000,000 nor function
                       // 08h's 1,008,000. The record then stays function 48h's own, with MaxSector
                       // taken from its CHS product and not from the total.
                       q.Disks[0].Fn48 = Fn48(2, 4000, 16, 63, 8000000);
                     },
                     {4000, 16, 63, 4000 * 1008 - 1, 1}},
        GeometryCase{"Ext48Step4EqualToFunction08",
                     [](auto& q) {
                       q.NoTableVector[0] = true;
                       // 1008 x 1000 x 1 is again 1,008,000 sectors, equal to function 08h's
                       // product although the total says 5,000,000. That match is enough for
                       // function 08h's record to be taken.
                       q.Disks[0].Fn48 = Fn48(2, 1008, 1000, 1, 5000000);
                     },
                     {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"Function48Refused",
                     [](auto& q) {
                       q.Disks[0].FailingFunctions = {0x48};
                       // 498 + 2 = 500 cylinders, ending at sector 503,999. ExtFlag stays 1:
                       // refusing function 48h does not take the extended transfers away.
                       q.Disks[0].Fn08 = win::Fn08Answer{498, 15, 63};
                     },
                     {500, 16, 63, 500 * 1008 - 1, 1}},
        // Maximum cylinder 0 is all a BIOS can answer for one cylinder: the cylinder it usually
        // keeps back is not there, whichever method decides.
        GeometryCase{"Function48RefusedOnOneCylinder", [](auto& q) { q.Disks[0].FailingFunctions = {0x48}; },
                     {1, 255, 63, 16064, 1}, {1, 255, 63}},
        GeometryCase{"OneCylinder", [](auto&) {}, {1, 255, 63, 16064, 1}, {1, 255, 63}},
        GeometryCase{"OneCylinderOf16Heads", [](auto&) {}, {1, 16, 63, 1007, 1}, {1, 16, 63}},
        GeometryCase{"OneCylinderWithoutExtensions",
                     [](auto& q) { q.Disks[0].Extensions = win::DiskExtensions::Missing; }, {1, 2, 9, 17, 0},
                     {1, 2, 9}},
        GeometryCase{"Function08OfABiosThatKeepsNoCylinderBack",
                     [](auto& q) {
                       q.Disks[0].FailingFunctions = {0x48};
                       // Here 999 is the true last cylinder. Adding one for a cylinder kept back
                       // would give 1001 x 1008 = 1,009,008 sectors, more than the disk's
                       // 1,008,000, so the record must stay at 1000.
                       q.Disks[0].Fn08 = win::Fn08Answer{999, 15, 63};
                     },
                     {1000, 16, 63, kDisk - 1, 1}},
        GeometryCase{"Ext48RecordWithinOnePercentNeverPastTheTotal",
                     [](auto& q) {
                       q.NoTableVector[0] = true;
                       // 1003 + 2 = 1005 cylinders make 1,013,040 sectors, about half a percent
                       // above the total. That is close enough to agree, yet the record must not
                       // reach past sector 1,007,999.
                       q.Disks[0].Fn08 = win::Fn08Answer{1003, 15, 63};
                     },
                     {1000, 16, 63, kDisk - 1, 1}},
        // Beyond 65,535 cylinders the record shows the disk's first 65,535, MaxSector included.
        GeometryCase{"TotalBeyond32BitsNeverWraps",
                     [](auto& q) { q.Disks[0].Fn48 = Fn48(2, 8521760, 16, 63, 8521760ull * 1008); },
                     {65535, 16, 63, 65535u * 1008 - 1, 1}},
        GeometryCase{"Function48CylindersStopAt65535",
                     [](auto& q) { q.Disks[0].Fn48 = Fn48(2, 67881, 255, 63, 67881ull * 16065); },
                     {65535, 255, 63, 65535u * 16065 - 1, 1}},
        GeometryCase{"Ext48RaiseByTheTotalStopsAt65535",
                     [](auto& q) {
                       q.NoTableVector[0] = true;
                       // The total of 1,090,508,265 sectors would need 1,081,853 cylinders of 1008
                       // sectors. The raise stops at 65,535, and MaxSector stops with it.
                       q.Disks[0].Fn48 = Fn48(0, 0, 0, 0, 67881ull * 16065);
                     },
                     {65535, 16, 63, 65535u * 1008 - 1, 1}},
        GeometryCase{"ExtensionsMissing", [](auto& q) { q.Disks[0].Extensions = win::DiskExtensions::Missing; },
                     {1000, 16, 63, kDisk - 1, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Function 08h answers maximum cylinder 0 for one cylinder and for two (the BIOS keeps one back):
// only the disk's size from function 15h tells them apart.
TEST(Library, Function08AloneOnDisksOfOneAndTwoCylinders) {
  for (std::uint32_t cylinders : {1u, 2u}) {
    win::DeviceMap map;
    map.Platform = 1;
    AddDisk(map, cylinders, 255, 63);
    // With function 48h refused the record has to come from function 08h, whose answer is the same
    // for both sizes.
    map.Quirks.Disks[0].FailingFunctions = {0x48};
    Library lib(map);
    ASSERT_GE(lib.Handle(), 32);
    const auto calls = lib.Int13Calls(0x08);
    ASSERT_FALSE(calls.empty());
    // CH holds the low eight cylinder bits and the top two bits of CL the high two, so the mask
    // FFC0h leaves out just the six sector bits.
    EXPECT_EQ(calls.back().Out.ECX & 0xFFC0, 0u) << cylinders;  // cylinder bits of CH and CL
    TDriveInfo info = lib.Info(0x80);
    EXPECT_EQ(+info.Cylinders, cylinders);
    // A cylinder of 255 x 63 has 16,065 sectors, so the last sector is 16,064 for one cylinder and
    // 32,129 for two.
    EXPECT_EQ(+info.MaxSector, cylinders * 16065 - 1);
  }
}

// Which tables the disks 82h and 83h get: 16 and 32 bytes after the second, when that lies 16 or 32
// bytes after the first; 83h's table serves a last disk 82h whose own table is not valid.
struct TablePlaceCase {
  const char* Name;
  int Disks;
  // Bytes from the first disk's table to the second's; 16 and 32 are the distances at which a
  // table for 82h is looked for.
  std::uint16_t Gap;
  // When false, 82h's slot holds the same numbers with a bad checksum, so only the validity
  // differs.
  bool Own82Valid;
  bool Table83;
  bool Expect500;  // 82h got the distinctive 500/32/63 table
};
void PrintTo(const TablePlaceCase& c, std::ostream* os) { *os << c.Name; }

class TablePlaces : public ::testing::TestWithParam<TablePlaceCase> {};

// The tables for 82h and 83h say 32 heads while the disks have 16. The head count therefore tells
// whether a table was used or the library fell back to the BIOS answers.
TEST_P(TablePlaces, TableOf82h) {
  const TablePlaceCase& c = GetParam();
  win::DeviceMap map;
  map.Platform = 1;
  for (int i = 0; i < c.Disks; ++i) AddDisk(map, 1000);
  map.Quirks.SecondTableGap = c.Gap;
  map.Quirks.Tables[2] = c.Own82Valid ? Table(500, 32, 63, 500, 32, 63) : Table(500, 32, 63, 500, 32, 63, false);
  if (c.Table83) map.Quirks.Tables[3] = Table(500, 32, 63, 500, 32, 63);
  Library lib(map);
  ASSERT_GE(lib.Handle(), 32);
  TDriveInfo info = lib.Info(0x82);
  EXPECT_EQ(+info.Cylinders, c.Expect500 ? 500 : 1000);
  EXPECT_EQ(+info.Heads, c.Expect500 ? 32 : 16);
  // The disk before it must not pick up 82h's table; 32 heads here would mean the tables were
  // assigned one place off.
  EXPECT_EQ(+lib.Info(0x81).Heads, 16);
}

// The table of 83h is lent to 82h only with a gap of 16 and only while 82h is the last disk. With
// four disks it belongs to 83h, and 82h falls back to 1000/16/63.
INSTANTIATE_TEST_SUITE_P(Library, TablePlaces,
                         ::testing::Values(TablePlaceCase{"Gap16", 3, 16, true, false, true},
                                           TablePlaceCase{"Gap32", 3, 32, true, false, true},
                                           TablePlaceCase{"Gap48NoTables", 3, 48, true, false, false},
                                           TablePlaceCase{"Table83ServesLast82", 3, 16, false, true, true},
                                           TablePlaceCase{"Table83NotWithGap32", 3, 32, false, true, false},
                                           TablePlaceCase{"Table83NotWhen83Present", 4, 16, false, true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Library, EveryDiskGetsTheRecordOfTheNtPath) {
  win::DeviceMap map;
  map.Platform = 1;
  AddDisk(map, 100, 16, 63);
  AddDisk(map, 20, 255, 63);
  // 1100 cylinders are more than the ten cylinder bits of a CHS call can express, so this record
  // cannot come from function 08h alone.
  AddDisk(map, 1100, 4, 32);
  Library lib(map);
  ASSERT_GE(lib.Handle(), 32);
  const std::uint32_t sizes[][3] = {{100, 16, 63}, {20, 255, 63}, {1100, 4, 32}};
  // All three records come from one load, so data left over from one disk would show in the next.
  // Their last sectors are 100,799, 321,299 and 140,799.
  for (int k = 0; k < 3; ++k) {
    TDriveInfo info = lib.Info(static_cast<DriveNum>(0x80 + k));
    EXPECT_EQ(+info.Cylinders, sizes[k][0]) << k;
    EXPECT_EQ(+info.Heads, sizes[k][1]) << k;
    EXPECT_EQ(+info.SectorsPerTrack, sizes[k][2]) << k;
    EXPECT_EQ(+info.MaxSector, sizes[k][0] * sizes[k][1] * sizes[k][2] - 1) << k;
    EXPECT_EQ(info.NameText(), "");
  }
}

struct PresenceCase {
  const char* Name;
  int Disks;
  std::function<void(win::MachineQuirks&)> Quirks;
  // The exact set of drives in ascending order, as the test collects them.
  std::vector<DriveNum> Present;
};
void PrintTo(const PresenceCase& c, std::ostream* os) { *os << c.Name; }

class Presence : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(Presence, HardDisks) {
  const PresenceCase& c = GetParam();
  win::DeviceMap map;
  map.Platform = 1;
  for (int i = 0; i < c.Disks; ++i) AddDisk(map, 10);
  c.Quirks(map.Quirks);
  Library lib(map);
  ASSERT_GE(lib.Handle(), 32);
  std::vector<DriveNum> present;
  // Eight units, 80h to 87h, are asked even when the BIOS counts fewer or more, so a drive
  // reported beyond the real ones would be seen.
  for (DriveNum d = 0x80; d <= 0x87; ++d)
    if (lib.Exists(d)) present.push_back(d);
  EXPECT_EQ(present, c.Present);
}

// The row of disks ends at the first unit that fails. In GapEndsTheRow 81h fails and 82h is lost
// with it although it works; in Function08Fails the first unit fails and nothing is left.
INSTANTIATE_TEST_SUITE_P(
    Library, Presence,
    ::testing::Values(PresenceCase{"Two", 2, [](auto&) {}, {0x80, 0x81}},
                      PresenceCase{"NoneCounted", 2, [](auto& q) { q.DiskCount = 0; }, {}},
                      PresenceCase{"CountBelowDisks", 2, [](auto& q) { q.DiskCount = 1; }, {0x80}},
                      PresenceCase{"CountAboveEight", 2, [](auto& q) { q.DiskCount = 12; }, {0x80, 0x81}},
                      PresenceCase{"GapEndsTheRow", 3, [](auto& q) { q.Disks[1].FailingFunctions = {0x10}; }, {0x80}},
                      PresenceCase{"Function15Fails", 2, [](auto& q) { q.Disks[1].FailingFunctions = {0x15}; }, {0x80}},
                      PresenceCase{"Function15NotFixed", 2, [](auto& q) { q.Disks[1].DiskType = 2; }, {0x80}},
                      PresenceCase{"Function08Fails", 2, [](auto& q) { q.Disks[0].FailingFunctions = {0x08}; }, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Library, FloppiesFromTheEquipmentWord) {
  struct Case {
    // Bit 0 says that there are floppy drives at all, bits 6 and 7 hold their number less one.
    // 0041h therefore means two drives, while 0040h means none because bit 0 is clear.
    std::optional<std::uint16_t> Equipment;
    bool A, B;
  } cases[] = {{0x0001, true, false}, {0x0041, true, true}, {0x0040, false, false}, {0x0000, false, false}};
  for (const Case& c : cases) {
    win::DeviceMap map;
    map.Platform = 1;
    AddFloppy(map, 0);
    AddFloppy(map, 1);
    map.Quirks.Equipment = c.Equipment;
    Library lib(map);
    EXPECT_EQ(lib.Exists(0x00), c.A) << std::hex << *c.Equipment;
    EXPECT_EQ(lib.Exists(0x01), c.B) << std::hex << *c.Equipment;
  }
  // Only B: in the map: the equipment word counts two drives, but unit 00h answers no function 08h.
  win::DeviceMap map;
  map.Platform = 1;
  AddFloppy(map, 1);
  Library lib(map);
  EXPECT_FALSE(lib.Exists(0x00));
  EXPECT_TRUE(lib.Exists(0x01));
  TDriveInfo info;
  // 15 is the DOS code for an invalid drive. A missing A: must not shift B: down to number 00h.
  EXPECT_EQ(lib.Info(0x00, info), 15);
  ASSERT_EQ(lib.Info(0x01, info), 0);
  EXPECT_EQ(info.Drive, 0x01);
  EXPECT_EQ(+info.Cylinders, 80);
  EXPECT_EQ(+info.Heads, 2);
  EXPECT_EQ(+info.SectorsPerTrack, 18);
  // 80 x 2 x 18 = 2880 sectors, numbered from 0.
  EXPECT_EQ(+info.MaxSector, 2879u);
  EXPECT_EQ(+info.ExtFlag, 0);
}

TEST(Library, BootCdromsFromTheBiosBootServices) {
  struct Case {
    const char* Name;
    // Each entry added is a boot device type, and those of type 3 are the ones counted as CD-ROMs.
    // The failing cases all list one, so their 0 comes from the broken service and not from an
    // empty list.
    std::function<void(win::MachineQuirks&)> Quirks;
    int Count;
  } cases[] = {
      {"none", [](auto&) {}, 0},
      {"two of three", [](auto& q) { q.ExtraIplTypes = {3, 2, 3}; }, 2},
      {"five", [](auto& q) { q.ExtraIplTypes = {3, 3, 3, 3, 3}; }, 4},
      {"bad checksum", [](auto& q) { q.ExtraIplTypes = {3}; q.BadPnpChecksum = true; }, 0},
      {"no header", [](auto& q) { q.ExtraIplTypes = {3}; q.NoPnpHeader = true; }, 0},
      {"60h fails", [](auto& q) { q.ExtraIplTypes = {3}; q.FailingBbsFunction = 0x60; }, 0},
      {"61h fails", [](auto& q) { q.ExtraIplTypes = {3}; q.FailingBbsFunction = 0x61; }, 0},
      {"62h fails", [](auto& q) { q.ExtraIplTypes = {3}; q.FailingBbsFunction = 0x62; }, 0},
  };
  for (const Case& c : cases) {
    win::DeviceMap map;
    map.Platform = 1;
    AddDisk(map, 10);
    c.Quirks(map.Quirks);
    Library lib(map);
    int found = 0;
    // There are four drive numbers, 20h to 23h, which is why five CD-ROMs give a count of 4.
    for (DriveNum d = 0x20; d <= 0x23; ++d)
      if (lib.Exists(d)) ++found;
    EXPECT_EQ(found, c.Count) << c.Name;
    // The paths that give up early, such as a failing 61h, must free their DOS memory too.
    EXPECT_EQ(lib.Machine().DosBlocksInUse(), 0u) << c.Name;
  }
}

class Transfers : public ::testing::Test {
 protected:
  // Each sector is filled with the low byte of its number, so a test can tell from one byte which
  // sector it got: sector 70005 holds 117. A fatal failure in here keeps the test body from
  // running.
  void SetUp() override {
    win::DeviceMap map;
    map.Platform = 1;
    store_ = std::make_shared<win::MemoryBackend>(80ull * 16 * 63 * 512);
    win::DiskDevice d;
    d.Store = store_;
    d.Heads = 16;
    d.SectorsPerTrack = 63;
    map.Disks.push_back(d);
    for (std::size_t i = 0; i < store_->Bytes().size(); ++i) store_->Bytes()[i] = static_cast<std::uint8_t>(i / 512);
    lib_ = std::make_unique<Library>(map);
    ASSERT_GE(lib_->Handle(), 32);
    info_ = lib_->Info(0x80);
    // Loading and reading the record make BIOS calls of their own. Clearing the log lets the tests
    // count just the calls of their transfers.
    lib_->Machine().ClearLog();
  }
  std::shared_ptr<win::MemoryBackend> store_;
  std::unique_ptr<Library> lib_;
  TDriveInfo info_;
};

TEST_F(Transfers, ChsReadIsSplitAtTheTrackEnd) {
  TDriveInfo chs = info_;
  // Clearing the flag in a copy of the record is enough to turn the same disk over to CHS calls.
  chs.ExtFlag = 0;
  std::vector<std::uint8_t> buf(10 * 512);
  ASSERT_EQ(lib_->IO(true, chs, 60, buf, 10), 0);
  auto reads = lib_->Int13Calls(0x02);
  ASSERT_EQ(reads.size(), 2u);
  // AL carries the count. Sectors 60 to 62 are the last three of the first track, which leaves 7
  // of the 10 for head 1.
  EXPECT_EQ(reads[0].In.EAX & 0xFF, 3u);
  EXPECT_EQ(reads[0].In.ECX & 0xFFFF, 61u);            // cylinder 0, sector 61
  EXPECT_EQ((reads[0].In.EDX >> 8) & 0xFF, 0u);
  EXPECT_EQ(reads[1].In.EAX & 0xFF, 7u);
  EXPECT_EQ(reads[1].In.ECX & 0xFFFF, 1u);             // sector 1 of the next track
  EXPECT_EQ((reads[1].In.EDX >> 8) & 0xFF, 1u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i * 512], static_cast<std::uint8_t>(60 + i));
  EXPECT_EQ(lib_->Machine().DosBlocksInUse(), 0u);
}

TEST_F(Transfers, ExtendedWriteSendsTheDiskAddressPacket) {
  std::vector<std::uint8_t> buf(5 * 512, 0xAB);
  ASSERT_EQ(lib_->IO(false, info_, 70000, buf, 5), 0);
  auto writes = lib_->Int13Calls(0x43);
  ASSERT_EQ(writes.size(), 1u);
  // The packet has its own size in byte 0, the sector count in bytes 2 and 3 and the 64-bit start
  // sector from byte 8, low byte first.
  const auto& p = writes[0].Packet;
  ASSERT_EQ(p.size(), 16u);
  EXPECT_EQ(p[0], 0x10);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2] | (p[3] << 8), 5);
  std::uint64_t lba = 0;
  std::memcpy(&lba, &p[8], 8);
  EXPECT_EQ(lba, 70000u);
  EXPECT_EQ(writes[0].In.EAX & 0xFF, 0u);
  EXPECT_EQ(store_->Bytes()[70000u * 512], 0xAB);
  // The sector right behind the five written ones must still hold its fill byte.
  EXPECT_EQ(store_->Bytes()[70005u * 512], static_cast<std::uint8_t>(70005));
}

// Resets come between tries and not after the last one, so three failed reads make two resets.
// With only two failures left the third try succeeds and the caller sees no error.
TEST_F(Transfers, ThreeTriesWithTwoResets) {
  lib_->Machine().FailNextTransfers(0x80, 3, 0x04);
  std::vector<std::uint8_t> buf(512);
  EXPECT_EQ(lib_->IO(true, info_, 5, buf, 1), 158);
  EXPECT_EQ(lib_->Int13Calls(0x42).size(), 3u);
  EXPECT_EQ(lib_->Int13Calls(0x00).size(), 2u);
  lib_->Machine().ClearLog();
  lib_->Machine().FailNextTransfers(0x80, 2, 0x10);
  EXPECT_EQ(lib_->IO(true, info_, 5, buf, 1), 0);
  EXPECT_EQ(buf[0], 5);
}

TEST_F(Transfers, LimitsBeforeTheDiskIsTouched) {
  std::vector<std::uint8_t> buf(2 * 512);
  // The count is refused before the buffer is used: the buffer holds only two sectors.
  EXPECT_EQ(lib_->IO(true, info_, 0, buf, 256), 201);
  std::vector<std::uint8_t> big(128 * 512);
  EXPECT_EQ(lib_->IO(true, info_, 0, big, 128), 201) << "65,536 bytes";
  // A transfer that begins on the last sector and runs one past it fails as a whole.
  EXPECT_EQ(lib_->IO(true, info_, +info_.MaxSector, buf, 2), 158);
  TDriveInfo letter = info_;
  letter.Drive = 0x43;
  EXPECT_EQ(lib_->IO(true, letter, 0, buf, 1), 15);
  TDriveInfo wide = info_;
  wide.ExtFlag = 0;
  wide.SectorsPerTrack = 64;  // sector 64 would land in another cylinder through CL
  std::vector<std::uint8_t> one(512);
  EXPECT_EQ(lib_->IO(true, wide, 63, one, 1), 158);
  // Every logged call is a function 00h, so no read or write got through for any of the refused
  // requests.
  EXPECT_TRUE(lib_->Machine().Log().size() == lib_->Int13Calls(0x00).size()) << "only resets reached the BIOS";
  EXPECT_EQ(lib_->Int13Calls(0x00).size(), 2u);
  // 127 x 512 = 65,024 bytes is the largest transfer of whole 512-byte sectors below 64 KB, one
  // sector less than the request refused above.
  std::vector<std::uint8_t> fits(127 * 512);
  EXPECT_EQ(lib_->IO(true, info_, 0, fits, 127), 0);
}

// Ah is the status the BIOS returns, Code the result the caller must get. The direction matters:
// 10h becomes 100 on a read and 101 on a write.
struct AhCase {
  std::uint8_t Ah;
  bool Read;
  std::uint16_t Code;
};

TEST_F(Transfers, ErrorsByAH) {
  const AhCase cases[] = {{0x03, false, 150}, {0x04, true, 158}, {0x80, true, 21}, {0xAA, false, 21},
                          {0xCC, false, 101}, {0x10, true, 100}, {0x10, false, 101}, {0x01, true, 100}};
  std::vector<std::uint8_t> buf(512);
  for (const AhCase& c : cases) {
    // Three failures use up all three tries. Fewer would let the transfer succeed, and more would
    // spill into the next case.
    lib_->Machine().FailNextTransfers(0x80, 3, c.Ah);
    EXPECT_EQ(lib_->IO(c.Read, info_, 1, buf, 1), c.Code) << std::hex << int(c.Ah);
  }
  // A write-protected medium must end in the same 150 as a BIOS status of 03h.
  store_->SetReadOnly(true);
  EXPECT_EQ(lib_->IO(false, info_, 1, buf, 1), 150);
}

// Sector 3 with this ending is stored in a changed form: byte 1 goes to the disk as 11h xor 1 xor
// 5Ah = 4Ah. Reading undoes the change, so callers meet only the plain bytes.
TEST_F(Transfers, Sector3RuleOnlyInsideTheLibrary) {
  std::vector<std::uint8_t> s(512, 0x11);
  s[509] = 6;
  s[510] = 'C';
  s[511] = 'e';
  auto plain = s;
  ASSERT_EQ(lib_->IO(false, info_, 3, s, 1), 0);
  // The write has to leave the caller's buffer as it was, even though other bytes went to the
  // disk.
  EXPECT_EQ(s, plain);
  EXPECT_EQ(store_->Bytes()[3 * 512 + 1], 0x11 ^ 1 ^ 0x5A);
  std::vector<std::uint8_t> back(512);
  ASSERT_EQ(lib_->IO(true, info_, 3, back, 1), 0);
  EXPECT_EQ(back, plain);
}

TEST(Library, FloppyTransfersUseChsCalls) {
  win::DeviceMap map;
  map.Platform = 1;
  auto floppy = AddFloppy(map, 0);
  floppy->Bytes()[17 * 512] = 0x77;
  map.Quirks.RefuseTrackCrossing = true;
  Library lib(map);
  TDriveInfo info;
  ASSERT_EQ(lib.Info(0x00, info), 0);
  std::vector<std::uint8_t> buf(4 * 512);
  // Sectors 16 and 17 end the first track of 18, and 18 and 19 begin the next, hence the two calls
  // counted below. Sector 17 is the second one read, at buf[512].
  ASSERT_EQ(lib.IO(true, info, 16, buf, 4), 0) << "split even where the BIOS refuses to cross a track";
  EXPECT_EQ(buf[512], 0x77);
  EXPECT_EQ(lib.Int13Calls(0x02).size(), 2u);
  EXPECT_TRUE(lib.Int13Calls(0x42).empty());
}

TEST(Library, DriveLetterOfAPartition) {
  win::DeviceMap map;
  map.Platform = 1;
  AddDisk(map, 10);
  AddDisk(map, 10, 16, 63, true);  // removable: no BIOS disk
  AddDisk(map, 10);
  // The letter is followed by the disk's place in the map, the first sector and the size. Map disk
  // 2 is BIOS disk 81h, because the removable disk between takes no BIOS number.
  map.Letters.push_back(win::LetterDevice{'D', 0, 63, 100});
  map.Letters.push_back(win::LetterDevice{'G', 2, 63, 100});
  map.Letters.push_back(win::LetterDevice{'H', 2, 500, 100});
  for (bool refuse48 : {false, true}) {
    // The second round refuses the category 48h calls, so the same answers must come through
    // category 08h.
    map.Quirks.RefuseCategory48 = refuse48;
    Library lib(map);
    auto letterOf = [&](DriveNum d, std::uint32_t sector, std::uint16_t& result) {
      Global g(2);
      // The byte starts as 41h, which is none of the expected answers, so a call that wrote
      // nothing would be noticed.
      g.Bytes(2)[0] = 0x41;
      result = lib.Call("GetLDDNum", Args().W(d).L(sector).L(g.Far()));
      return g.Bytes(2)[0];
    };
    std::uint16_t r = 99;
    EXPECT_EQ(letterOf(0x80, 63, r), 'D');
    EXPECT_EQ(r, 0);
    EXPECT_EQ(letterOf(0x81, 63, r), 'G') << "C:, E: and F: cannot be read and are skipped";
    EXPECT_EQ(letterOf(0x81, 500, r), 'H');
    // Sector 64 lies inside G: but does not begin it. Only an exact first sector finds a letter;
    // otherwise the byte is F3h while the call itself still returns 0.
    EXPECT_EQ(letterOf(0x81, 64, r), 0xF3);
    EXPECT_EQ(r, 0);
    if (refuse48) {
      bool fellBack = false;
      // Looks for a DOS call with category 08h in CH that came back with carry clear, which proves
      // that the fallback was used and worked.
      for (const auto& c : lib.Machine().Log())
        if (c.Vector == 0x21 && ((c.In.ECX >> 8) & 0xFF) == 0x08 && !(c.Out.Flags & 1)) fellBack = true;
      EXPECT_TRUE(fellBack);
    }
  }
}

TEST(Library, DebugBlockOfADisk) {
  dvtest::TempDir dir;
  win::DeviceMap map;
  map.Platform = 1;
  AddDisk(map, 1000);
  Library lib(map);
  const std::string file = (dir / "dv.DBG").string();
  // Text already in the file must survive: the block is appended behind it.
  std::ofstream(file) << "head\n";
  // The library takes a Pascal string, a length byte followed by the characters without a closing
  // zero.
  std::vector<std::uint8_t> name(1 + file.size());
  name[0] = static_cast<std::uint8_t>(file.size());
  std::memcpy(name.data() + 1, file.data(), file.size());
  Global g(static_cast<std::uint32_t>(name.size()));
  std::memcpy(g.Bytes(static_cast<std::uint32_t>(name.size())), name.data(), name.size());
  lib.Call("DebugDriveInfo", Args().W(0x80).L(g.Far()));
  std::stringstream ss;
  ss << std::ifstream(file).rdbuf();
  const std::string text = ss.str();
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  // 1,008,000 sectors of 512 bytes are 492 MB, and E8 03 is 1000 with the low byte first.
  EXPECT_EQ(text.rfind("head\n\nCheckBIOSExt: 1\nBIOSExt: Found\n\nGetParam08: 0\nParameter: (1000,16,63) = 492 MB\n"
                       "ParamIntr08Valid: True\n\nGetDPB: 0\nParameter: (1000,16,63) = 492 MB\n00: 1E 00 02 00 E8 03",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\nGetDriveInfo48: 0\nParameter: (1000,16,63) = 492 MB\nDriveInfo48Valid: True\n\n"
                      "GetHDPT: 0\nParameter: (1000,16,63) = 492 MB\nPhysParameter: (1000,16,63) = 492 MB\n00: E8 03 10 A0 3F"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("ParamHDPTValid: True\n\n")) << text;
}

TEST(Library, RefusesWindowsNT) {
  win::DeviceMap map;
  map.Platform = 1;
  AddDisk(map, 10);
  // An AL of 0 reports no enhanced mode. The refusal needs this together with OS=Windows_NT, and
  // the second load below has only this.
  map.Quirks.EnhancedModeAL = 0;
  ::setenv("OS", "Windows_NT", 1);
  testing::internal::CaptureStdout();
  {
    // The inner scope unloads the library before the captured output is read.
    Library lib(map);
    EXPECT_LT(lib.Handle(), 32);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "This program cannot run under Windows NT/2000!\n");
  ::unsetenv("OS");
  Library lib(map);
  EXPECT_GE(lib.Handle(), 32) << "without OS=Windows_NT the missing enhanced mode alone does not refuse";
}

TEST(Library, ExportsBindWithoutRegardToCaseAndNothingElseIsVisible) {
  win::DeviceMap map;
  map.Platform = 1;
  Library lib(map);
  for (const char* name : {"ExistsDrive", "GETDRIVEINFO", "blockreadsector", "BlockWriteSector", "GetLDDNum",
                           "DebugDriveInfo"})
    EXPECT_NE(win::GetProcAddress16(lib.Handle(), name), 0u) << name;
  // A return of 0 means the name is not exported.
  EXPECT_EQ(win::GetProcAddress16(lib.Handle(), "StartLibrary"), 0u);
  std::string nm = dvtest::RunCommand(std::string("nm -D --defined-only ") + WDWIN_LIBRARY + " | awk '{print $3}'");
  // nm sorts by name, so the whole list can be compared at once, and one more or one fewer
  // exported symbol fails the test. LIBMAIN and WEP are the entry and exit procedures of a Win16
  // library.
  EXPECT_EQ(nm, "BLOCKREADSECTOR\nBLOCKWRITESECTOR\nDEBUGDRIVEINFO\nEXISTSDRIVE\nGETDRIVEINFO\nGETLDDNUM\nLIBMAIN\nWEP\n");
}

}  // namespace
