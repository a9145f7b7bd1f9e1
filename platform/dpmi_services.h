// The services that the loader of the 16-bit disk library hands to its start routine: the DPMI
// calls such a library makes (simulate a real-mode interrupt, DOS memory blocks, real-mode memory,
// calls of real-mode far entries) and the translation of 16:16 pointers. A plain C interface, so
// that the library needs nothing from the platform but this header.
#pragma once
#include <cstdint>

extern "C" {

// The DPMI real-mode call structure (DPMI 0300h/0301h), 50 bytes.
#pragma pack(push, 1)
struct DpmiRegisters {
  std::uint32_t EDI, ESI, EBP, Reserved, EBX, EDX, ECX, EAX;
  std::uint16_t Flags, ES, DS, FS, GS, IP, CS, SP, SS;
};
#pragma pack(pop)
static_assert(sizeof(DpmiRegisters) == 50);

inline constexpr std::uint16_t kCarryFlag = 1;

struct DpmiServices {
  void* Context;
  // DPMI 0300h. Returns 0 when the interrupt ran (its own failures are in the flags).
  int (*SimulateInterrupt)(void* context, std::uint8_t vector, DpmiRegisters* regs);
  // DPMI 0301h: a far call of CS:IP with the given words on the real-mode stack (first word lowest).
  int (*CallRealProcedure)(void* context, DpmiRegisters* regs, const std::uint16_t* stack, std::uint32_t words);
  // DPMI 0100h/0101h: a block below 1 MiB of at most 64 KiB; the result is its segment, 0 on failure.
  std::uint16_t (*AllocDosMemory)(void* context, std::uint32_t bytes);
  void (*FreeDosMemory)(void* context, std::uint16_t segment);
  // Real-mode memory by linear address (segment x 16 + offset). Return 0 on success.
  int (*ReadRealMemory)(void* context, std::uint32_t linear, void* data, std::uint32_t bytes);
  int (*WriteRealMemory)(void* context, std::uint32_t linear, const void* data, std::uint32_t bytes);
  // A 16:16 pointer of the caller's global memory as a flat pointer to at least `bytes` bytes; null when invalid.
  void* (*TranslatePointer)(void* context, std::uint32_t pointer1616, std::uint32_t bytes);
};

// The library's exports: the argument block as the flat thunk pushed it (first argument first;
// 16-bit words, 32-bit numbers, 16:16 pointers as 32-bit values) and a 16-bit result.
using Library16Export = std::uint16_t (*)(const std::uint8_t* arguments, std::uint32_t bytes);
// The start routine: 0 when the library accepts the load.
using Library16Start = int (*)(const DpmiServices* services);
using Library16Stop = void (*)();

}  // extern "C"
