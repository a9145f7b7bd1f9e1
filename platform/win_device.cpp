/*
 * Emulates the Win32 device file calls on top of block stores. CreateFileA resolves a device name
 * to a DeviceView, a byte window in a store with its reported geometry, and keeps it in a handle
 * table; SetFilePointer, ReadFile, WriteFile and DeviceIoControl then look the handle up there.
 * Transfers add the handle's position to the window's base, while control requests on the two
 * Windows 95/98 devices go on to vwin32_device.cpp. One mutex guards the handle table, and errors
 * are reported through a last-error value per thread. Closing a handle releases the volume locks
 * taken through it.
 */
#include "platform/win_device.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/device_map.h"
#include "platform/vwin32_device.h"

namespace win {

namespace {

// Thread-local as in Win32, so a failure in one thread doesn't overwrite the code another is about
// to read.
thread_local std::uint32_t t_lastError = 0;

enum class DeviceKind { Disk, Letter, Floppy, IdeDisk, Vwin32, SmartVsd };

// A window of bytes inside a store, with the geometry Windows reports for it.
struct DeviceView {
  // The kind decides which control codes a handle accepts: volume locks need Letter or Floppy, ATA
  // identification needs Disk.
  DeviceKind Kind = DeviceKind::Disk;
  int Index = 0;
  // Stays null for VWIN32 and SMARTVSD, which is why transfers and flushes test it.
  std::shared_ptr<IBlockBackend> Store;
  // Base and Length are in bytes, HiddenSectors in 512-byte sectors.
  std::uint64_t Base = 0;
  std::uint64_t Length = 0;
  std::uint64_t Cylinders = 0;
  std::uint32_t Heads = 0, SectorsPerTrack = 0;
  std::uint32_t MediaType = MEDIA_FIXED;
  std::uint64_t HiddenSectors = 0;
  std::uint8_t PartitionType = 0;
  std::string Model;
};

struct OpenHandle {
  DeviceView View;
  std::uint32_t Access = 0;
  // Counted from the start of the view, not of the store.
  std::uint64_t Position = 0;
  int LockId = -1;
};

// Guards the handle table and the next handle number. Control requests and closes keep it while
// they call vwin32_device.cpp, whose lock table depends on that.
std::mutex g_mutex;
std::map<HANDLE, OpenHandle> g_handles;
HANDLE g_nextHandle = 1;

std::string Upper(std::string s) {
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

DeviceView DiskView(const DeviceMap& map, int index) {
  const DiskDevice& d = map.Disks[index];
  DeviceView v;
  v.Kind = DeviceKind::Disk;
  v.Index = index;
  v.Store = d.Store;
  v.Length = d.Store->Size();
  v.Cylinders = d.Cylinders();
  v.Heads = d.Heads;
  v.SectorsPerTrack = d.SectorsPerTrack;
  v.MediaType = d.Removable ? MEDIA_REMOVABLE : MEDIA_FIXED;
  v.Model = d.Model;
  return v;
}

const LetterDevice* FindLetter(const DeviceMap& map, char letter) {
  for (const auto& l : map.Letters)
    if (l.Letter == letter) return &l;
  return nullptr;
}

// A letter answers with its disk's geometry, as Windows does, but moves only its partition's bytes.
std::optional<DeviceView> LetterView(const DeviceMap& map, char letter) {
  // A and B come from the floppy slots alone; a letter entry for them would not be consulted.
  if (letter == 'A' || letter == 'B') {
    const auto& f = map.Floppies[letter - 'A'];
    if (!f) return std::nullopt;
    DeviceView v;
    v.Kind = DeviceKind::Floppy;
    v.Index = letter - 'A';
    v.Store = f->Store;
    v.Length = f->Store->Size();
    v.Cylinders = f->Cylinders();
    v.Heads = f->Heads;
    v.SectorsPerTrack = f->SectorsPerTrack;
    v.MediaType = MEDIA_F3_1Pt44_512;
    return v;
  }
  const LetterDevice* l = FindLetter(map, letter);
  if (!l) return std::nullopt;
  // Starting from the whole disk brings its geometry along; the window is then narrowed. A
  // partition at sector 63 gets Base 32256.
  DeviceView v = DiskView(map, l->Disk);
  v.Kind = DeviceKind::Letter;
  v.Index = letter;
  v.Base = l->StartSector * 512;
  v.Length = l->SectorCount * 512;
  v.HiddenSectors = l->StartSector;
  v.PartitionType = l->PartitionType;
  v.Model.clear();
  if (l->Removable) v.MediaType = MEDIA_REMOVABLE;
  return v;
}

std::optional<DeviceView> ResolveDevice(const std::string& name) {
  const DeviceMap& map = CurrentDeviceMap();
  std::string n = Upper(name);
  const std::string prefix = "\\\\.\\";
  if (n.rfind(prefix, 0) != 0) return std::nullopt;
  n = n.substr(prefix.size());
  if (n == "VWIN32" || n == "SMARTVSD") {
    DeviceView v;
    v.Kind = n == "VWIN32" ? DeviceKind::Vwin32 : DeviceKind::SmartVsd;
    return v;
  }
  const std::string phys = "PHYSICALDRIVE";
  if (n.rfind(phys, 0) == 0) {
    std::string digits = n.substr(phys.size());
    // stoul throws when there are no digits, and three digits at most keep it from overflowing.
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return std::nullopt;
    std::size_t index = std::stoul(digits);
    if (index >= map.Disks.size()) return std::nullopt;
    return DiskView(map, static_cast<int>(index));
  }
  if (n.size() == 2 && n[1] == ':' && n[0] >= 'A' && n[0] <= 'Z') return LetterView(map, n[0]);
  return std::nullopt;
}

bool Fail(std::uint32_t error) {
  t_lastError = error;
  return false;
}

// The volume label as Windows reports it: the label entry of the root directory, else the boot record's.
std::string ReadVolumeLabel(const DeviceView& v) {
  std::uint8_t boot[512];
  std::size_t done = 0;
  std::uint32_t err = 0;
  if (!v.Store->Read(v.Base, boot, 512, done, err) || done != 512) return {};
  if (boot[510] != 0x55 || boot[511] != 0xAA) return {};
  auto u16 = [&](int o) { return std::uint32_t(boot[o] | (boot[o + 1] << 8)); };
  auto u32 = [&](int o) { return std::uint32_t(u16(o) | (u16(o + 2) << 16)); };
  std::uint32_t bps = u16(11), spc = boot[13], reserved = u16(14), fats = boot[16], rootEntries = u16(17);
  // A zero 16-bit FAT size marks FAT32, whose size is the 32-bit field at 36.
  std::uint32_t fatSize = u16(22) ? u16(22) : u32(36);
  if (bps != 512 || spc == 0 || fats == 0 || fatSize == 0) return {};
  std::uint64_t rootSector = reserved + std::uint64_t(fats) * fatSize;
  // Entries take 32 bytes, rounded up to sectors: 512 entries give 32 sectors.
  std::uint32_t rootSectors = (rootEntries * 32 + 511) / 512;
  bool fat32 = u16(22) == 0;
  if (fat32) {
    // FAT32 keeps its root in the data area, where clusters are numbered from 2. With 32 reserved
    // sectors, two FATs of 1000 and root cluster 2, the root starts at sector 2032. No more than
    // its first cluster is searched.
    rootSector += std::uint64_t(u32(44) - 2) * spc;
    rootSectors = spc;
  }
  // The cap of 64 sectors bounds the read to 32 KiB, or 1024 entries.
  std::vector<std::uint8_t> dir(std::size_t(std::min<std::uint32_t>(rootSectors, 64)) * 512);
  if (v.Base + rootSector * 512 + dir.size() > v.Store->Size() ||
      !v.Store->Read(v.Base + rootSector * 512, dir.data(), dir.size(), done, err))
    return {};
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  for (std::size_t o = 0; o + 32 <= dir.size(); o += 32) {
    if (dir[o] == 0) break;
    // Skips deleted entries, long-name entries, whose attribute 0Fh also has the label bit, and
    // whatever isn't a volume label.
    if (dir[o] == 0xE5 || (dir[o + 11] & 0x0F) == 0x0F || !(dir[o + 11] & 0x08)) continue;
    std::string label(reinterpret_cast<const char*>(&dir[o]), 11);
    // FAT stores a leading E5h as 05h, because E5h marks a deleted entry.
    if (static_cast<std::uint8_t>(label[0]) == 0x05) label[0] = static_cast<char>(0xE5);
    return trim(label);
  }
  int labelAt = fat32 ? 71 : 43;
  // The signature 29h, at 38 or 66, says that the label field exists.
  if (boot[labelAt - 5] != 0x29) return {};
  std::string label = trim(std::string(reinterpret_cast<const char*>(&boot[labelAt]), 11));
  // Formatting tools write NO NAME when no label was given, so it counts as empty.
  return label == "NO NAME" ? std::string() : label;
}

}  // namespace

void CloseAllHandles() {
  std::lock_guard lock(g_mutex);
  for (auto& [h, oh] : g_handles) {
    if (oh.LockId >= 0) oh.View.Store->UnlockRange(oh.LockId);
    if (oh.View.Kind == DeviceKind::Vwin32) Vwin32HandleClosed(h);
  }
  g_handles.clear();
  ClearVwin32Log();
}

HANDLE CreateFileA(const std::string& name, std::uint32_t access, std::uint32_t /*share*/,
                   std::uint32_t creation, std::uint32_t /*flags*/) {
  auto view = ResolveDevice(name);
  // Only VWIN32 is opened "always" (the volume lock's handle); devices are never created.
  const bool creationOk = creation == OPEN_EXISTING || (creation == OPEN_ALWAYS && view && view->Kind == DeviceKind::Vwin32);
  if (!creationOk) { Fail(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE; }
  if (!view) { Fail(ERROR_FILE_NOT_FOUND); return INVALID_HANDLE_VALUE; }
  // The Windows 95/98 devices exist only there.
  if ((view->Kind == DeviceKind::Vwin32 || view->Kind == DeviceKind::SmartVsd) && CurrentDeviceMap().Platform != 1) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard lock(g_mutex);
  HANDLE h = g_nextHandle++;
  if (g_nextHandle <= 0) g_nextHandle = 1;
  g_handles[h] = OpenHandle{*view, access, 0, -1};
  t_lastError = 0;
  return h;
}

bool CloseHandle(HANDLE h) {
  std::lock_guard lock(g_mutex);
  auto it = g_handles.find(h);
  if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
  // Both kinds of lock end with the handle: the range taken by FSCTL_LOCK_VOLUME here, those taken
  // through DOS calls next.
  if (it->second.LockId >= 0) it->second.View.Store->UnlockRange(it->second.LockId);
  if (it->second.View.Kind == DeviceKind::Vwin32) Vwin32HandleClosed(h);
  g_handles.erase(it);
  return true;
}

std::uint32_t SetFilePointer(HANDLE h, std::int32_t low, std::int32_t* high, std::uint32_t method) {
  std::lock_guard lock(g_mutex);
  auto it = g_handles.find(h);
  if (it == g_handles.end()) { Fail(ERROR_INVALID_HANDLE); return INVALID_SET_FILE_POINTER; }
  if (method != FILE_BEGIN) { Fail(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER; }
  // Without a high part, low is signed: -512 becomes a negative seek and fails. With one, low is
  // the unsigned lower half, so high 1 and low 0 mean 4 GiB.
  std::int64_t pos = high ? (std::int64_t(*high) << 32) | std::uint32_t(low) : std::int64_t(low);
  if (pos < 0) { Fail(ERROR_NEGATIVE_SEEK); return INVALID_SET_FILE_POINTER; }
  // The end of the device isn't checked here; Transfer rejects a position outside the window.
  it->second.Position = static_cast<std::uint64_t>(pos);
  if (high) *high = static_cast<std::int32_t>(pos >> 32);
  // A valid position can have FFFFFFFFh as its low half, the same as the failure value; a zero
  // last error tells them apart.
  t_lastError = 0;
  return static_cast<std::uint32_t>(pos & 0xFFFFFFFFu);
}

namespace {
// Device transfers move whole sectors inside the device's window.
bool Transfer(HANDLE h, bool write, void* buffer, std::uint32_t bytes, std::uint32_t* done) {
  if (done) *done = 0;
  OpenHandle* oh = nullptr;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(h);
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    oh = &it->second;
  }
  if (!oh->View.Store) return Fail(ERROR_INVALID_FUNCTION);
  if (!(oh->Access & (write ? GENERIC_WRITE : GENERIC_READ))) return Fail(ERROR_ACCESS_DENIED);
  if (oh->Position % 512 || bytes % 512) return Fail(ERROR_INVALID_PARAMETER);
  // Subtracting after the first test avoids overflow. There is no partial transfer at the end:
  // with Length 1024 and Position 512, asking for 1024 bytes fails instead of moving 512.
  if (oh->Position > oh->View.Length || bytes > oh->View.Length - oh->Position) return Fail(ERROR_INVALID_PARAMETER);
  std::size_t moved = 0;
  std::uint32_t err = 0;
  bool ok = write ? oh->View.Store->Write(oh->View.Base + oh->Position, buffer, bytes, moved, err)
                  : oh->View.Store->Read(oh->View.Base + oh->Position, buffer, bytes, moved, err);
  // The position follows the bytes reported as moved, even when the store also reports an error.
  oh->Position += moved;
  if (done) *done = static_cast<std::uint32_t>(moved);
  if (!ok) return Fail(err);
  t_lastError = 0;
  return true;
}
}  // namespace

bool ReadFile(HANDLE h, void* buffer, std::uint32_t bytes, std::uint32_t* done) {
  return Transfer(h, false, buffer, bytes, done);
}

bool WriteFile(HANDLE h, const void* buffer, std::uint32_t bytes, std::uint32_t* done) {
  return Transfer(h, true, const_cast<void*>(buffer), bytes, done);
}

bool FlushFileBuffers(HANDLE h) {
  std::shared_ptr<IBlockBackend> store;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(h);
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    if (!it->second.View.Store) return Fail(ERROR_INVALID_FUNCTION);
    if (!(it->second.Access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
    // The copied reference keeps the store alive, so the flush can run without the mutex even if
    // the handle is closed meanwhile.
    store = it->second.View.Store;
  }
  std::uint32_t err = 0;
  if (!store->Flush(err)) return Fail(err);
  t_lastError = 0;
  return true;
}

bool DeviceIoControl(HANDLE h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                     std::uint32_t outSize, std::uint32_t* returned) {
  if (returned) *returned = 0;
  std::lock_guard lock(g_mutex);
  auto it = g_handles.find(h);
  if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
  OpenHandle& oh = it->second;
  const DeviceView& v = oh.View;
  if (v.Kind == DeviceKind::Vwin32 || v.Kind == DeviceKind::SmartVsd) {
    bool ok = v.Kind == DeviceKind::Vwin32 ? Vwin32Control(h, code, in, inSize, out, outSize, returned)
                                           : SmartVsdControl(code, in, inSize, out, outSize, returned);
    // A DOS error isn't a failure here: it comes back in the registers of a successful call.
    if (!ok) return Fail(ERROR_INVALID_FUNCTION);
    t_lastError = 0;
    return true;
  }
  switch (code) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: {
      if (outSize < sizeof(DISK_GEOMETRY) || !out) return Fail(ERROR_INVALID_PARAMETER);
      // For a letter these are the whole disk's numbers, so the size of the partition has to come
      // from the partition request.
      DISK_GEOMETRY g{static_cast<std::int64_t>(v.Cylinders), v.MediaType, v.Heads, v.SectorsPerTrack, 512};
      std::memcpy(out, &g, sizeof g);
      if (returned) *returned = sizeof g;
      break;
    }
    case IOCTL_DISK_GET_PARTITION_INFO: {
      if (outSize < sizeof(PARTITION_INFORMATION) || !out) return Fail(ERROR_INVALID_PARAMETER);
      PARTITION_INFORMATION p{};
      p.StartingOffset = static_cast<std::int64_t>(v.Base);
      p.PartitionLength = static_cast<std::int64_t>(v.Length);
      p.HiddenSectors = static_cast<std::uint32_t>(v.HiddenSectors);
      p.PartitionNumber = v.Kind == DeviceKind::Letter ? 1 : 0;
      p.PartitionType = v.PartitionType;
      p.RecognizedPartition = v.Kind == DeviceKind::Letter;
      std::memcpy(out, &p, sizeof p);
      if (returned) *returned = sizeof p;
      break;
    }
    case FSCTL_LOCK_VOLUME: {
      if (v.Kind != DeviceKind::Letter && v.Kind != DeviceKind::Floppy) return Fail(ERROR_INVALID_PARAMETER);
      // A second lock on the handle succeeds and keeps the first id, so one unlock releases it.
      if (oh.LockId >= 0) break;
      int id = -1;
      if (!v.Store->LockRange(v.Base, v.Length, id)) return Fail(ERROR_ACCESS_DENIED);
      oh.LockId = id;
      break;
    }
    case FSCTL_UNLOCK_VOLUME: {
      if (oh.LockId < 0) return Fail(158);  // ERROR_NOT_LOCKED
      v.Store->UnlockRange(oh.LockId);
      oh.LockId = -1;
      break;
    }
    case SMART_RCV_DRIVE_DATA: {
      if (v.Kind != DeviceKind::Disk || !in || inSize < sizeof(SENDCMDINPARAMS) || !out ||
          outSize < sizeof(SENDCMDOUTPARAMS))
        return Fail(ERROR_INVALID_PARAMETER);
      SENDCMDINPARAMS cmd;
      std::memcpy(&cmd, in, sizeof cmd);
      // The handle picks the disk, so bDriveNumber isn't looked at. A disk without a model is
      // reported as not supported.
      if (cmd.irDriveRegs.bCommandReg != ATA_IDENTIFY_DEVICE || v.Model.empty()) return Fail(ERROR_NOT_SUPPORTED);
      SENDCMDOUTPARAMS reply{};
      reply.cBufferSize = 512;
      FillIdentify(v.Model, reply.bBuffer);
      std::memcpy(out, &reply, sizeof reply);
      if (returned) *returned = sizeof reply;
      break;
    }
    default:
      return Fail(ERROR_NOT_SUPPORTED);
  }
  t_lastError = 0;
  return true;
}

std::uint32_t GetLastError() { return t_lastError; }
void SetLastError(std::uint32_t error) { t_lastError = error; }

std::uint32_t GetLogicalDrives() {
  const DeviceMap& map = CurrentDeviceMap();
  std::uint32_t mask = 0;
  for (int unit = 0; unit < 2; ++unit)
    if (map.Floppies[unit]) mask |= 1u << unit;
  // Bit 0 is A:, so C: and E: together give 14h.
  for (const auto& l : map.Letters) mask |= 1u << (l.Letter - 'A');
  return mask;
}

std::uint32_t GetDriveTypeA(const std::string& root) {
  if (root.size() < 2 || root[1] != ':') return DRIVE_NO_ROOT_DIR;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
  const DeviceMap& map = CurrentDeviceMap();
  if (c == 'A' || c == 'B') return map.Floppies[c - 'A'] ? DRIVE_REMOVABLE : DRIVE_NO_ROOT_DIR;
  const LetterDevice* l = FindLetter(map, c);
  if (!l) return DRIVE_NO_ROOT_DIR;
  return l->Removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

bool GetVolumeInformationA(const std::string& root, std::string& label) {
  label.clear();
  if (root.size() < 2 || root[1] != ':') return Fail(ERROR_INVALID_PARAMETER);
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
  auto view = LetterView(CurrentDeviceMap(), c);
  if (!view) return Fail(ERROR_FILE_NOT_FOUND);
  // An unreadable or unlabelled volume also gives an empty label, and the call still succeeds.
  label = ReadVolumeLabel(*view);
  t_lastError = 0;
  return true;
}

int GetPlatformId() { return PlatformOfDeviceMap(); }
// Platform 2 reports version 5.0, other platforms 4.10.
int GetWindowsMajorVersion() { return GetPlatformId() == 2 ? 5 : 4; }
int GetWindowsMinorVersion() { return GetPlatformId() == 2 ? 0 : 10; }

}  // namespace win
