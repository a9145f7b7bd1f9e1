// The Windows 95/98 devices "\\.\VWIN32" (DOS IOCTL, absolute disk read and write, volume locks)
// and "\\.\SMARTVSD" (ATA identification), over the device map and the PC machine model.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace win {

struct Vwin32Call {
  HANDLE Handle;
  std::uint32_t Request;
  DIOC_REGISTERS In;
};

bool Vwin32Control(HANDLE h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize, std::uint32_t* returned);
bool SmartVsdControl(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                     std::uint32_t* returned);
// Drops the volume locks that a VWIN32 handle held.
void Vwin32HandleClosed(HANDLE h);

// Every VWIN32 request since the device map was loaded (tests).
const std::vector<Vwin32Call>& Vwin32Log();
void ClearVwin32Log();

// The identify data of an ATA fixed disk with this model: word 0 = 0040h, model at 54.
void FillIdentify(const std::string& model, std::uint8_t* identify);

}  // namespace win
