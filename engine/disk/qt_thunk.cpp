/*
 * Lets 32-bit code call 16-bit libraries. A library is loaded, a function's address is looked up
 * in it, the arguments are packed into bytes by ThunkArguments, and CallThunk hands address and
 * bytes to the QT_Thunk entry kept in g_thunk. Memory for such calls is named by 16:16 pointers
 * with the selector in the high word, which Ptr16To32 turns into flat addresses.
 */
#include "engine/disk/qt_thunk.h"

#include <cstring>

#include "platform/kernel16.h"
#include "platform/win_device.h"

namespace {
win::QtThunkEntry g_thunk = nullptr;
}

void QTThunkStart() {
  g_thunk = nullptr;
  if (win::GetPlatformId() != 1) return;
  g_thunk = win::GetKernelThunkEntry("Kernel32.Dll", "QT_Thunk");
  if (!g_thunk) throw EThunkError("Flat thunks only supported under Windows 95");
}

bool ThunkAvailable() { return g_thunk != nullptr; }

std::uint16_t LoadLib16(const std::string& fileName) {
  std::uint16_t h = win::LoadLibrary16(fileName);
  // Win16 module handles start at 32; smaller values are error codes.
  if (h < 32) throw EFOpenError("LoadLibrary16 failed!");
  return h;
}

std::uint32_t GetProc16(std::uint16_t library, const std::string& name) {
  std::uint32_t p = win::GetProcAddress16(library, name);
  if (p == 0) throw EInvalidProc("GetProcAddress16 failed");
  return p;
}

void FreeLib16(std::uint16_t library) { win::FreeLibrary16(library); }

std::uint32_t Alloc16(std::uint16_t flags, std::uint32_t size) {
  std::uint16_t selector = win::GlobalAlloc16(flags, size);
  // The block starts at offset 0 of its selector: selector 1234h gives 12340000h, and a failed
  // allocation stays 0.
  return std::uint32_t(selector) << 16;
}

std::uint32_t AllocCopy16(std::uint16_t flags, std::uint32_t size, void*& flat, std::uint32_t count,
                          const void* source) {
  std::uint32_t p = Alloc16(flags, size);
  flat = p ? Ptr16To32(p) : nullptr;
  if (flat && count) std::memcpy(flat, source, count);
  return p;
}

void Free16(std::uint32_t pointer) {
  if (pointer) win::GlobalFree16(static_cast<std::uint16_t>(pointer >> 16));
}

void* Ptr16To32(std::uint32_t pointer) { return win::WOWGetVDMPointer(pointer, 0, true); }

ThunkArguments& ThunkArguments::Word(std::uint16_t v) {
  bytes_.push_back(static_cast<std::uint8_t>(v));
  bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  return *this;
}

ThunkArguments& ThunkArguments::Long(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

std::uint16_t CallThunk(std::uint32_t target, const ThunkArguments& arguments) {
  // Fetches the entry on demand when QTThunkStart has not left one; without it the target is not
  // run and the result is 1.
  if (!g_thunk) g_thunk = win::GetKernelThunkEntry("Kernel32.Dll", "QT_Thunk");
  if (!g_thunk) return 1;
  return static_cast<std::uint16_t>(g_thunk(target, arguments.Bytes()));
}
