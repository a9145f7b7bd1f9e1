// ATA identification through SMART_RCV_DRIVE_DATA.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_types.h"

win::HANDLE OpenIdeDevice(int physicalDrive);
bool SendIdeCommand(win::HANDLE handle, std::uint8_t drive, std::uint8_t command, win::SENDCMDOUTPARAMS& buffer,
                    std::uint32_t& returned);
// Swaps the two bytes of every 16-bit word of an ATA string.
void SwapAtaString(char* text, std::size_t length);
// The model name of identify data: 40 bytes from offset 54, bytes swapped, trailing blanks removed.
std::string IdentifyModel(const win::SENDCMDOUTPARAMS& buffer);
