/*
 * Sets up the process-wide state the harnesses share: temporary folder, environment, message
 * handler, device map and drive table. PrepareHarness comes first, since the folder functions use
 * the path it stores. InstallDisks then publishes the map, starts the disk layer on it and saves
 * the drive table that RestoreDriveTable copies back. A failed set-up exits with code 2, which
 * keeps it apart from the abort of a finding.
 */
#include "fuzz/support/harness_env.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "engine/common/messages.h"
#include "engine/disk/hdisk.h"

namespace dvfuzz {

namespace {

class SilentHandler : public IMessageHandler {
 public:
  int Show(const TMessageBox& box) override { return box.Buttons.empty() ? idbtn::OK : box.Buttons.front(); }
  void ShowPlain(const std::string&) override {}
};

std::filesystem::path g_folder;
const char* const kShutdownLog = "shutdown-requests.log";
// Kept after the install so that SetLetters can change the letters and publish the same disks
// again.
win::DeviceMap g_map;
std::array<TDriveInfo, 8> g_driveTable{};

// Runs at normal exit only; an abort leaves the folder behind. The error code keeps a failed
// removal from throwing during exit.
void RemoveFolder() {
  std::error_code ec;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "harness set-up failed: %s\n", what.c_str());
  std::exit(2);
}

}  // namespace

void PrepareHarness(const char* target) {
  // mkdtemp replaces the six X in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string("dvfuzz-") + target + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) Fail("no temporary folder");
  g_folder = pattern;
  std::atexit(RemoveFolder);
  // A fuzzed input may ask for a restart: it only ever reaches this log.
  ::setenv("DVWIN_SHUTDOWN_LOG", (g_folder / kShutdownLog).c_str(), 1);
  for (const char* name : {"DVWIN_DISKS", "DVWIN_LETTERS", "DVWIN_FLOPPIES"}) ::setenv(name, "", 1);
  ::unsetenv("DVWIN_MESSAGE_LOG");
  ::unsetenv("DVWIN_MESSAGE_ANSWERS");
  // Static because the handler is registered by address and must outlive this call.
  static SilentHandler handler;
  SetMessageHandler(&handler);
}

const std::filesystem::path& HarnessFolder() { return g_folder; }

void ClearHarnessFolder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(g_folder, ec))
    if (entry.path().filename() != kShutdownLog) std::filesystem::remove_all(entry.path(), ec);
}

std::vector<std::shared_ptr<SparseStore>> InstallDisks(const std::vector<TDiskGeometry>& disks) {
  std::vector<std::shared_ptr<SparseStore>> stores;
  g_map = win::DeviceMap{};
  for (std::size_t i = 0; i < disks.size(); ++i) {
    auto store = std::make_shared<SparseStore>("disk " + std::to_string(i), disks[i].Sectors());
    win::DiskDevice d;
    d.Source = "sparse";
    d.Store = store;
    d.Heads = disks[i].Heads;
    d.SectorsPerTrack = disks[i].SectorsPerTrack;
    g_map.Disks.push_back(d);
    stores.push_back(store);
  }
  // The map must be in place before HDiskStart, which is to find these disks and not real ones.
  win::SetDeviceMapOverride(g_map);
  bool ended = false;
  if (HDiskStart({"dvwin"}, ended) != 0 || ended) Fail("the disk layer did not start");
  g_driveTable = DriveTable;
  return stores;
}

void RestoreDriveTable() { DriveTable = g_driveTable; }

void SetLetters(const std::vector<win::LetterDevice>& letters) {
  g_map.Letters = letters;
  win::SetDeviceMapOverride(g_map);
  std::string error;
  if (!win::ReloadDeviceMap(error)) Fail(error);
}

}  // namespace dvfuzz
