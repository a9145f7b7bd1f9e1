// The boot manager's first track (LBA 0 to 18) of two disks as detection, the stored geometry,
// the partition list, the settings, the menu and the boot-profile table meet it. Input: sector
// records; the sector number modulo 38 picks the disk (0 to 18: 80h, 19 to 37: 81h) and the
// sector. Finding besides crashes: a saved profile file that reads back with other names or
// passwords than the table held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/bootmgr/boot_menu.h"
#include "engine/bootmgr/boot_track.h"
#include "engine/bootmgr/manager_settings.h"
#include "engine/bootmgr/partition_list.h"
#include "engine/common/ini_file.h"
#include "engine/disk/hdisk.h"
#include "engine/tables/boot_profile_table.h"
#include "fuzz/support/harness_env.h"

namespace {

const std::vector<dvfuzz::TDiskGeometry> kDisks = {{1000, 16, 63}, {300, 255, 63}};
std::vector<std::shared_ptr<dvfuzz::SparseStore>> g_disks;

// A disk's boot-manager list as the profile table asks it: which entries are used.
class TListStandIn : public TTable {
 public:
  TListStandIn(std::set<std::uint8_t> used, TResult& err) : TTable(tablekind::BootManager, nullptr, err), used_(std::move(used)) {}
  bool IsUsed(std::uint8_t index) override { return used_.count(index) != 0; }

 private:
  std::set<std::uint8_t> used_;
};

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

[[noreturn]] void Finding(const std::string& what, const std::string& held, const std::string& read) {
  std::fprintf(stderr, "\n*** %s: the table held [%s], the file reads back [%s]\n", what.c_str(), Hex(held).c_str(),
               Hex(read).c_str());
  std::abort();
}

void CheckSavedProfiles(TBootProfileTable& table) {
  const std::string file = (dvfuzz::HarnessFolder() / "profiles.bmi").string();
  if (table.SaveToFile(file) != rc::Ok) return;
  const TIniFile saved(file);
  for (int n = 1; n <= kBootProfiles; ++n) {
    if (!table.IsUsed(static_cast<std::uint8_t>(n - 1))) continue;
    const TBootProfile& p = table.Profiles[n - 1];
    const std::string section = "Image " + std::to_string(n);
    const std::string name = saved.ReadString(section, "Name", ""), password = saved.ReadString(section, "Password", "");
    if (name != p.Name) Finding("name of profile " + std::to_string(n), p.Name, name);
    if (password != p.Password) Finding("password of profile " + std::to_string(n), p.Password, password);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dvfuzz::PrepareHarness("boot_track");
  g_disks = dvfuzz::InstallDisks(kDisks);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dvfuzz::RestoreDriveTable();
  dvfuzz::ClearHarnessFolder();
  for (auto& d : g_disks) {
    d->Clear();
    d->AllowWrites({{0, kTrackSectors - 1}});  // the menu's indexes may be written back
  }
  dvfuzz::ForEachRecord(data, size, [](std::uint32_t s, const std::uint8_t* b) {
    const std::uint32_t n = s % (2 * kTrackSectors);
    g_disks[n / kTrackSectors]->Place(n % kTrackSectors, b);
  });

  TBootProfileTable::TDiskFlags installed{};
  std::array<TTableHolder, 8> lists;
  for (std::size_t d = 0; d < g_disks.size(); ++d) {
    const TDriveInfo drive = DriveTable[d];
    bool outdated = false, incompatible = false, on = false;
    DetectBootManager(drive, on, outdated, incompatible);
    installed[d] = on;

    TTrackImage track{};
    if (ReadBootTrack(drive, track) == rc::Ok) {
      TStoredGeometry geometry;
      DecodeGeometryRecord(TrackSector(track, 1), geometry);
      std::uint32_t own = 0;
      ReadOwnPartition(drive, TrackSector(track, 1), own);
    }
    TDriveInfo copy = drive;
    AdoptStoredGeometry(copy);
    TBootManagerList list{};
    ReadBootManagerPartitions(drive, list);
    std::set<std::uint8_t> used;
    for (int i = 0; i < kBootManagerEntries; ++i)
      if (list[i].ID != 0) used.insert(static_cast<std::uint8_t>(i));
    TResult err = 0;
    lists[d] = std::make_unique<TListStandIn>(used, err);
    TBootManagerSettings settings;
    ReadBootManagerSettings(drive, settings);
  }
  TBootProfiles profiles{};
  TBootMenuIndexes indexes;
  ReadBootMenu(profiles, indexes);
  BootManagerUnitStart();
  dvfuzz::RestoreDriveTable();

  TBootProfileTable::TDiskTables refs{};
  for (std::size_t d = 0; d < g_disks.size(); ++d) refs[d] = &lists[d];
  std::uint8_t restart = 0;
  TResult err = 0;
  TBootProfileTable table(refs, &restart, &installed, err);
  if (err == rc::Ok) {
    table.Check();
    CheckSavedProfiles(table);
  }
  return 0;
}
