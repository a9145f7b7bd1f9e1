/*
 * Loads shared objects in the role of 16-bit libraries and calls their exports through made-up
 * 16:16 addresses. LoadLibrary16 gives a module number, GetProcAddress16 turns an export of that
 * module into an address, and QT_Thunk looks the address up and calls the function with the
 * argument bytes. Pointers inside those arguments refer to blocks from GlobalAlloc16, which the
 * library resolves through the service table it got at its start. The tables are plain globals
 * without a lock, so calls must not overlap between threads.
 */
#include "platform/kernel16.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/dpmi_services.h"
#include "platform/pc_machine.h"

namespace win {

namespace {

struct Module {
  void* Handle = nullptr;
  Library16Stop Stop = nullptr;
  std::vector<std::uint32_t> Entries;  // 16:16 values handed out for it
};

std::map<std::uint16_t, Module> g_modules;
// Starts at 0x100, clear of the error codes below 32 that LoadLibrary16 returns in the same value.
std::uint16_t g_nextModule = 0x100;
std::map<std::uint32_t, Library16Export> g_entries;  // 16:16 value -> function
std::uint16_t g_nextEntrySelector = 0x1000, g_nextEntryOffset = 0;
std::map<std::uint16_t, std::vector<std::uint8_t>> g_selectors;
std::uint16_t g_nextSelector = 0x2007;
bool g_thunkMissing = false;

int SimulateInterrupt(void*, std::uint8_t vector, DpmiRegisters* regs) {
  return CurrentMachine().Interrupt(vector, *regs);
}
int CallRealProcedure(void*, DpmiRegisters* regs, const std::uint16_t* stack, std::uint32_t words) {
  return CurrentMachine().CallRealProcedure(*regs, stack, words);
}
std::uint16_t AllocDosMemory(void*, std::uint32_t bytes) { return CurrentMachine().AllocDosMemory(bytes); }
void FreeDosMemory(void*, std::uint16_t segment) { CurrentMachine().FreeDosMemory(segment); }
int ReadRealMemory(void*, std::uint32_t linear, void* data, std::uint32_t bytes) {
  // The machine answers true for success, while the service interface wants 0.
  return CurrentMachine().ReadMemory(linear, data, bytes) ? 0 : 1;
}
int WriteRealMemory(void*, std::uint32_t linear, const void* data, std::uint32_t bytes) {
  return CurrentMachine().WriteMemory(linear, data, bytes) ? 0 : 1;
}
void* TranslatePointer(void*, std::uint32_t pointer, std::uint32_t bytes) {
  return WOWGetVDMPointer(pointer, bytes, true);
}

const DpmiServices kServices = {nullptr,        &SimulateInterrupt, &CallRealProcedure, &AllocDosMemory,
                                &FreeDosMemory, &ReadRealMemory,    &WriteRealMemory,   &TranslatePointer};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::uint16_t LoadLibrary16(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 2;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return 11;
  auto start = reinterpret_cast<Library16Start>(::dlsym(handle, "LIBMAIN"));
  if (!start) {
    ::dlclose(handle);
    return 11;
  }
  // The module is registered only after the start routine accepts, so a refused load leaves no
  // entry in the table.
  if (start(&kServices) != 0) {
    ::dlclose(handle);
    return 20;
  }
  std::uint16_t id = g_nextModule++;
  // The stop routine is optional: without a "WEP" export the pointer is null and FreeLibrary16
  // skips the call.
  g_modules[id] = Module{handle, reinterpret_cast<Library16Stop>(::dlsym(handle, "WEP")), {}};
  return id;
}

std::uint32_t GetProcAddress16(std::uint16_t module, const std::string& name) {
  auto it = g_modules.find(module);
  if (it == g_modules.end()) return 0;
  // 16-bit export names are kept in upper case; the asked name is compared the same way.
  auto fn = reinterpret_cast<Library16Export>(::dlsym(it->second.Handle, Upper(name).c_str()));
  if (!fn) return 0;
  // Asking again for the same function gives the address already handed out, so repeated lookups
  // do not use up the table.
  for (std::uint32_t address : it->second.Entries)
    if (g_entries[address] == fn) return address;
  std::uint32_t address = std::uint32_t(g_nextEntrySelector) << 16 | static_cast<std::uint32_t>(g_nextEntryOffset);
  g_nextEntryOffset = static_cast<std::uint16_t>(g_nextEntryOffset + 4);
  // Addresses run 0x10000000, 0x10000004 and so on. After offset 0xFFFC the offset wraps to 0 and
  // the selector moves on to 0x1001.
  if (g_nextEntryOffset == 0) ++g_nextEntrySelector;
  g_entries[address] = fn;
  it->second.Entries.push_back(address);
  return address;
}

void FreeLibrary16(std::uint16_t module) {
  auto it = g_modules.find(module);
  if (it == g_modules.end()) return;
  // Must come before the unload, because the stop routine's code lies in the library itself.
  if (it->second.Stop) it->second.Stop();
  // Entries of the freed library would call into unmapped code.
  for (std::uint32_t address : it->second.Entries) g_entries.erase(address);
  ::dlclose(it->second.Handle);
  g_modules.erase(it);
}

std::uint16_t GlobalAlloc16(std::uint16_t /*flags*/, std::uint32_t size) {
  if (size == 0 || size > 0x10000) return 0;  // one selector addresses 64 KiB
  // Selectors from 0x2007 to 0xFFFF in steps of 8 make 7168 values, so 8192 tries visit each one
  // before giving up.
  for (int tries = 0; tries < 0x2000; ++tries) {
    std::uint16_t selector = g_nextSelector;
    g_nextSelector = static_cast<std::uint16_t>(g_nextSelector + 8);
    // 0xFFFF plus 8 wraps to 7, which is sent back to the start of the range.
    if (g_nextSelector < 0x2007) g_nextSelector = 0x2007;
    if (g_selectors.count(selector)) continue;
    g_selectors[selector].assign(size, 0);  // always cleared, whatever the flags
    return selector;
  }
  return 0;
}

void GlobalFree16(std::uint16_t selector) { g_selectors.erase(selector); }

// The result stays valid until GlobalFree16 drops the selector, as a block is never resized.
void* WOWGetVDMPointer(std::uint32_t pointer, std::uint32_t size, bool protectedMode) {
  if (!protectedMode) return nullptr;
  auto it = g_selectors.find(static_cast<std::uint16_t>(pointer >> 16));
  if (it == g_selectors.end()) return nullptr;
  std::uint32_t offset = pointer & 0xFFFF;
  // The 64-bit sum cannot wrap for a huge size. In a 512-byte block, offset 0x100 with size 0x100
  // just fits, and one byte more gives null.
  if (offset + std::uint64_t(size) > it->second.size()) return nullptr;
  return it->second.data() + offset;
}

std::size_t GlobalBlocksInUse() { return g_selectors.size(); }

std::uint32_t QT_Thunk(std::uint32_t target, const std::vector<std::uint8_t>& arguments) {
  auto it = g_entries.find(target);
  // An unknown or freed address gives 0, which a caller cannot tell from a function that returned
  // 0.
  if (it == g_entries.end()) return 0;
  return it->second(arguments.data(), static_cast<std::uint32_t>(arguments.size()));
}

QtThunkEntry GetKernelThunkEntry(const std::string& module, const std::string& name) {
  // The module name matches in any case, but the function name must match exactly.
  if (g_thunkMissing || Upper(module) != "KERNEL32.DLL" || name != "QT_Thunk") return nullptr;
  return &QT_Thunk;
}

void SetThunkEntryMissing(bool missing) { g_thunkMissing = missing; }

}  // namespace win
