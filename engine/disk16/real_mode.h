// How the 16-bit disk library reaches the machine: the DPMI services its loader handed over.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dpmi_services.h"

namespace wdwin {

void SetServices(const DpmiServices* services);
const DpmiServices& Services();

inline std::uint8_t AH(const DpmiRegisters& r) { return static_cast<std::uint8_t>(r.EAX >> 8); }
inline std::uint8_t AL(const DpmiRegisters& r) { return static_cast<std::uint8_t>(r.EAX); }
inline bool Carry(const DpmiRegisters& r) { return r.Flags & kCarryFlag; }

// Simulates a real-mode interrupt; the registers come back as the interrupt left them.
DpmiRegisters RealInterrupt(std::uint8_t vector, DpmiRegisters regs);
// INT 13h with AH = function and DL = drive; other registers from `regs`.
DpmiRegisters Int13(std::uint8_t function, std::uint8_t drive, DpmiRegisters regs = {});

std::vector<std::uint8_t> ReadReal(std::uint32_t linear, std::uint32_t bytes);

// A DOS memory block (below 1 MiB, at most 64 KiB) for the life of the object.
class DosBlock {
 public:
  explicit DosBlock(std::uint32_t bytes);
  ~DosBlock();
  DosBlock(const DosBlock&) = delete;
  DosBlock& operator=(const DosBlock&) = delete;
  bool Valid() const { return segment_ != 0; }
  std::uint16_t Segment() const { return segment_; }
  std::uint32_t Linear() const { return std::uint32_t(segment_) * 16; }
  void Write(const void* data, std::uint32_t bytes, std::uint32_t offset = 0);
  void Read(void* data, std::uint32_t bytes, std::uint32_t offset = 0) const;

 private:
  std::uint16_t segment_ = 0;
};

}  // namespace wdwin
