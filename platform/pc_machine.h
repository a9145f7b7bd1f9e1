// A PC machine model of our own behind the Windows 95/98 path: 1 MiB of real-mode memory (interrupt
// vectors, BIOS data area, fixed-disk parameter tables, a Plug and Play header), BIOS INT 13h over
// the hard disks and floppies of the device map, and the DOS and Windows interrupts that the 16-bit
// disk library asks. Its disk writes are durable when INT 13h returns, as a BIOS's are. Quirks
// (machine_quirks.h) make it behave like older or odder BIOSes; every call is logged so that tests
// see splits, resets and disk address packets.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/device_map.h"
#include "platform/dpmi_services.h"

namespace win {

struct MachineCall {
  std::uint8_t Vector = 0;           // interrupt number; 0 for a far call
  DpmiRegisters In{}, Out{};
  std::vector<std::uint8_t> Packet;  // INT 13h 42h/43h: the disk address packet as passed
};

// The published drive map information record (DOS IOCTL 440Dh minor 6Fh), 16 bytes.
#pragma pack(push, 1)
struct DriveMapInfo {
  std::uint8_t AllocationLength;
  std::uint8_t InfoLength;
  std::uint8_t Flags;
  std::uint8_t Int13Unit;
  std::uint32_t AssociatedDriveMap;
  std::uint64_t PartitionStart;
};
#pragma pack(pop)
static_assert(sizeof(DriveMapInfo) == 16);

class PcMachine {
 public:
  explicit PcMachine(const DeviceMap& map);
  // As a new machine of the map, in the same memory (tests and fuzz inputs rebuild it often).
  void Rebuild(const DeviceMap& map);

  int Interrupt(std::uint8_t vector, DpmiRegisters& regs);
  int CallRealProcedure(DpmiRegisters& regs, const std::uint16_t* stack, std::uint32_t words);
  std::uint16_t AllocDosMemory(std::uint32_t bytes);
  void FreeDosMemory(std::uint16_t segment);
  bool ReadMemory(std::uint32_t linear, void* data, std::uint32_t bytes) const;
  bool WriteMemory(std::uint32_t linear, const void* data, std::uint32_t bytes);
  std::size_t DosBlocksInUse() const { return dosBlocks_.size(); }

  // Drive map information of a DOS drive number (1 = A:); false when the letter does not exist.
  bool LetterDriveMap(int driveNumber, DriveMapInfo& info) const;
  // The BIOS hard disk 80h + k that a device-map disk index is, -1 when it is none (removable).
  int BiosUnitOfDisk(int diskIndex) const;

  MachineQuirks& Quirks() { return quirks_; }
  // The next `count` transfers (02h, 03h, 42h, 43h) of a unit fail with AH = `ah`.
  void FailNextTransfers(std::uint8_t unit, int count, std::uint8_t ah);
  // The outcomes of the next transfers of a unit in order: 0 succeeds, anything else fails with that AH.
  void ScriptTransfers(std::uint8_t unit, std::vector<std::uint8_t> outcomes);
  const std::vector<MachineCall>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // Where the Plug and Play header and its entry lie (segment F000h).
  static constexpr std::uint32_t kPnpHeader = 0xF5A00;
  static constexpr std::uint16_t kPnpEntryOffset = 0x6000;

 private:
  struct Unit {
    std::shared_ptr<IBlockBackend> Store;
    std::uint64_t Cylinders = 0;
    std::uint32_t Heads = 0, SectorsPerTrack = 0;
    bool Floppy = false;
  };
  void Build(const DeviceMap& map);
  const Unit* FindUnit(std::uint8_t unit) const;
  void Int13(DpmiRegisters& r, MachineCall& call);
  void Int21(DpmiRegisters& r);
  void Transfer(DpmiRegisters& r, const Unit& u, bool write, std::uint64_t lba, std::uint32_t count,
                std::uint32_t linear);
  void BuildMemory();
  void BuildTables();
  void BuildPnp();
  std::uint16_t Bbs(const std::uint16_t* stack, std::uint32_t words);

  DeviceMap map_;
  MachineQuirks quirks_;
  std::vector<Unit> disks_;
  std::array<std::optional<Unit>, 2> floppies_;
  std::vector<int> diskIndexOfUnit_;
  std::vector<std::uint8_t> memory_;
  std::map<std::uint16_t, std::uint32_t> dosBlocks_;  // segment -> paragraphs
  std::map<std::uint8_t, std::vector<std::uint8_t>> script_;  // per unit, front first
  std::vector<MachineCall> log_;
};

// The machine of the current device map (rebuilt with it).
PcMachine& CurrentMachine();
void ResetMachine(const DeviceMap& map);

}  // namespace win
