// The flat-thunk services of Windows 95/98 (unit QTThunkU): the thunk entry, loading a 16-bit
// library, binding its functions and 16-bit global memory.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct EThunkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct EFOpenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct EInvalidProc : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Unit start: on platform 1 looks up "QT_Thunk" in "Kernel32.Dll" (EThunkError when missing).
void QTThunkStart();
bool ThunkAvailable();

std::uint16_t LoadLib16(const std::string& fileName);          // EFOpenError below 32
std::uint32_t GetProc16(std::uint16_t library, const std::string& name);  // EInvalidProc when missing
void FreeLib16(std::uint16_t library);

inline constexpr std::uint16_t kGmemZeroInit = 0x40;
std::uint32_t Alloc16(std::uint16_t flags, std::uint32_t size);  // 16:16, 0 on failure
std::uint32_t AllocCopy16(std::uint16_t flags, std::uint32_t size, void*& flat, std::uint32_t count, const void* source);
void Free16(std::uint32_t pointer);
void* Ptr16To32(std::uint32_t pointer);

// The arguments of a 16-bit call, pushed in the library's order.
class ThunkArguments {
 public:
  ThunkArguments& Word(std::uint16_t v);
  ThunkArguments& Long(std::uint32_t v);
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};
// Calls the 16-bit function at `target` through QT_Thunk; the result is the low word.
std::uint16_t CallThunk(std::uint32_t target, const ThunkArguments& arguments);
