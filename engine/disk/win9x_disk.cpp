/*
 * Carries out disk work on Windows 95/98 by two routes. Numbered drives go through the 16-bit disk
 * library: records and data are copied into Block16 memory, the function is called by name, and
 * results are copied back. Drive letters go to the VWIN32 driver as DOS register sets. The Handle
 * in a drive record links the calls for a letter: LockVolume9x stores an open VWIN32 handle there,
 * transfers and flushes use it or open their own when it is -1, and UnlockVolume9x closes it.
 */
#include "engine/disk/win9x_disk.h"

#include <cstring>
#include <vector>

#include "engine/disk/disk_library.h"
#include "engine/disk/hdisk.h"
#include "engine/disk/ide_ioctl.h"
#include "engine/disk/qt_thunk.h"
#include "platform/flat_memory.h"
#include "platform/win_device.h"

using namespace win;

namespace {

// A 16-bit global block that lives for one call, also when the call fails.
class Block16 {
 public:
  Block16(std::uint32_t size, const void* source = nullptr, std::uint32_t count = 0)
      : pointer_(AllocCopy16(kGmemZeroInit, size, flat_, count, source)) {}
  ~Block16() { Free16(pointer_); }
  Block16(const Block16&) = delete;
  Block16& operator=(const Block16&) = delete;
  std::uint32_t Pointer() const { return pointer_; }
  void* Flat() const { return flat_; }
  bool Valid() const { return flat_ != nullptr; }

 private:
  // Must stay declared before pointer_: AllocCopy16 fills flat_ while pointer_ is being
  // initialised, and in the reverse order the nullptr here would wipe that address.
  void* flat_ = nullptr;
  std::uint32_t pointer_;
};

// The function is looked up anew on each call, so DiskLibrary must be loaded by then; an unknown
// name throws EInvalidProc from GetProc16.
std::uint16_t Call(const char* name, const ThunkArguments& args) {
  return CallThunk(GetProc16(DiskLibrary, name), args);
}

int DosDriveNumber(DriveNum letter) { return letter - drv::LetterA + 1; }  // 1 for A:

HANDLE OpenVwin32() {
  return CreateFileA("\\\\.\\VWIN32", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE);
}

// One VWIN32 request: 21 when refused, 1 for an answer of the wrong length.
TResult Request(HANDLE h, std::uint32_t code, DIOC_REGISTERS& regs) {
  std::uint32_t returned = 0;
  if (!DeviceIoControl(h, code, &regs, sizeof regs, &regs, sizeof regs, &returned)) return rc::DriveNotReady;
  return returned == sizeof regs ? rc::Ok : rc::GeneralFailure;
}

// An Ok from Request only says that the driver answered. DOS reports its own refusal in the carry
// flag.
bool CarrySet(const DIOC_REGISTERS& r) { return r.reg_Flags & X86_CARRY_FLAG; }

// A DOS IOCTL 440Dh of a letter in its FAT32 form, the record at a flat address, carry preset.
TResult LetterIoctl(DriveNum letter, std::uint32_t cx, std::uint32_t record, DIOC_REGISTERS& r) {
  r = DIOC_REGISTERS{};
  r.reg_EAX = 0x440D;
  r.reg_EBX = static_cast<std::uint32_t>(DosDriveNumber(letter));
  r.reg_ECX = cx;
  r.reg_EDX = record;
  // Preset so that a call which no handler takes up, returning the registers untouched, reads as a
  // failure.
  r.reg_Flags = X86_CARRY_FLAG;
  if (TResult code = VWin32Ioctl(r); code != rc::Ok) return code;
  return CarrySet(r) ? rc::GeneralFailure : rc::Ok;
}

}  // namespace

bool ThunkExistsDrive(DriveNum drive) { return Call("ExistsDrive", ThunkArguments().Word(drive)) != 0; }

TResult ThunkGetDriveInfo(DriveNum drive, TDriveInfo& info) {
  TResult code;
  {
    // The library works on this 16-bit copy, and info is overwritten only on success, so a failed
    // call leaves the caller's record as it was.
    Block16 block(sizeof(TDriveInfo), &info, sizeof(TDriveInfo));
    if (!block.Valid()) return rc::GeneralFailure;
    code = static_cast<TResult>(Call("GetDriveInfo", ThunkArguments().Word(drive).Long(block.Pointer())));
    if (code == rc::Ok) {
      std::memcpy(&info, block.Flat(), sizeof info);
      // -1 means that no VWIN32 handle is held, which makes later letter calls open their own.
      info.Handle = -1;
    }
  }
  if (code == rc::Ok && drv::IsHardDisk(drive) && info.NameText().empty()) info.SetName(GetIdeModel9x(drive));
  return code;
}

TResult ThunkBlockIO(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint32_t count, void* buffer) {
  // Multiplied in 64 bits so that the limit below sees the true size: 800000h sectors of 512 bytes
  // would wrap to 0 in 32 bits.
  const std::uint64_t bytes = std::uint64_t(count) * info.BytesPerSector;
  // The library moves at most 65,535 bytes; a larger block could not even be allocated.
  if (bytes > 0xFFFF) return rc::InvalidParameter;
  Block16 record(sizeof(TDriveInfo), &info, sizeof(TDriveInfo));
  Block16 data(static_cast<std::uint32_t>(bytes), buffer, static_cast<std::uint32_t>(bytes));
  if (!record.Valid() || !data.Valid()) return rc::GeneralFailure;
  auto r = Call(read ? "BlockReadSector" : "BlockWriteSector",
                ThunkArguments().Long(record.Pointer()).Long(sector).Long(data.Pointer()).Word(static_cast<std::uint16_t>(count)));
  // Copied back even when the library reports an error. The block was filled from buffer
  // beforehand, so bytes that the library did not touch return unchanged.
  if (read) std::memcpy(buffer, data.Flat(), bytes);
  return static_cast<TResult>(r);
}

TResult GetLDDNum9x(DriveNum drive, std::uint32_t sector, DriveNum& letter) {
  std::uint16_t word = letter;
  Block16 block(2, &word, 2);
  if (!block.Valid()) return rc::GeneralFailure;
  auto r = Call("GetLDDNum", ThunkArguments().Word(drive).Long(sector).Long(block.Pointer()));
  // Only the low byte comes back as the letter. It is stored whatever the result code, so after a
  // failure the caller must go by the code.
  letter = *static_cast<const std::uint8_t*>(block.Flat());
  return static_cast<TResult>(r);
}

void ThunkDebugDriveInfo(DriveNum drive, const std::string& fileName) {
  // The library takes a length-byte string: a cut name would be another file, so no block at all.
  if (fileName.size() > 255) return;
  std::vector<std::uint8_t> text(1 + 255, 0);
  text[0] = static_cast<std::uint8_t>(fileName.size());
  std::memcpy(text.data() + 1, fileName.data(), fileName.size());
  Block16 block(static_cast<std::uint32_t>(text.size()), text.data(), static_cast<std::uint32_t>(text.size()));
  if (!block.Valid()) return;
  Call("DebugDriveInfo", ThunkArguments().Word(drive).Long(block.Pointer()));
}

TResult VWin32Ioctl(DIOC_REGISTERS& regs) {
  // Takes only function 440Dh with category 48h in CH, because the second attempt below rewrites
  // exactly that byte.
  if ((regs.reg_EAX & 0xFFFF) != 0x440D || ((regs.reg_ECX >> 8) & 0xFF) != 0x48) return rc::GeneralFailure;
  HANDLE h = OpenVwin32();
  if (h == INVALID_HANDLE_VALUE) return rc::CannotOpen;
  // The request writes its answer over regs, so the input is kept for a second attempt.
  const DIOC_REGISTERS given = regs;
  TResult r = Request(h, VWIN32_DIOC_DOS_IOCTL, regs);
  if (r != rc::Ok) {
    regs = given;
    // Falls back from category 48h to the older 08h and keeps the function in CL: 4860h becomes
    // 0860h. Only a refused or wrongly sized request leads here; an answer with the carry set goes
    // back to the caller as Ok.
    regs.reg_ECX = (regs.reg_ECX & ~0xFF00u) | 0x0800;
    r = Request(h, VWIN32_DIOC_DOS_IOCTL, regs);
  }
  CloseHandle(h);
  return r;
}

TResult GetDriveMapInfo9x(DriveNum letter, std::uint8_t (&info)[16]) {
  std::memset(info, 0, sizeof info);
  // Byte 0 tells DOS how large the buffer is. Byte 1 must come back as 16 too, or the answer is
  // refused below.
  info[0] = 16;
  FlatRegion region(info, sizeof info);
  DIOC_REGISTERS r;
  if (TResult code = LetterIoctl(letter, 0x486F, region.Address(), r); code != rc::Ok) return code;
  return info[1] == 16 ? rc::Ok : rc::InvalidParameter;
}

// Builds the record from the DOS device parameters, where the BIOS parameter block starts at
// offset 7. That puts the 16-bit sector total at 15 and the 32-bit one at 28, which counts only
// when the first is 0. A total of 2880 gives MaxSector 2879.
TResult GetVolumeInfo9x(DriveNum letter, TDriveInfo& info) {
  std::uint8_t params[64] = {};
  FlatRegion region(params, sizeof params);
  DIOC_REGISTERS r;
  if (TResult code = LetterIoctl(letter, 0x4860, region.Address(), r); code != rc::Ok) return code;
  auto u16 = [&](int at) { return std::uint16_t(params[at] | (params[at + 1] << 8)); };
  auto u32 = [&](int at) { return std::uint32_t(u16(at) | (std::uint32_t(u16(at + 2)) << 16)); };
  info.Drive = letter;
  info.Cylinders = u16(4);
  info.Heads = 0;
  info.SectorsPerTrack = 0;
  info.BytesPerSector = u16(7);
  // 64-bit: a total of 0 gives 0, never a wrapped FFFFFFFFh.
  const std::uint64_t total = u16(15) ? u16(15) : u32(28);
  info.MaxSector = total ? static_cast<std::uint32_t>(total - 1) : 0;
  info.SetName("");
  info.Handle = -1;
  std::uint8_t map[16];
  TDriveInfo disk;
  // Heads and sectors come from the hard disk under the letter, named by byte 3 of the map. If
  // either query fails they stay 0 and the volume is still reported as Ok; SectorToCHS then
  // answers NoGeometry.
  if (GetDriveMapInfo9x(letter, map) == rc::Ok && GetDriveInfo(map[3], disk) == rc::Ok) {
    info.Heads = disk.Heads;
    info.SectorsPerTrack = disk.SectorsPerTrack;
  }
  std::string label;
  if (GetVolumeInformationA(std::string(1, static_cast<char>(letter)) + ":\\", label) && !label.empty())
    info.SetName(label);
  return rc::Ok;
}

TResult VWin32AbsoluteIO(bool read, const TDriveInfo& info, std::uint32_t sector, std::uint32_t count, void* buffer) {
  if (!drv::IsLetter(info.Drive)) return rc::InvalidDrive;
  const std::uint64_t bytes = std::uint64_t(count) * info.BytesPerSector;
  // The packet holds the count in 16 bits and the region its length in 32, so larger values would
  // be cut.
  if (count > 0xFFFF || bytes > 0xFFFFFFFFu) return rc::InvalidParameter;
  // A locked volume is accessed through the handle that holds the lock. A handle opened here is
  // closed again at the end, told apart by comparing it with info.Handle.
  HANDLE h = info.Handle;
  if (h == -1) {
    h = OpenVwin32();
    if (h == INVALID_HANDLE_VALUE) return rc::CannotOpen;
  }
  FlatRegion data(buffer, static_cast<std::uint32_t>(bytes));
  DISKIO packet{sector, static_cast<std::uint16_t>(count), data.Address()};
  FlatRegion packetRegion(&packet, sizeof packet);
  DIOC_REGISTERS r{};
  r.reg_EBX = packetRegion.Address();
  // CX = FFFFh tells INT 25h/26h that BX points to a DISKIO packet instead of carrying the request
  // in registers.
  r.reg_ECX = 0xFFFF;
  // These interrupts count drives from 0, unlike the IOCTL calls: C: is 3 - 1 = 2.
  r.reg_EAX = static_cast<std::uint32_t>(DosDriveNumber(info.Drive) - 1);
  r.reg_Flags = X86_CARRY_FLAG;
  TResult result = Request(h, read ? VWIN32_DIOC_DOS_INT25 : VWIN32_DIOC_DOS_INT26, r);
  if (result == rc::Ok && CarrySet(r)) {
    // With the carry set, AH holds the error.
    switch ((r.reg_EAX >> 8) & 0xFF) {
      case 0x01: result = rc::GeneralFailure; break;
      case 0x03: result = rc::WriteProtected; break;
      case 0x04: result = rc::OutOfRange; break;
      case 0x10: result = rc::DataError; break;
      case 0x40: result = rc::SeekError; break;
      case 0x80: result = rc::DriveNotReady; break;
      default: result = read ? rc::ReadError : rc::WriteError; break;
    }
  }
  if (h != info.Handle) CloseHandle(h);
  return result;
}

TResult FlushVolume9x(const TDriveInfo& info) {
  if (!drv::IsLetter(info.Drive)) return rc::InvalidDrive;
  HANDLE h = info.Handle;
  if (h == -1) {
    h = OpenVwin32();
    if (h == INVALID_HANDLE_VALUE) return rc::CannotOpen;
  }
  DIOC_REGISTERS r{};
  r.reg_EAX = 0x710D;
  r.reg_ECX = 1;
  r.reg_EDX = static_cast<std::uint32_t>(DosDriveNumber(info.Drive));
  r.reg_Flags = X86_CARRY_FLAG;
  const TResult code = Request(h, VWIN32_DIOC_DOS_IOCTL, r);
  if (h != info.Handle) CloseHandle(h);
  return code == rc::Ok && !CarrySet(r) ? rc::Ok : rc::WriteError;
}

// On success the handle stays open in info.Handle and the caller must end with UnlockVolume9x. On
// failure it is closed and the field is set back to -1. The drive is reset before the lock is
// requested.
TResult LockVolume9x(TDriveInfo& info) {
  if (!drv::IsLetter(info.Drive)) return rc::InvalidDrive;
  HANDLE h = CreateFileA("\\\\.\\VWIN32", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return rc::CannotOpen;
  info.Handle = h;
  const std::uint32_t drive = static_cast<std::uint32_t>(DosDriveNumber(info.Drive));
  TResult result = rc::Ok;
  DIOC_REGISTERS r{};
  r.reg_EAX = 0x710D;
  r.reg_ECX = 0;
  r.reg_EDX = drive;
  if (Request(h, VWIN32_DIOC_DOS_IOCTL, r) == rc::DriveNotReady) result = rc::GeneralFailure;
  auto lock = [&](std::uint32_t bx, std::uint32_t cx) -> TResult {
    DIOC_REGISTERS l{};
    l.reg_EAX = 0x440D;
    l.reg_EBX = bx;
    l.reg_ECX = cx;
    l.reg_EDX = 0;
    l.reg_Flags = X86_CARRY_FLAG;
    TResult code = Request(h, VWIN32_DIOC_DOS_IOCTL, l);
    if (code == rc::DriveNotReady) return code;
    // A DOS refusal is passed on as its own code from AL, not mapped to one of the layer's codes.
    if (code == rc::Ok && CarrySet(l)) return static_cast<TResult>(l.reg_EAX & 0xFF);
    return code;
  };
  if (result == rc::Ok) {
    // Asks first for a level 3 lock, the level going into BH, so C: gives 0303h. If that fails,
    // the older category 08h is tried with 0 in BH.
    result = lock(drive + 0x300, 0x484A);
    if (result != rc::Ok) result = lock(drive, 0x084A);
  }
  if (result != rc::Ok) {
    CloseHandle(h);
    info.Handle = -1;
  }
  return result;
}

// The handle is closed and cleared whatever the outcome, so a second call gets CannotOpen. The
// reset with CX = 1 follows only a successful unlock.
TResult UnlockVolume9x(TDriveInfo& info) {
  if (info.Handle == -1) return rc::CannotOpen;
  const std::uint32_t drive = static_cast<std::uint32_t>(DosDriveNumber(info.Drive));
  auto unlock = [&](std::uint32_t cx) -> TResult {
    DIOC_REGISTERS u{};
    u.reg_EAX = 0x440D;
    u.reg_EBX = drive;
    u.reg_ECX = cx;
    u.reg_Flags = X86_CARRY_FLAG;
    TResult code = Request(info.Handle, VWIN32_DIOC_DOS_IOCTL, u);
    if (code == rc::DriveNotReady) return code;
    if (code == rc::Ok && CarrySet(u)) return rc::GeneralFailure;
    return code;
  };
  TResult result = unlock(0x486A);
  if (result != rc::Ok) result = unlock(0x086A);
  if (result == rc::Ok) {
    DIOC_REGISTERS r{};
    r.reg_EAX = 0x710D;
    r.reg_ECX = 1;
    r.reg_EDX = drive;
    if (Request(info.Handle, VWIN32_DIOC_DOS_IOCTL, r) == rc::DriveNotReady) result = rc::GeneralFailure;
  }
  CloseHandle(info.Handle);
  info.Handle = -1;
  return result;
}

// Finds the IDE unit behind a BIOS drive number by counting the units that answer: if units 0 and
// 2 do, they stand for 80h and 81h.
std::string GetIdeModel9x(DriveNum drive) {
  auto identify = [](int unit, SENDCMDOUTPARAMS& out) {
    HANDLE h = OpenIdeDevice(-1);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::uint32_t returned = 0;
    bool ok = SendIdeCommand(h, static_cast<std::uint8_t>(unit), ATA_IDENTIFY_DEVICE, out, returned);
    CloseHandle(h);
    return ok && out.bBuffer[0] > 0;
  };
  int answering = 0, unitOfDrive = -1;
  for (int unit = 0; unit < 4; ++unit) {
    SENDCMDOUTPARAMS out{};
    if (!identify(unit, out)) continue;
    if (0x80 + answering == drive) unitOfDrive = unit;
    ++answering;
  }
  const DriveNum last = LastHardDisk();
  // The counting holds only when each hard disk is an answering IDE unit. With 81h as the last
  // disk, exactly 81h - 7Fh = 2 units must have answered; otherwise the name stays empty rather
  // than belonging to another disk.
  if (last == drv::None || answering != last - 0x7F || unitOfDrive < 0) return {};
  SENDCMDOUTPARAMS out{};
  if (!identify(unitOfDrive, out)) return {};
  return IdentifyModel(out);
}
