// Deviations of the PC machine model from a BIOS with extensions, for tests of the 16-bit disk
// library and of the VWIN32 path. The defaults describe a well-behaved machine.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace win {

enum class DiskExtensions { Usable, Missing, Unusable };

struct Fn48Answer {
  std::uint16_t Flags = 2;  // bit 1: the CHS fields are valid
  std::uint32_t Cylinders = 0, Heads = 0, SectorsPerTrack = 0;
  std::uint64_t TotalSectors = 0;
  std::uint16_t BytesPerSector = 512;
};

struct Fn08Answer {
  std::uint16_t MaxCylinder = 0;
  std::uint8_t MaxHead = 0;
  std::uint8_t SectorsPerTrack = 0;
};

// Per BIOS hard disk 80h + k.
struct DiskQuirks {
  DiskExtensions Extensions = DiskExtensions::Usable;
  std::optional<Fn48Answer> Fn48;      // replaces the answer from the map
  std::optional<Fn08Answer> Fn08;
  std::set<std::uint8_t> FailingFunctions;  // INT 13h functions (AH) that answer with carry
  std::optional<std::uint8_t> DiskType;     // function 15h's AH (3 = fixed disk)
};

struct MachineQuirks {
  std::array<DiskQuirks, 8> Disks;
  std::optional<std::uint8_t> DiskCount;        // the byte at 0040:0075
  std::optional<std::uint16_t> Equipment;       // the word at 0040:0010
  // Fixed-disk parameter tables 80h to 83h: raw 16 bytes instead of the translated table of the map.
  std::array<std::optional<std::array<std::uint8_t, 16>>, 4> Tables;
  std::array<bool, 2> NoTableVector{};          // INT 41h / 46h point to 0000:0000
  std::uint16_t SecondTableGap = 16;            // bytes from the table of 80h to that of 81h
  // Plug and Play header and the BIOS boot services (BBS).
  bool NoPnpHeader = false;
  bool BadPnpChecksum = false;
  std::uint8_t FailingBbsFunction = 0;          // 60h, 61h or 62h answer non-zero
  std::vector<std::uint16_t> ExtraIplTypes;     // IPL entries after floppies and disks (3 = CD-ROM)
  // INT 2Fh 1600h: AL = 4 (enhanced mode 4.x); 0 as under Windows NT.
  std::uint8_t EnhancedModeAL = 4;
  bool RefuseTrackCrossing = false;             // CHS transfers beyond the track's end fail (AH 01h)
  // DOS drive map information: the FAT32 form (category 48h) answers with carry.
  bool RefuseCategory48 = false;
  // VWIN32 device doubles.
  std::set<std::uint32_t> RefusedVwin32Requests;  // DeviceIoControl answers false
  bool Vwin32WrongLength = false;                 // answers with fewer than 28 bytes
  bool RefuseVwin32Category48 = false;            // refuses 440Dh requests in category 48h
  bool RefuseLockLevel3 = false;                  // 440Dh 484Ah answers with carry
  bool RefuseUnlock48 = false;                    // 440Dh 486Ah answers with carry
  std::vector<std::uint8_t> AbsoluteIoErrors;     // AH of the next INT 25h/26h requests, in order
};

}  // namespace win
