// A PC BIOS of our own around the unicorn CPU emulator (16-bit real mode): runs boot code from
// sector 0 of a DiskImage and records what it asks of INT 10h/13h/16h/18h. It can report read
// errors while still filling the buffer, which no real BIOS in qemu does on request.
#pragma once
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "boot_test_support.h"

namespace bootcode_test {

struct EmulatorOptions {
  std::uint8_t BootDrive = 0x80;
  bool Extensions = true;  // INT 13h function 41h reports the extended read
  // Sectors whose reads report an error (AH = 04h, carry set) the given number of times while
  // still filling the buffer; INT_MAX for always.
  std::map<std::uint32_t, int> FailingReads;
};

struct DiskRead {
  std::uint8_t Function;  // 42h or 02h
  std::uint8_t Drive;
  std::uint32_t Lba;      // from the packet, or converted from CX/DH
  std::uint16_t Cx = 0;   // CHS reads: the registers as given
  std::uint8_t Dh = 0;
  std::uint16_t Count;    // sectors asked for
};

struct EmulatedBoot {
  enum class End { BootSectorEntered, Int18, Stopped };
  End How = End::Stopped;
  std::string Screen;
  std::vector<DiskRead> Reads;
  int Resets = 0;
  bool KeyWaited = false;
  std::uint8_t DriveAtEntry = 0;  // DL when the loaded boot sector was entered
  Sector Entered{};               // the sector at 0:7C00h when it was entered
};

EmulatedBoot RunEmulated(const DiskImage& disk, const EmulatorOptions& options);

}  // namespace bootcode_test
