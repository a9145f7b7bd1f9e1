// The 16-bit disk library WDWin as the Windows 95/98 path loads it, on a PC machine model whose
// answers come from the input: the BIOS data area, the fixed-disk parameter tables and where they
// lie, the answers of INT 13h functions 41h, 48h and 08h, failing functions, the BIOS boot
// services' IPL table. The library is loaded (presence and geometry of every disk), asked for the
// record of every floppy and hard disk, and moves a few sectors with the records it gave.
//
// Input: records, each a tag byte (taken modulo 16) and its fixed-size payload; an incomplete
// record ends the input. Without a disk record the machine has one disk of 1000 x 16 x 63.
//   0 disk: u16 cylinders (0: 1000), u8 heads (0: 16), u8 sectors per track (0: 63), u8 bit 0
//     removable          1 floppy: u8 unit (bit 0)
//   2 data area: u8 bit 0 the equipment word instead of the disk count, u16 value
//   3 parameter table: u8 disk (0-3, bit 7: fix the checksum), 16 bytes
//   4 table place: u8 bit 0/1 no INT 41h/46h vector, u16 bytes from the first table to the second
//   5 function 41h: u8 disk, u8 extensions (0 usable, 1 missing, 2 unusable)
//   6 function 48h: u8 disk, u16 flags, u32 cylinders, u32 heads, u32 sectors, u64 total, u16 bytes
//     per sector        7 function 08h: u8 disk, u16 maximum cylinder, u8 maximum head, u8 sectors
//   8 failing function: u8 disk, u8 function      9 disk type (function 15h): u8 disk, u8 type
//   10 BIOS boot services: u8 bit 0 no Plug and Play header, bit 1 bad checksum, bits 2-3 the
//     failing function (none, 60h, 61h, 62h); u16 type of one more IPL entry (0: none)
//   11 Windows: u8 AL of INT 2Fh 1600h, u8 bit 0 CHS transfers refuse to cross a track end
//   12 transfer outcome: u8 unit, u8 AH of the unit's next transfer (0 succeeds)
//   13 transfer: u8 drive (the n-th present floppy or hard disk), u32 sector (modulo the record's
//     size), u8 count, u8 bit 0 write, bit 1 the extended calls switched
//   14, 15: nothing
// Findings besides crashes: a record whose MaxSector or cylinder count has wrapped; memory of the
// machine touched outside the DOS blocks the library holds (the library's own writes, and what the
// BIOS moves for it); a DOS or global memory block left behind.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/drive_types.h"
#include "engine/disk16/geometry.h"
#include "engine/disk16/library_state.h"
#include "fuzz/support/harness_env.h"
#include "platform/device_map.h"
#include "platform/dpmi_services.h"
#include "platform/kernel16.h"
#include "platform/pc_machine.h"

// The library's exports (engine/disk16/library), linked into the harness.
extern "C" int LIBMAIN(const DpmiServices* services);
extern "C" void WEP();
extern "C" std::uint16_t EXISTSDRIVE(const std::uint8_t* arguments, std::uint32_t bytes);
extern "C" std::uint16_t GETDRIVEINFO(const std::uint8_t* arguments, std::uint32_t bytes);
extern "C" std::uint16_t BLOCKREADSECTOR(const std::uint8_t* arguments, std::uint32_t bytes);
extern "C" std::uint16_t BLOCKWRITESECTOR(const std::uint8_t* arguments, std::uint32_t bytes);

namespace {

constexpr std::size_t kMostTransfers = 8;
constexpr std::uint8_t kFailableFunctions[] = {0x00, 0x02, 0x03, 0x08, 0x10, 0x15, 0x41, 0x42, 0x43, 0x48};

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

std::string Hex(std::uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%llXh", static_cast<unsigned long long>(v));
  return b;
}

class TInput {
 public:
  TInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Has(std::size_t n) const { return size_ - at_ >= n; }
  bool AtEnd() const { return at_ == size_; }
  std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() { return U16() | static_cast<std::uint32_t>(U16()) << 16; }
  std::uint64_t U64() { return U32() | static_cast<std::uint64_t>(U32()) << 32; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
};

struct TTransfer {
  std::uint8_t Drive = 0, Count = 0, Flags = 0;
  std::uint32_t Sector = 0;
};

struct TMachine {
  win::DeviceMap Map;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> Outcomes;  // unit, AH
  std::vector<TTransfer> Transfers;
};

void AddDisk(win::DeviceMap& map, std::uint32_t cylinders, std::uint32_t heads, std::uint32_t sectors, bool removable) {
  auto store = std::make_shared<dvfuzz::SparseStore>("disk", std::uint64_t(cylinders) * heads * sectors);
  store->AllowWrites({{0, store->Sectors() - 1}});
  // Sector 3 as the boot manager leaves it, so that transfers over it meet the sector-3 rule.
  dvfuzz::TSectorBytes sector3{};
  sector3[510] = 'C';
  sector3[511] = 'e';
  store->Place(3, sector3.data());
  win::DiskDevice d;
  d.Source = "sparse";
  d.Store = store;
  d.Heads = heads;
  d.SectorsPerTrack = sectors;
  d.Removable = removable;
  map.Disks.push_back(d);
}

TMachine ReadMachine(const std::uint8_t* data, std::size_t size) {
  static constexpr std::size_t kPayload[16] = {5, 1, 3, 17, 3, 2, 29, 5, 2, 2, 3, 2, 2, 7, 0, 0};
  TMachine m;
  m.Map.Platform = 1;
  win::MachineQuirks& q = m.Map.Quirks;
  TInput in(data, size);
  while (!in.AtEnd()) {
    const std::uint8_t tag = in.U8() % 16;
    if (!in.Has(kPayload[tag])) break;
    switch (tag) {
      case 0: {
        std::uint32_t c = in.U16(), h = in.U8(), s = in.U8();
        const bool removable = in.U8() & 1;
        if (m.Map.Disks.size() < 8) AddDisk(m.Map, c ? c : 1000, h ? h : 16, s ? s : 63, removable);
        break;
      }
      case 1: {
        win::FloppyDevice f;
        f.Source = "sparse";
        auto store = std::make_shared<dvfuzz::SparseStore>("floppy", 2880);
        store->AllowWrites({{0, 2879}});
        f.Store = store;
        m.Map.Floppies[in.U8() & 1] = f;
        break;
      }
      case 2: {
        const bool equipment = in.U8() & 1;
        const std::uint16_t v = in.U16();
        if (equipment) q.Equipment = v;
        else q.DiskCount = static_cast<std::uint8_t>(v);
        break;
      }
      case 3: {
        const std::uint8_t k = in.U8();
        std::array<std::uint8_t, 16> t{};
        for (auto& b : t) b = in.U8();
        if (k & 0x80) {
          std::uint8_t sum = 0;
          for (int i = 0; i < 15; ++i) sum = static_cast<std::uint8_t>(sum + t[i]);
          t[15] = static_cast<std::uint8_t>(-sum);
        }
        q.Tables[k & 3] = t;
        break;
      }
      case 4: {
        const std::uint8_t bits = in.U8();
        q.NoTableVector = {(bits & 1) != 0, (bits & 2) != 0};
        q.SecondTableGap = in.U16();
        break;
      }
      case 5: {
        const std::uint8_t k = in.U8() & 7;
        q.Disks[k].Extensions = static_cast<win::DiskExtensions>(in.U8() % 3);
        break;
      }
      case 6: {
        const std::uint8_t k = in.U8() & 7;
        win::Fn48Answer a;
        a.Flags = in.U16();
        a.Cylinders = in.U32();
        a.Heads = in.U32();
        a.SectorsPerTrack = in.U32();
        a.TotalSectors = in.U64();
        a.BytesPerSector = in.U16();
        q.Disks[k].Fn48 = a;
        break;
      }
      case 7: {
        const std::uint8_t k = in.U8() & 7;
        win::Fn08Answer a;
        a.MaxCylinder = in.U16();
        a.MaxHead = in.U8();
        a.SectorsPerTrack = in.U8();
        q.Disks[k].Fn08 = a;
        break;
      }
      case 8: {
        const std::uint8_t k = in.U8() & 7;
        q.Disks[k].FailingFunctions.insert(kFailableFunctions[in.U8() % std::size(kFailableFunctions)]);
        break;
      }
      case 9: {
        const std::uint8_t k = in.U8() & 7;
        q.Disks[k].DiskType = in.U8();
        break;
      }
      case 10: {
        const std::uint8_t bits = in.U8();
        q.NoPnpHeader = bits & 1;
        q.BadPnpChecksum = bits & 2;
        static constexpr std::uint8_t kBbs[] = {0, 0x60, 0x61, 0x62};
        q.FailingBbsFunction = kBbs[(bits >> 2) & 3];
        if (const std::uint16_t type = in.U16(); type != 0 && q.ExtraIplTypes.size() < 16) q.ExtraIplTypes.push_back(type);
        break;
      }
      case 11:
        q.EnhancedModeAL = in.U8();
        q.RefuseTrackCrossing = in.U8() & 1;
        break;
      case 12: {
        const std::uint8_t unit = in.U8();
        m.Outcomes.emplace_back(unit, in.U8());
        break;
      }
      case 13: {
        TTransfer t;
        t.Drive = in.U8();
        t.Sector = in.U32();
        t.Count = in.U8();
        t.Flags = in.U8();
        if (m.Transfers.size() < kMostTransfers) m.Transfers.push_back(t);
        break;
      }
      default: break;
    }
  }
  if (m.Map.Disks.empty()) AddDisk(m.Map, 1000, 16, 63, false);
  return m;
}

// The DOS memory blocks the library holds: segment -> bytes it asked for.
std::map<std::uint16_t, std::uint32_t> g_dosBlocks;
std::size_t g_iplEntries = 0;  // the machine's IPL table, for what function 62h writes

void Touched(const char* what, std::uint32_t linear, std::uint64_t bytes) {
  if (bytes == 0) return;
  for (const auto& [segment, size] : g_dosBlocks) {
    const std::uint32_t start = std::uint32_t(segment) * 16;
    if (linear >= start && linear + bytes <= std::uint64_t(start) + size) return;
  }
  Finding(std::string(what) + " touches " + std::to_string(bytes) + " bytes at " + Hex(linear) +
          ", outside every DOS block the library holds");
}

std::uint32_t Linear(std::uint16_t segment, std::uint32_t offset) { return std::uint32_t(segment) * 16 + (offset & 0xFFFF); }

int SimulateInterrupt(void*, std::uint8_t vector, DpmiRegisters* regs) {
  const DpmiRegisters in = *regs;
  win::PcMachine& machine = win::CurrentMachine();
  const int result = machine.Interrupt(vector, *regs);
  if (regs->Flags & kCarryFlag) return result;
  const std::uint8_t fn = static_cast<std::uint8_t>(in.EAX >> 8);
  if (vector == 0x13 && (fn == 0x02 || fn == 0x03)) {
    Touched("an INT 13h CHS transfer", Linear(in.ES, in.EBX), std::uint64_t(regs->EAX & 0xFF) * 512);
  } else if (vector == 0x13 && (fn == 0x42 || fn == 0x43)) {
    const std::uint32_t at = Linear(in.DS, in.ESI);
    Touched("a disk address packet", at, 16);
    std::uint8_t p[16] = {};
    machine.ReadMemory(at, p, 16);
    Touched("an INT 13h extended transfer", Linear(static_cast<std::uint16_t>(p[6] | p[7] << 8), p[4] | p[5] << 8),
            std::uint64_t(p[2] | p[3] << 8) * 512);
  } else if (vector == 0x13 && fn == 0x48) {
    Touched("the INT 13h function 48h answer", Linear(in.DS, in.ESI), 0x1E);
  } else if (vector == 0x21) {
    Touched("the drive map information", Linear(in.DS, in.EDX), 16);
  }
  return result;
}

int CallRealProcedure(void*, DpmiRegisters* regs, const std::uint16_t* stack, std::uint32_t words) {
  const int result = win::CurrentMachine().CallRealProcedure(*regs, stack, words);
  if ((regs->EAX & 0xFFFF) != 0 || words < 1) return result;
  auto far = [&](std::uint32_t i) { return Linear(stack[i + 1], stack[i]); };
  switch (stack[0]) {
    case 0x60: Touched("BBS function 60h", far(1), 2); break;
    case 0x61:
      for (std::uint32_t i : {1u, 3u, 5u}) Touched("BBS function 61h", far(i), 2);
      break;
    case 0x62:
      Touched("the BBS priority list", far(1), g_iplEntries);
      Touched("the BBS IPL table", far(3), g_iplEntries * 16);
      break;
    default: break;
  }
  return result;
}

std::uint16_t AllocDosMemory(void*, std::uint32_t bytes) {
  const std::uint16_t segment = win::CurrentMachine().AllocDosMemory(bytes);
  if (segment) g_dosBlocks[segment] = bytes;
  return segment;
}

void FreeDosMemory(void*, std::uint16_t segment) {
  g_dosBlocks.erase(segment);
  win::CurrentMachine().FreeDosMemory(segment);
}

int ReadRealMemory(void*, std::uint32_t linear, void* data, std::uint32_t bytes) {
  return win::CurrentMachine().ReadMemory(linear, data, bytes) ? 0 : 1;
}

int WriteRealMemory(void*, std::uint32_t linear, const void* data, std::uint32_t bytes) {
  Touched("the library's write", linear, bytes);
  return win::CurrentMachine().WriteMemory(linear, data, bytes) ? 0 : 1;
}

void* TranslatePointer(void*, std::uint32_t pointer, std::uint32_t bytes) { return win::WOWGetVDMPointer(pointer, bytes, true); }

const DpmiServices kServices = {nullptr,         &SimulateInterrupt, &CallRealProcedure, &AllocDosMemory,
                                &FreeDosMemory,  &ReadRealMemory,    &WriteRealMemory,   &TranslatePointer};

// A block of 16-bit global memory for one call.
class TGlobal {
 public:
  explicit TGlobal(std::uint32_t size) : selector_(win::GlobalAlloc16(0x40, size)), size_(size) {
    if (!selector_) Finding("no global memory for " + std::to_string(size) + " bytes");
  }
  ~TGlobal() { win::GlobalFree16(selector_); }
  std::uint32_t Far() const { return std::uint32_t(selector_) << 16; }
  std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(win::WOWGetVDMPointer(Far(), size_, true)); }

 private:
  std::uint16_t selector_;
  std::uint32_t size_;
};

class TArgs {
 public:
  TArgs& W(std::uint16_t v) { return Put(v, 2); }
  TArgs& L(std::uint32_t v) { return Put(v, 4); }
  std::vector<std::uint8_t> Bytes;

 private:
  TArgs& Put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
};

template <typename F>
std::uint16_t Call(F exported, const TArgs& args) {
  const std::uint16_t r = exported(args.Bytes.data(), static_cast<std::uint32_t>(args.Bytes.size()));
  if (!g_dosBlocks.empty()) Finding("a call leaves " + std::to_string(g_dosBlocks.size()) + " DOS blocks behind");
  return r;
}

bool GetDriveInfo(DriveNum drive, TDriveInfo& info) {
  TGlobal g(sizeof(TDriveInfo));
  std::memcpy(g.Bytes(), &info, sizeof info);
  const std::uint16_t r = Call(GETDRIVEINFO, TArgs().W(drive).L(g.Far()));
  std::memcpy(&info, g.Bytes(), sizeof info);
  return r == 0;
}

// MaxSector never wraps: below FFFFFFFFh it holds at least the sectors of the record's geometry.
// The cylinder count is the one of MaxSector: a disk beyond 65,535 cylinders shows its first 65,535,
// as on the NT path, and neither field wraps. (Heads or sectors per track of function 48h beyond 16
// bits, cut to the field, leave nothing to compare.)
void CheckRecord(const TDriveInfo& info, bool wideFn48) {
  const std::uint64_t c = info.Cylinders, h = info.Heads, s = info.SectorsPerTrack, max = info.MaxSector;
  if (h == 0 || s == 0 || max == 0xFFFFFFFFu) return;
  if (c == 0 && max == 0) return;  // no cylinders: MaxSector 0, as for any empty geometry
  const std::string record = "the record of " + Hex(info.Drive) + " (" + std::to_string(c) + " x " + std::to_string(h) +
                             " x " + std::to_string(s) + ", MaxSector " + Hex(max) + ")";
  if (c * h * s > max + 1) Finding(record + ": MaxSector has wrapped");
  if (!wideFn48 && c != (max + 1) / (h * s)) Finding(record + ": the cylinder count disagrees with MaxSector");
}

// The table method raises the table's cylinder count, never lowers it.
void CheckTableMethod(DriveNum drive) {
  std::array<std::uint8_t, 16> table;
  if (wdwin::GetHDPT(drive, wdwin::LibraryHighestDisk, table) != rc::Ok) return;
  TDriveInfo info;
  if (wdwin::TableMethod(drive, table, info) != rc::Ok) return;
  CheckRecord(info, false);
  const std::uint32_t cylinders = table[0] | table[1] << 8;
  if (info.Cylinders < cylinders)
    Finding("the table method of " + Hex(drive) + " lowers the table's " + std::to_string(cylinders) + " cylinders to " +
            std::to_string(info.Cylinders));
  if (!g_dosBlocks.empty()) Finding("the table method leaves DOS blocks behind");
}

void Transfer(const TDriveInfo& info, const TTransfer& t) {
  TDriveInfo record = info;
  if (t.Flags & 2) record.ExtFlag = record.ExtFlag ? 0 : 1;
  const std::uint32_t bytesPerSector = record.BytesPerSector ? record.BytesPerSector : 512;
  const std::uint32_t count = std::min<std::uint32_t>(t.Count, 0xFFFF / bytesPerSector);
  const std::uint32_t sector = t.Sector % (std::uint64_t(record.MaxSector) + 1);
  TGlobal rec(sizeof(TDriveInfo));
  std::memcpy(rec.Bytes(), &record, sizeof record);
  TGlobal buffer(std::max<std::uint32_t>(1, count * bytesPerSector));
  Call(BLOCKREADSECTOR, TArgs().L(rec.Far()).L(sector).L(buffer.Far()).W(static_cast<std::uint16_t>(count)));
  if (t.Flags & 1)
    Call(BLOCKWRITESECTOR, TArgs().L(rec.Far()).L(sector).L(buffer.Far()).W(static_cast<std::uint16_t>(count)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dvfuzz::PrepareHarness("bios_machine");
  // The library refuses Windows NT only when this names it as well.
  ::unsetenv("OS");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMachine m = ReadMachine(data, size);
  win::ResetMachine(m.Map);
  win::PcMachine& machine = win::CurrentMachine();
  std::map<std::uint8_t, std::vector<std::uint8_t>> scripts;
  for (const auto& [unit, ah] : m.Outcomes) scripts[unit].push_back(ah);
  for (auto& [unit, outcomes] : scripts) machine.ScriptTransfers(unit, std::move(outcomes));
  g_iplEntries = m.Map.Quirks.ExtraIplTypes.size();
  for (const auto& f : m.Map.Floppies) g_iplEntries += f ? 1 : 0;
  for (const auto& d : m.Map.Disks) g_iplEntries += d.Removable ? 0 : 1;
  g_dosBlocks.clear();
  const std::size_t globals = win::GlobalBlocksInUse();

  if (LIBMAIN(&kServices) == 0) {
    if (!g_dosBlocks.empty()) Finding("the load leaves " + std::to_string(g_dosBlocks.size()) + " DOS blocks behind");
    std::vector<TDriveInfo> present;
    for (DriveNum d : {0x00, 0x01, 0x20, 0x21, 0x22, 0x23, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}) {
      if (Call(EXISTSDRIVE, TArgs().W(d)) == 0 || drv::IsCdrom(d)) continue;
      TDriveInfo info;
      if (!GetDriveInfo(d, info)) continue;
      if (drv::IsHardDisk(d)) {
        const auto& fn48 = m.Map.Quirks.Disks[d - drv::FirstHardDisk].Fn48;
        CheckRecord(info, fn48 && (fn48->Heads > 0xFFFF || fn48->SectorsPerTrack > 0xFFFF));
      }
      present.push_back(info);
    }
    for (DriveNum d = 0x80; d <= 0x83; ++d) CheckTableMethod(d);
    for (const TDriveInfo& info : present) {
      // The first sectors, a transfer across a track end, and the last sectors.
      Transfer(info, {0, 1, 1, 0});
      Transfer(info, {0, 10, 1, 60});
      Transfer(info, {0, 3, 0, info.MaxSector >= 2 ? info.MaxSector - 2 : 0});
    }
    for (const TTransfer& t : m.Transfers)
      if (!present.empty()) Transfer(present[t.Drive % present.size()], t);
    WEP();
  }
  if (!g_dosBlocks.empty()) Finding("the library leaves " + std::to_string(g_dosBlocks.size()) + " DOS blocks behind");
  if (win::GlobalBlocksInUse() != globals) Finding("global memory blocks are left behind");
  return 0;
}
