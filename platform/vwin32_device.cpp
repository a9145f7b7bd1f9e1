/*
 * Answers device control requests by decoding a block of DOS registers and working on the stores
 * of the device map. Vwin32Control copies the block in, logs it, applies the quirks and passes it
 * to DosIoctl or AbsoluteIO; these report failure through the carry flag and AX, so a request can
 * return true and still hold a DOS error. Volume locks are kept per handle until an unlock or
 * Vwin32HandleClosed releases them. The lock table has no mutex here; win_device.cpp makes its
 * calls with its own mutex held. SmartVsdControl is separate and builds identify data from a
 * disk's model.
 */
#include "platform/vwin32_device.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/device_map.h"
#include "platform/flat_memory.h"
#include "platform/pc_machine.h"

namespace win {

namespace {

struct Volume {
  std::shared_ptr<IBlockBackend> Store;
  // Base is in bytes; Sectors and Hidden count 512-byte sectors.
  std::uint64_t Base = 0, Sectors = 0;
  std::uint64_t Cylinders = 0;
  std::uint32_t Heads = 0, SectorsPerTrack = 0;
  std::uint64_t Hidden = 0;
  bool Floppy = false;
};

struct HeldLock {
  int Drive;
  // Sharing ownership keeps the store alive, so releasing the lock doesn't depend on the current
  // device map.
  std::shared_ptr<IBlockBackend> Store;
  int LockId;
};

std::map<HANDLE, std::vector<HeldLock>> g_locks;
std::vector<Vwin32Call> g_log;

// DOS drive number (1 = A:) to its volume.
bool FindVolume(int drive, Volume& v) {
  const DeviceMap& map = CurrentDeviceMap();
  if (drive == 1 || drive == 2) {
    const auto& f = map.Floppies[drive - 1];
    if (!f) return false;
    // A floppy is one volume from byte 0, with no hidden sectors; a store of 1,474,560 bytes gives
    // 2880 sectors.
    v = Volume{f->Store, 0, f->Store->Size() / 512, f->Cylinders(), f->Heads, f->SectorsPerTrack, 0, true};
    return true;
  }
  for (const auto& l : map.Letters) {
    if (l.Letter - 'A' + 1 != drive) continue;
    const DiskDevice& d = map.Disks[l.Disk];
    v = Volume{d.Store, l.StartSector * 512, l.SectorCount, d.Cylinders(), d.Heads, d.SectorsPerTrack, l.StartSector,
               false};
    return true;
  }
  return false;
}

void SetAX(DIOC_REGISTERS& r, std::uint16_t ax) { r.reg_EAX = (r.reg_EAX & 0xFFFF0000u) | ax; }
void Carry(DIOC_REGISTERS& r, std::uint16_t ax) {
  SetAX(r, ax);
  r.reg_Flags |= X86_CARRY_FLAG;
}
void NoCarry(DIOC_REGISTERS& r) { r.reg_Flags &= ~X86_CARRY_FLAG; }

void DeviceParameters(DIOC_REGISTERS& r, const Volume& v) {
  auto* p = static_cast<std::uint8_t*>(FlatPointer(r.reg_EDX, 32));
  if (!p) return Carry(r, 0x0001);
  auto put16 = [&](int at, std::uint32_t value) { p[at] = value & 0xFF; p[at + 1] = (value >> 8) & 0xFF; };
  auto put32 = [&](int at, std::uint32_t value) { put16(at, value & 0xFFFF); put16(at + 2, value >> 16); };
  // Byte 0 belongs to the caller and is left as passed; the 31 bytes after it are rebuilt.
  std::memset(p + 1, 0, 31);
  p[1] = v.Floppy ? 7 : 5;  // 1.44 MB floppy / fixed disk
  put16(2, v.Floppy ? 0 : 1);
  put16(4, static_cast<std::uint32_t>(std::min<std::uint64_t>(v.Cylinders, 0xFFFF)));
  p[6] = 0;
  put16(7, 512);
  p[17] = v.Floppy ? 0xF0 : 0xF8;
  // The count goes in this 16-bit field when it fits and in the 32-bit field at 28 otherwise, with
  // the other one zero: 2880 is stored here, 65536 there.
  put16(15, v.Sectors < 0x10000 ? static_cast<std::uint32_t>(v.Sectors) : 0);
  put16(20, v.SectorsPerTrack);
  put16(22, v.Heads);
  put32(24, static_cast<std::uint32_t>(v.Hidden));
  put32(28, v.Sectors < 0x10000 ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(v.Sectors, 0xFFFFFFFFu)));
  NoCarry(r);
}

// Reset drive (CX 0 and 1) flushes what the system holds of the volume's writes; the volume's
// store is what stands for that cache here.
void ResetDrive(DIOC_REGISTERS& r) {
  const std::uint16_t cx = static_cast<std::uint16_t>(r.reg_ECX);
  Volume v;
  // Another CX or an unknown drive reports success without flushing.
  if (cx > 1 || !FindVolume(static_cast<std::uint8_t>(r.reg_EDX), v)) return NoCarry(r);
  std::uint32_t err = 0;
  if (!v.Store->Flush(err)) return Carry(r, 0x001F);  // general failure
  NoCarry(r);
}

void DosIoctl(HANDLE h, DIOC_REGISTERS& r) {
  PcMachine& machine = CurrentMachine();
  const std::uint16_t ax = static_cast<std::uint16_t>(r.reg_EAX);
  if (ax == 0x710D) return ResetDrive(r);
  if (ax != 0x440D) return Carry(r, 0x0001);
  // CH holds the category and CL the minor code, so CX 486Fh asks category 48h for minor 6Fh.
  const std::uint8_t category = static_cast<std::uint8_t>(r.reg_ECX >> 8), minor = static_cast<std::uint8_t>(r.reg_ECX);
  if (category != 0x48 && category != 0x08) return Carry(r, 0x0001);
  const int drive = static_cast<std::uint8_t>(r.reg_EBX);
  Volume v;
  if (!FindVolume(drive, v)) return Carry(r, 0x000F);
  const MachineQuirks& q = machine.Quirks();
  switch (minor) {
    case 0x60: return DeviceParameters(r, v);
    case 0x6F: {
      auto* p = static_cast<DriveMapInfo*>(FlatPointer(r.reg_EDX, sizeof(DriveMapInfo)));
      // The caller states its room in the record's first byte; 16 is the full record that gets
      // copied back. The quirk refuses category 48h alone, so a caller can retry with 08h.
      if (!p || p->AllocationLength < 16 || (category == 0x48 && q.RefuseCategory48)) return Carry(r, 0x0001);
      DriveMapInfo info;
      if (!machine.LetterDriveMap(drive, info)) return Carry(r, 0x000F);
      *p = info;
      return NoCarry(r);
    }
    case 0x4A: {
      if (category == 0x48 && q.RefuseLockLevel3) return Carry(r, 0x0005);
      auto& held = g_locks[h];
      // Locking a drive again through the same handle succeeds without taking a second range, so
      // one unlock is enough to release it.
      for (const auto& l : held)
        if (l.Drive == drive) return NoCarry(r);
      int id = -1;
      if (!v.Store->LockRange(v.Base, v.Sectors * 512, id)) return Carry(r, 0x0005);
      held.push_back(HeldLock{drive, v.Store, id});
      return NoCarry(r);
    }
    case 0x6A: {
      if (category == 0x48 && q.RefuseUnlock48) return Carry(r, 0x0001);
      auto& held = g_locks[h];
      auto it = std::find_if(held.begin(), held.end(), [&](const HeldLock& l) { return l.Drive == drive; });
      if (it == held.end()) return Carry(r, 0x00B0);  // volume not locked
      it->Store->UnlockRange(it->LockId);
      held.erase(it);
      return NoCarry(r);
    }
    default: return Carry(r, 0x0001);
  }
}

void AbsoluteIO(bool write, DIOC_REGISTERS& r) {
  // Scripted errors come first, one per call and before the drive or packet is looked at; an entry
  // of 04h gives AX 0400h.
  auto& errors = CurrentMachine().Quirks().AbsoluteIoErrors;
  if (!errors.empty()) {
    std::uint8_t ah = errors.front();
    errors.erase(errors.begin());
    return Carry(r, static_cast<std::uint16_t>(ah << 8));
  }
  Volume v;
  // AL counts drives from 0 here while FindVolume counts from 1: AL 2 becomes 3, which is C:.
  if (!FindVolume(static_cast<std::uint8_t>(r.reg_EAX) + 1, v)) return Carry(r, 0x0201);
  auto* packet = static_cast<DISKIO*>(FlatPointer(r.reg_EBX, sizeof(DISKIO)));
  if (!packet) return Carry(r, 0x0101);
  const std::uint64_t bytes = std::uint64_t(packet->wSectors) * 512;
  // Adding in 64 bits keeps a start near FFFFFFFFh from wrapping past the check.
  if (std::uint64_t(packet->dwStartSector) + packet->wSectors > v.Sectors) return Carry(r, 0x0408);
  auto* buffer = static_cast<std::uint8_t*>(FlatPointer(packet->dwBuffer, static_cast<std::uint32_t>(bytes)));
  if (!buffer) return Carry(r, 0x0101);
  if (write && v.Store->ReadOnly()) return Carry(r, 0x0300);
  std::size_t done = 0;
  std::uint32_t err = 0;
  const std::uint64_t at = v.Base + std::uint64_t(packet->dwStartSector) * 512;
  bool ok = write ? v.Store->Write(at, buffer, bytes, done, err) : v.Store->Read(at, buffer, bytes, done, err);
  // A short transfer counts as failed even when the store reports success.
  if (!ok || done != bytes) return Carry(r, write ? 0x0A00 : 0x0B00);
  SetAX(r, 0);
  NoCarry(r);
}

}  // namespace

bool Vwin32Control(HANDLE h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize, std::uint32_t* returned) {
  if (returned) *returned = 0;
  if (!in || inSize < sizeof(DIOC_REGISTERS) || !out || outSize < sizeof(DIOC_REGISTERS)) return false;
  DIOC_REGISTERS r;
  std::memcpy(&r, in, sizeof r);
  // Logged before the quirks, so requests they refuse show up in the log too.
  g_log.push_back(Vwin32Call{h, code, r});
  const MachineQuirks& q = CurrentMachine().Quirks();
  if (q.RefusedVwin32Requests.count(code)) return false;
  if (q.RefuseVwin32Category48 && code == VWIN32_DIOC_DOS_IOCTL && (r.reg_EAX & 0xFFFF) == 0x440D &&
      ((r.reg_ECX >> 8) & 0xFF) == 0x48)
    return false;
  switch (code) {
    case VWIN32_DIOC_DOS_IOCTL: DosIoctl(h, r); break;
    case VWIN32_DIOC_DOS_INT25: AbsoluteIO(false, r); break;
    case VWIN32_DIOC_DOS_INT26: AbsoluteIO(true, r); break;
    default: return false;
  }
  std::memcpy(out, &r, sizeof r);
  // The quirk misstates the length alone; the full register block has been copied.
  if (returned) *returned = q.Vwin32WrongLength ? 20 : sizeof r;
  return true;
}

void FillIdentify(const std::string& model, std::uint8_t* identify) {
  std::memset(identify, 0, 512);
  identify[0] = 0x40;  // word 0: fixed disk
  char text[40];
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, model.data(), std::min<std::size_t>(model.size(), 40));
  for (int i = 0; i < 40; i += 2) {  // ATA strings hold two characters per word, high byte first
    // The model "AB" is stored as B at 54 and A at 55.
    identify[54 + i] = static_cast<std::uint8_t>(text[i + 1]);
    identify[54 + i + 1] = static_cast<std::uint8_t>(text[i]);
  }
}

bool SmartVsdControl(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                     std::uint32_t* returned) {
  if (returned) *returned = 0;
  if (code != DFP_RECEIVE_DRIVE_DATA || !in || inSize < sizeof(SENDCMDINPARAMS) || !out ||
      outSize < sizeof(SENDCMDOUTPARAMS))
    return false;
  SENDCMDINPARAMS cmd;
  std::memcpy(&cmd, in, sizeof cmd);
  const DeviceMap& map = CurrentDeviceMap();
  // The drive number indexes the disks of the map directly; it must be 0 to 3 and name an existing
  // disk.
  if (cmd.irDriveRegs.bCommandReg != ATA_IDENTIFY_DEVICE || cmd.bDriveNumber > 3 ||
      cmd.bDriveNumber >= map.Disks.size())
    return false;
  SENDCMDOUTPARAMS reply{};
  reply.cBufferSize = 512;
  FillIdentify(map.Disks[cmd.bDriveNumber].Model, reply.bBuffer);
  std::memcpy(out, &reply, sizeof reply);
  if (returned) *returned = sizeof reply;
  return true;
}

void Vwin32HandleClosed(HANDLE h) {
  auto it = g_locks.find(h);
  if (it == g_locks.end()) return;
  // Unlock before erasing, since the table entry holds the lock ids and the references to the
  // stores.
  for (const auto& l : it->second) l.Store->UnlockRange(l.LockId);
  g_locks.erase(it);
}

const std::vector<Vwin32Call>& Vwin32Log() { return g_log; }
void ClearVwin32Log() { g_log.clear(); }

}  // namespace win
