// The built WDWin, loaded through the stand-in loader on a PC machine model over memory disks.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/drive_types.h"
#include "platform/device_map.h"
#include "platform/kernel16.h"
#include "platform/pc_machine.h"

namespace wdtest {

// A large disk that holds only the sectors written to it (geometry tests never move many).
class SparseBackend : public win::IBlockBackend {
 public:
  explicit SparseBackend(std::uint64_t size) : size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadOnly() const override { return false; }
  // Sectors never written read as zeros, and no read fails. The key is the offset divided by 512,
  // so offsets must be sector-aligned; a length that is no multiple of 512 just shortens the last
  // piece.
  bool Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t&) override {
    auto* out = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; i += 512) {
      auto it = sectors_.find((offset + i) / 512);
      std::size_t part = std::min<std::size_t>(512, n - i);
      if (it == sectors_.end()) std::memset(out + i, 0, part);
      else std::memcpy(out + i, it->second.data(), part);
    }
    done = n;
    return true;
  }
  bool Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t&) override {
    auto* in = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; i += 512) {
      // Creates the sector filled with zeros if it is new, so a short last piece leaves the rest
      // of it zero or as it was.
      auto& s = sectors_[(offset + i) / 512];
      std::memcpy(s.data(), in + i, std::min<std::size_t>(512, n - i));
    }
    done = n;
    return true;
  }
  // Grants each lock under the same id and keeps no record, so this store cannot show lock
  // conflicts.
  bool LockRange(std::uint64_t, std::uint64_t, int& id) override { id = 1; return true; }
  void UnlockRange(int) override {}

 private:
  std::uint64_t size_;
  std::map<std::uint64_t, std::array<std::uint8_t, 512>> sectors_;
};

inline std::shared_ptr<win::IBlockBackend> AddDisk(win::DeviceMap& map, std::uint32_t cylinders, std::uint32_t heads = 16,
                                                   std::uint32_t sectors = 63, bool removable = false) {
  // Widened before multiplying: 16383 cylinders of 16 heads and 63 sectors are 8,455,200,768
  // bytes, more than 32 bits hold.
  auto store = std::make_shared<SparseBackend>(std::uint64_t(cylinders) * heads * sectors * 512);
  win::DiskDevice d;
  d.Source = "memory";
  d.Store = store;
  d.Heads = heads;
  d.SectorsPerTrack = sectors;
  d.Removable = removable;
  map.Disks.push_back(d);
  return store;
}

inline std::shared_ptr<win::MemoryBackend> AddFloppy(win::DeviceMap& map, int unit) {
  auto store = std::make_shared<win::MemoryBackend>(1474560);
  win::FloppyDevice f;
  f.Source = "memory";
  f.Store = store;
  map.Floppies[unit] = f;
  return store;
}

// A fixed-disk parameter table in translated form with a correct checksum.
inline std::array<std::uint8_t, 16> Table(std::uint16_t c, std::uint8_t h, std::uint8_t s, std::uint16_t physC,
                                          std::uint8_t physH, std::uint8_t physS, bool validSum = true) {
  // Words are stored low byte first, so 1024 cylinders become 0x00, 0x04. Bytes 0-2 and 14 take
  // the first geometry, bytes 4 and 9-11 the physical one; bytes not set stay zero and still count
  // in the sum.
  std::array<std::uint8_t, 16> t{};
  t[0] = c & 0xFF;
  t[1] = c >> 8;
  t[2] = h;
  t[3] = 0xA0;
  t[4] = physS;
  t[9] = physC & 0xFF;
  t[10] = physC >> 8;
  t[11] = physH;
  t[14] = s;
  std::uint8_t sum = 0;
  for (int i = 0; i < 15; ++i) sum = static_cast<std::uint8_t>(sum + t[i]);
  // Makes all 16 bytes add up to 0 modulo 256: a sum of 0xF0 gives 0x10 here. With validSum false
  // the total comes to 1 instead.
  t[15] = static_cast<std::uint8_t>(-sum + (validSum ? 0 : 1));
  return t;
}

// A block of 16-bit global memory for one call.
struct Global {
  // Owns the selector until the end of the scope. Don't copy a Global, since each copy would free
  // the same block.
  explicit Global(std::uint32_t size) : Selector(win::GlobalAlloc16(0x40, size)) {}
  ~Global() { win::GlobalFree16(Selector); }
  // Selector in the high word, offset 0 in the low word: selector 0x1234 gives 0x12340000.
  std::uint32_t Far() const { return std::uint32_t(Selector) << 16; }
  template <typename T>
  T* As() const { return static_cast<T*>(win::WOWGetVDMPointer(Far(), sizeof(T), true)); }
  std::uint8_t* Bytes(std::uint32_t n) const { return static_cast<std::uint8_t*>(win::WOWGetVDMPointer(Far(), n, true)); }
  std::uint16_t Selector;
};

// Builds the argument bytes for the thunk in the order of the calls, low byte first.
// W(0x80).L(0x12340000) gives 80 00 00 00 34 12.
class Args {
 public:
  Args& W(std::uint16_t v) { return Put(v, 2); }
  Args& L(std::uint32_t v) { return Put(v, 4); }
  std::vector<std::uint8_t> Bytes;

 private:
  Args& Put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
};

class Library {
 public:
  // Installs the map and loads the library; Handle() below 32 when the load failed.
  explicit Library(win::DeviceMap map) {
    // The override has to be in place before the reload, and the reload before the library is
    // loaded, so that the library starts on this map.
    win::SetDeviceMapOverride(std::move(map));
    std::string error;
    win::ReloadDeviceMap(error);
    handle_ = win::LoadLibrary16(WDWIN_LIBRARY);
  }
  ~Library() {
    // A 16-bit load returns a value below 32 as an error code, not a handle, so there is nothing
    // to free then.
    if (handle_ >= 32) win::FreeLibrary16(handle_);
    win::SetDeviceMapOverride(std::nullopt);
  }
  std::uint16_t Handle() const { return handle_; }
  win::PcMachine& Machine() const { return win::CurrentMachine(); }

  std::uint16_t Call(const std::string& name, const Args& a) const {
    std::uint32_t p = win::GetProcAddress16(handle_, name);
    EXPECT_NE(p, 0u) << name;
    return static_cast<std::uint16_t>(win::QT_Thunk(p, a.Bytes));
  }
  bool Exists(DriveNum d) const { return Call("ExistsDrive", Args().W(d)) != 0; }
  std::uint16_t Info(DriveNum d, TDriveInfo& info) const {
    Global g(sizeof(TDriveInfo));
    // The library takes far pointers to 16-bit memory, so the record travels through a block. It
    // is copied in as well as out, so a test can preset fields and see which ones the call
    // changes, even when it fails.
    std::memcpy(g.As<TDriveInfo>(), &info, sizeof info);
    std::uint16_t r = Call("GetDriveInfo", Args().W(d).L(g.Far()));
    std::memcpy(&info, g.As<TDriveInfo>(), sizeof info);
    return r;
  }
  TDriveInfo Info(DriveNum d) const {
    TDriveInfo info;
    EXPECT_EQ(Info(d, info), 0);
    return info;
  }
  std::uint16_t IO(bool read, const TDriveInfo& info, std::uint32_t sector, std::vector<std::uint8_t>& buffer,
                   std::uint16_t count) const {
    Global rec(sizeof(TDriveInfo));
    std::memcpy(rec.As<TDriveInfo>(), &info, sizeof info);
    // The block is as large as the buffer, whatever count says, so the caller sizes the buffer for
    // the sectors it asks for.
    Global data(static_cast<std::uint32_t>(buffer.size()));
    std::memcpy(data.Bytes(static_cast<std::uint32_t>(buffer.size())), buffer.data(), buffer.size());
    std::uint16_t r = Call(read ? "BlockReadSector" : "BlockWriteSector",
                           Args().L(rec.Far()).L(sector).L(data.Far()).W(count));
    // Copied back after writes too, so a test can check that the library returned the caller's
    // data unchanged.
    std::memcpy(buffer.data(), data.Bytes(static_cast<std::uint32_t>(buffer.size())), buffer.size());
    return r;
  }
  // The INT 13h calls of one function in the log.
  std::vector<win::MachineCall> Int13Calls(std::uint8_t function) const {
    // The function number is AH, bits 8 to 15 of EAX on entry: 0x4200 and 0x4201 both match
    // function 0x42.
    std::vector<win::MachineCall> calls;
    for (const auto& c : Machine().Log())
      if (c.Vector == 0x13 && ((c.In.EAX >> 8) & 0xFF) == function) calls.push_back(c);
    return calls;
  }

 private:
  // Zero counts as not loaded, since it is below 32.
  std::uint16_t handle_ = 0;
};

}  // namespace wdtest
