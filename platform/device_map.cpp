/*
 * Builds a table of disks, drive letters and floppies from environment variables and keeps the
 * current one for the process. The disks are read before the letters, because a letter names its
 * disk by index, and floppies are checked against the disks for double use. The first bad entry
 * stops the load with a message. ReloadDeviceMap calls CloseAllHandles, takes the override if one
 * is set or else reads the environment, and passes the new table to ResetMachine.
 */
#include "platform/device_map.h"

#include "platform/folder_entries.h"
#include "platform/pc_machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace win {

std::uint64_t DiskDevice::Cylinders() const {
  // Widened to 64 bits before multiplying. Only whole cylinders count, and a geometry with a zero
  // gives 0 instead of a division by zero.
  std::uint64_t perCylinder = std::uint64_t(Heads) * SectorsPerTrack * 512;
  return perCylinder ? Store->Size() / perCylinder : 0;
}

std::uint64_t FloppyDevice::Cylinders() const {
  // Example: 2 heads and 18 sectors make 18432 bytes per cylinder, so a 1474560-byte image has 80
  // cylinders.
  std::uint64_t perCylinder = std::uint64_t(Heads) * SectorsPerTrack * 512;
  return perCylinder ? Store->Size() / perCylinder : 0;
}

namespace {

// Keeps empty parts and returns at least one, even for an empty text, so callers may use element 0
// unchecked.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) { parts.push_back(cur); cur.clear(); }
    else cur += c;
  }
  parts.push_back(cur);
  return parts;
}

bool ParseUnsigned(const std::string& s, std::uint64_t& value, int base = 10) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, base);
  // strtoull accepts a minus sign and wraps the value, hence the test for a leading "-". The test
  // of *end refuses trailing text such as "12x".
  if (errno != 0 || *end != '\0' || s[0] == '-') return false;
  value = v;
  return true;
}

// "PATH@H/S" -> path and geometry; the flags after '#' are returned separately.
bool ParsePathGeometry(const std::string& entry, std::string& path, std::uint32_t& heads,
                       std::uint32_t& sectors, std::vector<std::string>& flags, std::string& error) {
  auto pieces = Split(entry, '#');
  std::string head = pieces[0];
  flags.assign(pieces.begin() + 1, pieces.end());
  auto at = head.rfind('@');
  path = head;
  if (at != std::string::npos) {
    path = head.substr(0, at);
    auto geo = Split(head.substr(at + 1), '/');
    std::uint64_t h = 0, s = 0;
    if (geo.size() != 2 || !ParseUnsigned(geo[0], h) || !ParseUnsigned(geo[1], s) || h < 1 || h > 255 ||
        s < 1 || s > 63) {
      error = "invalid geometry in \"" + entry + "\" (expected @HEADS/SECTORS, heads 1-255, sectors 1-63)";
      return false;
    }
    // Set only when "@" was given; otherwise the caller's values stay as they were.
    heads = static_cast<std::uint32_t>(h);
    sectors = static_cast<std::uint32_t>(s);
  }
  if (path.empty()) {
    error = "empty path in \"" + entry + "\"";
    return false;
  }
  return true;
}

// The machine's fixed disks, from /sys/block (never loop, RAM or removable devices).
std::vector<std::string> FixedSystemDisks() {
  std::vector<std::string> result;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> names;
  for (const fs::path& e : FolderEntries("/sys/block")) names.push_back(e.filename().string());
  // The order decides the disk indexes that DVWIN_LETTERS refers to, so it must not depend on the
  // folder's listing order.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0 ||
        name.rfind("sr", 0) == 0 || name.rfind("fd", 0) == 0)
      continue;
    // Purely virtual block devices, such as device-mapper volumes, have no "device" entry and are
    // left out here.
    if (!fs::exists("/sys/block/" + name + "/device", ec)) continue;
    std::ifstream rem("/sys/block/" + name + "/removable");
    // Stays 0 when the file cannot be read, so such a disk counts as fixed.
    int removable = 0;
    rem >> removable;
    if (removable) continue;
    result.push_back("/dev/" + name);
  }
  return result;
}

bool FloppyGeometryFromSize(std::uint64_t size, std::uint32_t& heads, std::uint32_t& sectors) {
  switch (size) {
    // 360 KB and 720 KB share heads and sectors and differ only in cylinders, 40 and 80, which
    // Cylinders derives from the size.
    case 368640: heads = 2; sectors = 9; return true;     // 360 KB
    case 737280: heads = 2; sectors = 9; return true;     // 720 KB
    case 1228800: heads = 2; sectors = 15; return true;   // 1.2 MB
    case 1474560: heads = 2; sectors = 18; return true;   // 1.44 MB
    case 2949120: heads = 2; sectors = 36; return true;   // 2.88 MB
    default: return false;
  }
}

struct GivenStore {
  std::string Source;
  std::shared_ptr<FileBackend> Store;
};

// A second name of a disk or floppy already given: a copy between the two would overwrite its own
// source, a rescue floppy over a hard disk would format it.
bool NamesAGivenStore(const std::vector<GivenStore>& given, const FileBackend& store, const std::string& entry,
                      std::string& error) {
  for (const GivenStore& other : given)
    if (other.Store->SameStoreAs(store)) {
      error = entry + " names the same disk as \"" + other.Source + "\"";
      return true;
    }
  return false;
}

std::mutex g_mapMutex;
DeviceMap g_map;
std::optional<DeviceMap> g_override;
bool g_loaded = false;

}  // namespace

bool LoadDeviceMapFromEnvironment(DeviceMap& map, std::string& error) {
  // Clears old content first. After a false result the map can still hold the entries read before
  // the bad one; ReloadDeviceMap discards it and installs an empty map.
  map = DeviceMap{};
  if (const char* p = std::getenv("DVWIN_PLATFORM"); p && *p) {
    std::uint64_t v = 0;
    if (!ParseUnsigned(p, v)) {
      error = std::string("DVWIN_PLATFORM: \"") + p + "\" is not a number";
      return false;
    }
    map.Platform = static_cast<int>(v);
  }

  // The machine model answers as under Windows NT (no enhanced mode): the disk library refuses to load.
  if (const char* nt = std::getenv("DVWIN_BIOS_NT"); nt && std::string(nt) == "1") map.Quirks.EnhancedModeAL = 0;

  std::vector<GivenStore> given;  // the disks and floppies so far
  if (const char* d = std::getenv("DVWIN_DISKS"); d && *d) {
    std::vector<std::string> entries;
    // The entries of "auto" are bare device paths, so they keep the geometry a new DiskDevice
    // starts with. In a given list ":" separates entries and "#" starts flags, so a path can
    // contain neither.
    if (std::string(d) == "auto") entries = FixedSystemDisks();
    else entries = Split(d, ':');
    for (const auto& entry : entries) {
      DiskDevice disk;
      std::vector<std::string> flags;
      if (!ParsePathGeometry(entry, disk.Source, disk.Heads, disk.SectorsPerTrack, flags, error)) {
        error = "DVWIN_DISKS: " + error;
        return false;
      }
      for (const auto& f : flags) {
        if (f == "removable") disk.Removable = true;
        else if (f.rfind("model=", 0) == 0) disk.Model = f.substr(6);
        else { error = "DVWIN_DISKS: unknown flag \"#" + f + "\" in \"" + entry + "\""; return false; }
      }
      std::string openError;
      auto store = FileBackend::Open(disk.Source, openError);
      if (!store) { error = "DVWIN_DISKS: " + openError; return false; }
      // Runs after the open, because the comparison needs the inode and device numbers that Open
      // collects. On refusal the store closes with its last shared pointer.
      if (NamesAGivenStore(given, *store, "DVWIN_DISKS: \"" + entry + "\"", error)) return false;
      given.push_back({disk.Source, store});
      disk.Store = store;
      if (disk.Cylinders() == 0) {
        error = "DVWIN_DISKS: " + disk.Source + " is smaller than one cylinder (" + std::to_string(disk.Heads) +
                " heads x " + std::to_string(disk.SectorsPerTrack) + " sectors of 512 bytes)";
        return false;
      }
      if (disk.Model.empty() && store->IsBlockDevice()) {
        // Uses the last part of the path, so "/dev/sda" reads /sys/block/sda/device/model. Where
        // that file does not exist the model stays empty.
        std::string dev = std::filesystem::path(disk.Source).filename().string();
        std::ifstream model("/sys/block/" + dev + "/device/model");
        std::getline(model, disk.Model);
        while (!disk.Model.empty() && disk.Model.back() == ' ') disk.Model.pop_back();
      }
      map.Disks.push_back(std::move(disk));
    }
  }

  if (const char* l = std::getenv("DVWIN_LETTERS"); l && *l) {
    for (const auto& entry : Split(l, ':')) {
      auto pieces = Split(entry, '#');
      const std::string& head = pieces[0];
      LetterDevice letter;
      auto eq = head.find('=');
      auto at = head.find('@');
      auto plus = head.find('+');
      std::uint64_t disk = 0;
      // Example: "C=0@63+2048" has "=" at 1, "@" at 3 and "+" at 6, giving disk 0, start sector 63
      // and 2048 sectors. Requiring "=" at position 1 forces a single-character letter.
      if (eq != 1 || at == std::string::npos || plus == std::string::npos || plus < at ||
          !ParseUnsigned(head.substr(2, at - 2), disk) ||
          !ParseUnsigned(head.substr(at + 1, plus - at - 1), letter.StartSector) ||
          !ParseUnsigned(head.substr(plus + 1), letter.SectorCount)) {
        error = "DVWIN_LETTERS: \"" + entry + "\" is not LETTER=DISK@START+COUNT";
        return false;
      }
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
      if (c < 'C' || c > 'Y') { error = "DVWIN_LETTERS: letter of \"" + entry + "\" must be C to Y"; return false; }
      letter.Letter = c;
      // Disks count from 0 in the order of DVWIN_DISKS.
      if (disk >= map.Disks.size()) { error = "DVWIN_LETTERS: \"" + entry + "\" names a disk that DVWIN_DISKS lacks"; return false; }
      letter.Disk = static_cast<int>(disk);
      std::uint64_t diskSectors = map.Disks[disk].Store->Size() / 512;
      // Written as a subtraction so that start plus count cannot overflow. On a disk of 1000
      // sectors, start 900 allows a count of 100 but not 101.
      if (letter.SectorCount == 0 || letter.StartSector >= diskSectors || letter.SectorCount > diskSectors - letter.StartSector) {
        error = "DVWIN_LETTERS: \"" + entry + "\" lies outside its disk";
        return false;
      }
      for (std::size_t i = 1; i < pieces.size(); ++i) {
        // The type is read as hexadecimal and must fit a byte: "type=1F" gives 31, while
        // "type=100" ends up as an unknown flag.
        std::uint64_t t = 0;
        if (pieces[i] == "removable") letter.Removable = true;
        else if (pieces[i].rfind("type=", 0) == 0 && ParseUnsigned(pieces[i].substr(5), t, 16) && t <= 0xFF)
          letter.PartitionType = static_cast<std::uint8_t>(t);
        else { error = "DVWIN_LETTERS: unknown flag \"#" + pieces[i] + "\""; return false; }
      }
      // The letter is already upper case here, so "c" and "C" collide.
      for (const auto& other : map.Letters)
        if (other.Letter == letter.Letter) { error = std::string("DVWIN_LETTERS: letter ") + c + ": given twice"; return false; }
      map.Letters.push_back(letter);
    }
  }

  if (const char* f = std::getenv("DVWIN_FLOPPIES"); f && *f) {
    auto entries = Split(f, ':');
    if (entries.size() > 2) { error = "DVWIN_FLOPPIES: at most two floppies (A: and B:)"; return false; }
    for (std::size_t unit = 0; unit < entries.size(); ++unit) {
      // An empty entry leaves its unit without a floppy but keeps its place: ":b.img" fills only
      // B:.
      if (entries[unit].empty()) continue;
      FloppyDevice floppy;
      std::vector<std::string> flags;
      // Noted before parsing, because afterwards a given geometry cannot be told from the initial
      // values. A given one takes precedence over the size table.
      bool geometryGiven = entries[unit].find('@') != std::string::npos;
      if (!ParsePathGeometry(entries[unit], floppy.Source, floppy.Heads, floppy.SectorsPerTrack, flags, error) ||
          !flags.empty()) {
        // A failed parse has set error; when error is empty, the refusal came from a flag, as
        // floppies take none.
        error = "DVWIN_FLOPPIES: " + (error.empty() ? "unknown flag in \"" + entries[unit] + "\"" : error);
        return false;
      }
      std::string openError;
      auto store = FileBackend::Open(floppy.Source, openError);
      if (!store) { error = "DVWIN_FLOPPIES: " + openError; return false; }
      if (NamesAGivenStore(given, *store, "DVWIN_FLOPPIES: \"" + entries[unit] + "\"", error)) return false;
      given.push_back({floppy.Source, store});
      floppy.Store = store;
      if (!geometryGiven && !FloppyGeometryFromSize(store->Size(), floppy.Heads, floppy.SectorsPerTrack)) {
        error = "DVWIN_FLOPPIES: " + floppy.Source + " has no standard floppy size; give @HEADS/SECTORS";
        return false;
      }
      if (floppy.Cylinders() == 0) {
        error = "DVWIN_FLOPPIES: " + floppy.Source + " is smaller than one cylinder";
        return false;
      }
      map.Floppies[unit] = std::move(floppy);
    }
  }
  return true;
}

void SetDeviceMapOverride(std::optional<DeviceMap> map) {
  std::lock_guard lock(g_mapMutex);
  g_override = std::move(map);
}

void CloseAllHandles();  // win_device.cpp

bool ReloadDeviceMap(std::string& error) {
  // Runs before g_mapMutex is taken and before the current map is replaced.
  CloseAllHandles();
  DeviceMap map;
  {
    std::lock_guard lock(g_mapMutex);
    if (g_override) {
      // Copied, not moved, so the override stays in force for later reloads until
      // SetDeviceMapOverride changes it.
      g_map = *g_override;
      g_loaded = true;
      ResetMachine(g_map);
      return true;
    }
  }
  // Fills a local map without holding the mutex, so the current map never shows a half-read state.
  if (!LoadDeviceMapFromEnvironment(map, error)) {
    std::lock_guard lock(g_mapMutex);
    g_map = DeviceMap{};
    // A failed load also counts as loaded: the empty map is in force, and PlatformOfDeviceMap
    // answers from it instead of reading the environment again.
    g_loaded = true;
    ResetMachine(g_map);
    return false;
  }
  std::lock_guard lock(g_mapMutex);
  g_map = std::move(map);
  g_loaded = true;
  ResetMachine(g_map);
  return true;
}

// Refers to the current map itself, whose content changes with the next ReloadDeviceMap; copy what
// has to outlast that.
const DeviceMap& CurrentDeviceMap() { return g_map; }

int PlatformOfDeviceMap() {
  std::lock_guard lock(g_mapMutex);
  // The override wins even before a reload has installed it.
  if (g_override) return g_override->Platform;
  if (g_loaded) return g_map.Platform;
  DeviceMap fromEnvironment;
  // Only the platform is wanted here; a refused entry is reported when the map is loaded.
  if (const char* p = std::getenv("DVWIN_PLATFORM"); p && *p) {
    std::uint64_t v = 0;
    // A value that is no number falls through to the platform a new DeviceMap starts with.
    if (ParseUnsigned(p, v)) return static_cast<int>(v);
  }
  return fromEnvironment.Platform;
}

}  // namespace win
