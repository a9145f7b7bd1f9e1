/*
 * Runs a boot sector in a 16-bit x86 emulator and reports how it ended, what it printed and which
 * sectors it read. RunEmulated loads sector 0 of a disk image at 0:7C00h and starts it; software
 * interrupts come back through a hook into Machine, which plays the BIOS for screen, disk and
 * keyboard. A second hook watches the load address, so a jump to a newly loaded boot sector ends
 * the run. Both hooks work on the one Machine that also gathers the result.
 */
#include "bios_emulator.h"

#include <unicorn/unicorn.h>

#include <stdexcept>

namespace bootcode_test {

namespace {

constexpr std::uint32_t kBootAddress = 0x7C00;
// Ends code that loops forever, so that a faulty boot sector cannot hang the test.
constexpr std::uint64_t kInstructionLimit = 5'000'000;

struct Machine {
  uc_engine* Uc = nullptr;
  const DiskImage* Disk = nullptr;
  const EmulatorOptions* Options = nullptr;
  // A private copy of the options' table, counted down as reads fail, so one set of options can
  // serve several runs.
  std::map<std::uint32_t, int> FailuresLeft;
  EmulatedBoot Result;
  int BootAddressHits = 0;

  std::uint16_t Reg16(int reg) const {
    std::uint16_t v = 0;
    uc_reg_read(Uc, reg, &v);
    return v;
  }
  std::uint8_t Reg8(int reg) const {
    std::uint8_t v = 0;
    uc_reg_read(Uc, reg, &v);
    return v;
  }
  void Set16(int reg, std::uint16_t v) { uc_reg_write(Uc, reg, &v); }
  void Set8(int reg, std::uint8_t v) { uc_reg_write(Uc, reg, &v); }
  // Changes bit 0 of the flags and keeps the others, as the boot code may rely on them after the
  // interrupt.
  void SetCarry(bool on) {
    std::uint32_t flags = 0;
    uc_reg_read(Uc, UC_X86_REG_EFLAGS, &flags);
    flags = on ? (flags | 1u) : (flags & ~1u);
    uc_reg_write(Uc, UC_X86_REG_EFLAGS, &flags);
  }

  // Puts sector lba at linear address; returns false when this read is to report an error.
  bool ReadSector(std::uint32_t lba, std::uint32_t address) {
    Sector data{};
    // A sector the image does not hold reads as zeros, not as an error.
    if (const Sector* s = Disk->Find(lba)) data = *s;
    uc_mem_write(Uc, address, data.data(), data.size());
    // The data is already in memory at this point, so a failing read still changes the buffer. A
    // count of 2 fails twice and then succeeds; INT_MAX is never counted down and fails for good.
    auto it = FailuresLeft.find(lba);
    if (it != FailuresLeft.end() && it->second > 0) {
      if (it->second != INT_MAX) --it->second;
      return false;
    }
    return true;
  }

  void FinishRead(bool ok) {
    // Status 04h is the BIOS code for a sector not found; the carry flag is what callers test.
    Set8(UC_X86_REG_AH, ok ? 0x00 : 0x04);
    SetCarry(!ok);
  }

  void Disk13() {
    const std::uint8_t ah = Reg8(UC_X86_REG_AH);
    const std::uint8_t dl = Reg8(UC_X86_REG_DL);
    switch (ah) {
      case 0x00:
        ++Result.Resets;
        Set8(UC_X86_REG_AH, 0);
        SetCarry(false);
        return;
      case 0x41:
        // The check for extended reads: the caller passes 55AAh and gets the bytes swapped. Bit 0
        // of CX announces packet access. With extensions off, the caller has to fall back to
        // function 02h.
        if (Options->Extensions && Reg16(UC_X86_REG_BX) == 0x55AA) {
          Set16(UC_X86_REG_BX, 0xAA55);
          Set16(UC_X86_REG_CX, 0x0001);
          Set8(UC_X86_REG_AH, 0x30);
          SetCarry(false);
        } else {
          Set8(UC_X86_REG_AH, 0x01);
          SetCarry(true);
        }
        return;
      case 0x42: {
        if (!Options->Extensions) break;
        // Real-mode addresses are segment * 16 + offset, here DS:SI for the request packet.
        const std::uint32_t packet = Reg16(UC_X86_REG_DS) * 16u + Reg16(UC_X86_REG_SI);
        std::uint8_t p[16] = {};
        uc_mem_read(Uc, packet, p, sizeof p);
        auto word = [&](int i) { return static_cast<std::uint16_t>(p[i] | p[i + 1] << 8); };
        const std::uint64_t lba64 = word(8) | std::uint64_t{word(10)} << 16 |
                                    std::uint64_t{word(12)} << 32 | std::uint64_t{word(14)} << 48;
        DiskRead r{0x42, dl, static_cast<std::uint32_t>(lba64), 0, 0, word(2)};
        // Logged before the checks, so refused and failing requests appear in the list too.
        Result.Reads.push_back(r);
        if (p[0] != 0x10 || r.Count != 1 || lba64 > UINT32_MAX) {
          FinishRead(false);
          return;
        }
        FinishRead(ReadSector(r.Lba, word(6) * 16u + word(4)));
        return;
      }
      case 0x02: {
        const std::uint16_t cx = Reg16(UC_X86_REG_CX);
        const std::uint8_t dh = Reg8(UC_X86_REG_DH);
        const std::uint32_t sector = cx & 0x3F;
        // CH holds the low eight cylinder bits and the top two bits of CL the rest. CX = 05C3h
        // gives sector 3 and cylinder 5 + 300h = 773.
        const std::uint32_t cylinder = (cx >> 8) | ((cx & 0xC0) << 2);
        const Geometry g = Disk->Geo();
        DiskRead r{0x02, dl, 0, cx, dh, Reg8(UC_X86_REG_AL)};
        if (sector == 0 || dh >= g.Heads || sector > g.SectorsPerTrack || r.Count != 1) {
          Result.Reads.push_back(r);
          FinishRead(false);
          return;
        }
        // Sectors count from 1, cylinders and heads from 0. With 255 heads and 63 sectors,
        // cylinder 1, head 1, sector 1 is (255 + 1) * 63 = 16128.
        r.Lba = (cylinder * g.Heads + dh) * g.SectorsPerTrack + sector - 1;
        Result.Reads.push_back(r);
        FinishRead(ReadSector(r.Lba, Reg16(UC_X86_REG_ES) * 16u + Reg16(UC_X86_REG_BX)));
        return;
      }
      default:
        break;
    }
    // Reached by unknown functions and by function 42h with extensions off; 01h is the BIOS status
    // for an invalid function.
    Set8(UC_X86_REG_AH, 0x01);
    SetCarry(true);
  }

  void Interrupt(std::uint32_t number) {
    switch (number) {
      case 0x10:
        if (Reg8(UC_X86_REG_AH) == 0x0E) Result.Screen += static_cast<char>(Reg8(UC_X86_REG_AL));
        return;
      case 0x13:
        Disk13();
        return;
      case 0x16:
        Result.KeyWaited = true;
        // Answers at once with the Enter key, scan code 1Ch and character 0Dh, so the run does not
        // block.
        Set16(UC_X86_REG_AX, 0x1C0D);
        return;
      case 0x18:
        Result.How = EmulatedBoot::End::Int18;
        uc_emu_stop(Uc);
        return;
      default:
        return;
    }
  }

  void AtBootAddress() {
    if (++BootAddressHits < 2) return;  // the first hit is the code under test itself
    Result.How = EmulatedBoot::End::BootSectorEntered;
    Result.DriveAtEntry = Reg8(UC_X86_REG_DL);
    // Copies what now lies at the load address, so a test can compare it with the boot sector it
    // expected.
    uc_mem_read(Uc, kBootAddress, Result.Entered.data(), Result.Entered.size());
    uc_emu_stop(Uc);
  }
};

// The library takes plain C callbacks; the last argument is the pointer given to uc_hook_add and
// leads back to the Machine.
void OnInterrupt(uc_engine*, std::uint32_t number, void* machine) {
  static_cast<Machine*>(machine)->Interrupt(number);
}

void OnCode(uc_engine*, std::uint64_t, std::uint32_t, void* machine) {
  static_cast<Machine*>(machine)->AtBootAddress();
}

}  // namespace

EmulatedBoot RunEmulated(const DiskImage& disk, const EmulatorOptions& options) {
  Machine m;
  m.Disk = &disk;
  m.Options = &options;
  m.FailuresLeft = options.FailingReads;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &m.Uc) != UC_ERR_OK) throw std::runtime_error("uc_open");
  // Maps the first megabyte, the range that real-mode code normally addresses.
  uc_mem_map(m.Uc, 0, 0x100000, UC_PROT_ALL);

  // The BIOS loads sector 0 to 0:7C00h and enters it with DL = the boot unit.
  Sector mbr{};
  if (const Sector* s = disk.Find(0)) mbr = *s;
  uc_mem_write(m.Uc, kBootAddress, mbr.data(), mbr.size());
  m.Set16(UC_X86_REG_CS, 0);
  m.Set16(UC_X86_REG_DS, 0);
  m.Set16(UC_X86_REG_SS, 0);
  // The stack grows down from here, away from the code at 7C00h.
  m.Set16(UC_X86_REG_SP, 0x0400);
  m.Set8(UC_X86_REG_DL, options.BootDrive);

  uc_hook intrHook;
  uc_hook codeHook;
  // A begin above the end, 1 and 0, makes the hook apply at any address; the code hook below is
  // limited to the load address.
  uc_hook_add(m.Uc, &intrHook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), &m, 1, 0);
  uc_hook_add(m.Uc, &codeHook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnCode), &m, kBootAddress,
              kBootAddress);
  // Runs until a hook stops it, the code reaches FFFF0h, an error occurs or the instruction limit
  // is hit; the 0 means no time limit.
  uc_emu_start(m.Uc, kBootAddress, 0xFFFF0, 0, kInstructionLimit);
  uc_close(m.Uc);
  return m.Result;
}

}  // namespace bootcode_test
