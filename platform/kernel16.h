// The Windows 95/98 kernel services of the flat thunk, over a shared object and the PC machine
// model: loading a 16-bit library, binding its exports, 16-bit global memory and QT_Thunk.
//
// A 16:16 address cannot hold a 64-bit function pointer, so GetProcAddress16 hands out values of an
// entry table of its own, which QT_Thunk maps back. Selectors of global memory are numbers of a
// selector table; the library resolves them through the pointer translation of its DPMI services.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace win {

// dlopen, then the library's start routine with the machine's DPMI services. Below 32 on failure:
// 2 file missing, 11 not a library (or no start routine), 20 the start routine refused the load.
std::uint16_t LoadLibrary16(const std::string& path);
// The export of that name, compared without regard to case; 0 when missing.
std::uint32_t GetProcAddress16(std::uint16_t module, const std::string& name);
// Runs the library's stop routine and unloads it.
void FreeLibrary16(std::uint16_t module);

// 16-bit global memory: a selector of a block of `size` bytes (zeroed with flag 40h), 0 on failure.
std::uint16_t GlobalAlloc16(std::uint16_t flags, std::uint32_t size);
void GlobalFree16(std::uint16_t selector);
// The flat address of a 16:16 pointer (WOWGetVDMPointer with the protected-mode flag).
void* WOWGetVDMPointer(std::uint32_t pointer1616, std::uint32_t size, bool protectedMode);
std::size_t GlobalBlocksInUse();

// The flat-thunk entry: calls the 16-bit function at `target` with the pushed argument block and
// returns its result in the low word.
std::uint32_t QT_Thunk(std::uint32_t target, const std::vector<std::uint8_t>& arguments);
using QtThunkEntry = std::uint32_t (*)(std::uint32_t, const std::vector<std::uint8_t>&);

// GetProcAddress of the kernel ("Kernel32.Dll", "QT_Thunk"); nullptr when missing.
QtThunkEntry GetKernelThunkEntry(const std::string& module, const std::string& name);
// Test double: the kernel lacks "QT_Thunk".
void SetThunkEntryMissing(bool missing);

}  // namespace win
