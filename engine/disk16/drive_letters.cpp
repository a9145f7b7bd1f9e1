#include "engine/disk16/drive_letters.h"

#include "engine/disk16/real_mode.h"

namespace wdwin {

namespace {

// DOS IOCTL 440Dh minor 6Fh, the FAT32 category 48h first, then the older 08h.
TResult DriveMapInfo(int driveNumber, std::uint8_t (&info)[16]) {
  DosBlock block(16);
  if (!block.Valid()) return rc::GeneralFailure;
  DpmiRegisters r{};
  for (std::uint32_t category : {0x48u, 0x08u}) {
    std::uint8_t request[16] = {16};
    block.Write(request, 16);
    r = DpmiRegisters{};
    r.EAX = 0x440D;
    r.EBX = static_cast<std::uint32_t>(driveNumber);
    r.ECX = (category << 8) | 0x6F;
    r.DS = block.Segment();
    r.EDX = 0;
    r = RealInterrupt(0x21, r);
    if (!Carry(r)) break;
  }
  if (Carry(r)) return rc::GeneralFailure;
  block.Read(info, 16);
  return info[1] == 16 ? rc::Ok : rc::InvalidParameter;
}

}  // namespace

TResult GetLDDNum(DriveNum drive, std::uint32_t sector, DriveNum& letter) {
  letter = drv::None;
  // A letter whose information cannot be read is skipped: stopping there would hide every
  // partition behind it.
  for (char c = 'C'; c <= 'Y'; ++c) {
    std::uint8_t info[16];
    if (DriveMapInfo(c - 'A' + 1, info) != rc::Ok) continue;
    const std::uint32_t start = info[8] | (info[9] << 8) | (info[10] << 16) | (std::uint32_t(info[11]) << 24);
    if (info[3] == drive && start == sector) {
      letter = static_cast<DriveNum>(c);
      break;
    }
  }
  return rc::Ok;
}

}  // namespace wdwin
