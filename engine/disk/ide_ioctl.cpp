/*
 * Fetches a disk's model name by ATA identification. The caller opens a device with OpenIdeDevice,
 * fills a buffer with SendIdeCommand and hands it to IdentifyModel; closing the handle is left to
 * the caller.
 */
#include "engine/disk/ide_ioctl.h"

#include <cstring>
#include <utility>

#include "platform/win_device.h"

win::HANDLE OpenIdeDevice(int physicalDrive) {
  // Windows 95/98 answer ATA identification through one device for all units.
  if (win::GetPlatformId() == 1)
    return win::CreateFileA("\\\\.\\SMARTVSD", 0, 0, win::OPEN_EXISTING, 0);
  // The identification device takes one digit; a higher number would name another drive.
  if (physicalDrive < 0 || physicalDrive > 9) return win::INVALID_HANDLE_VALUE;
  std::string name = "\\\\.\\PhysicalDrive0";
  // Only the last character is replaced, so 3 gives PhysicalDrive3.
  name.back() = static_cast<char>('0' + physicalDrive);
  return win::CreateFileA(name, win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                          win::OPEN_EXISTING, 0);
}

bool SendIdeCommand(win::HANDLE handle, std::uint8_t drive, std::uint8_t command, win::SENDCMDOUTPARAMS& buffer,
                    std::uint32_t& returned) {
  win::SENDCMDINPARAMS in{};
  in.cBufferSize = 512;
  in.irDriveRegs.bFeaturesReg = 0;
  in.irDriveRegs.bSectorCountReg = 1;
  in.irDriveRegs.bSectorNumberReg = 1;
  in.irDriveRegs.bCylLowReg = 0;
  in.irDriveRegs.bCylHighReg = 0;
  // Bit 4 of this register selects the second device on an ATA channel, so even drive numbers such
  // as 80h give A0h and odd ones such as 81h give B0h.
  in.irDriveRegs.bDriveHeadReg = (drive & 1) ? 0xB0 : 0xA0;
  in.irDriveRegs.bCommandReg = command;
  in.bDriveNumber = drive;
  std::memset(&buffer, 0, sizeof buffer);
  returned = 0;
  return win::DeviceIoControl(handle, win::SMART_RCV_DRIVE_DATA, &in, sizeof in, &buffer, sizeof buffer, &returned);
}

void SwapAtaString(char* text, std::size_t length) {
  // "bAdC" becomes "AbCd". The i + 1 test leaves the last byte of an odd length alone.
  for (std::size_t i = 0; i + 1 < length; i += 2) std::swap(text[i], text[i + 1]);
}

std::string IdentifyModel(const win::SENDCMDOUTPARAMS& buffer) {
  // The extra byte stays zero, so a name that fills all 40 bytes is still terminated; a zero
  // inside the field ends the name early.
  char model[41] = {};
  std::memcpy(model, buffer.bBuffer + 54, 40);
  SwapAtaString(model, 40);
  std::string name(model, strnlen(model, 40));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}
