/*
 * Carries the library's interrupts, real-mode memory reads and DOS blocks through one services
 * table. SetServices must run before anything else here, since the pointer is used without a null
 * test, and the table must outlive every DosBlock.
 */
#include "engine/disk16/real_mode.h"

namespace wdwin {

namespace {
const DpmiServices* g_services = nullptr;
}

void SetServices(const DpmiServices* services) { g_services = services; }
const DpmiServices& Services() { return *g_services; }

DpmiRegisters RealInterrupt(std::uint8_t vector, DpmiRegisters regs) {
  // A refusal by the host looks like a BIOS error, so callers need to test only the carry flag.
  if (g_services->SimulateInterrupt(g_services->Context, vector, &regs) != 0) regs.Flags |= kCarryFlag;
  return regs;
}

DpmiRegisters Int13(std::uint8_t function, std::uint8_t drive, DpmiRegisters regs) {
  // AL stays as passed in: TrackIO hands over its sector count there.
  regs.EAX = (regs.EAX & 0xFFFF00FFu) | (std::uint32_t(function) << 8);
  regs.EDX = (regs.EDX & 0xFFFFFF00u) | drive;
  return RealInterrupt(0x13, regs);
}

std::vector<std::uint8_t> ReadReal(std::uint32_t linear, std::uint32_t bytes) {
  std::vector<std::uint8_t> data(bytes, 0);
  // A failed read gives zeros in the full length, so callers may index the result without a test.
  if (g_services->ReadRealMemory(g_services->Context, linear, data.data(), bytes) != 0) data.assign(bytes, 0);
  return data;
}

DosBlock::DosBlock(std::uint32_t bytes) : segment_(g_services->AllocDosMemory(g_services->Context, bytes)) {}
DosBlock::~DosBlock() {
  if (segment_) g_services->FreeDosMemory(g_services->Context, segment_);
}
void DosBlock::Write(const void* data, std::uint32_t bytes, std::uint32_t offset) {
  g_services->WriteRealMemory(g_services->Context, Linear() + offset, data, bytes);
}
void DosBlock::Read(void* data, std::uint32_t bytes, std::uint32_t offset) const {
  g_services->ReadRealMemory(g_services->Context, Linear() + offset, data, bytes);
}

}  // namespace wdwin
