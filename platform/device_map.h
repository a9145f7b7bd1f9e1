// Which disks, drive letters and floppies the Windows device stand-in offers.
//
// DVWIN_DISKS    hard disks "\\.\PHYSICALDRIVE0", "1", ... separated by ":"; each entry
//                PATH[@HEADS/SECTORS][#removable][#model=NAME]; "auto" = the machine's fixed disks.
// DVWIN_LETTERS  drive letters over partitions of those disks, separated by ":"; each entry
//                LETTER=DISK@START+COUNT[#removable][#type=HH] (DISK is the index in DVWIN_DISKS).
// DVWIN_FLOPPIES floppy images for A: and B:, separated by ":" (an empty entry leaves A: out);
//                each entry PATH[@HEADS/SECTORS].
// DVWIN_PLATFORM 2 (default, Windows NT) or 1 (Windows 95/98).
// DVWIN_BIOS_NT  1: the PC machine model behind platform 1 answers as Windows NT does.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/block_backend.h"
#include "platform/machine_quirks.h"

namespace win {

struct DiskDevice {
  std::string Source;                   // path as named
  std::shared_ptr<IBlockBackend> Store;
  std::uint32_t Heads = 255;
  std::uint32_t SectorsPerTrack = 63;
  bool Removable = false;
  std::string Model;                    // answered by the ATA identification; empty: no answer
  std::uint64_t Cylinders() const;
};

struct LetterDevice {
  char Letter = 'C';
  int Disk = 0;
  std::uint64_t StartSector = 0;
  std::uint64_t SectorCount = 0;
  bool Removable = false;
  std::uint8_t PartitionType = 0;
};

struct FloppyDevice {
  std::string Source;
  std::shared_ptr<IBlockBackend> Store;
  std::uint32_t Heads = 2;
  std::uint32_t SectorsPerTrack = 18;
  std::uint64_t Cylinders() const;
};

struct DeviceMap {
  std::vector<DiskDevice> Disks;
  std::vector<LetterDevice> Letters;
  std::array<std::optional<FloppyDevice>, 2> Floppies;
  int Platform = 2;
  MachineQuirks Quirks;  // the PC machine model behind the Windows 95/98 path
};

// Parses the environment. On a refused entry returns false with a message naming it.
bool LoadDeviceMapFromEnvironment(DeviceMap& map, std::string& error);

// Tests install a map of their own (memory stores, fault injection); nullopt returns to the environment.
void SetDeviceMapOverride(std::optional<DeviceMap> map);

// (Re)loads the current map (the override, else the environment); closes every open handle.
bool ReloadDeviceMap(std::string& error);
const DeviceMap& CurrentDeviceMap();
// The platform of the loaded map; before the first load that of the override or the environment.
int PlatformOfDeviceMap();

}  // namespace win
