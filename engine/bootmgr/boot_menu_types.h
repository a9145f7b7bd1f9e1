// The boot manager's data in memory: its partition list entries, boot profiles and settings.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/bootmgr/key_names.h"
#include "engine/disk/drive_types.h"

inline constexpr int kBootManagerEntries = 15;  // entries of a disk's list
inline constexpr int kBootProfiles = 15;        // profiles of the menu
inline constexpr std::uint8_t kNoMapEntry = 0x0F;
inline constexpr std::uint8_t kNoExtraProfile = 15;

// One entry of the boot manager's partition list (sector 1).
struct TBootManagerEntry {
  std::uint8_t Boot = 0;    // 0 or 1
  std::uint8_t Flags = 0;   // the boot manager's two flag bits (bits 0 and 1)
  std::uint32_t First = 0;  // LBA
  std::uint32_t Last = 0;   // LBA, inclusive
  std::uint8_t ID = 0;      // partition type, 0 = unused
  std::string Name;         // up to 16 characters
};
using TBootManagerList = std::array<TBootManagerEntry, kBootManagerEntries>;

// Map[disk - 80h][slot]: the index of an entry of that disk's list for MBR slot 0 to 3.
using TProfileMap = std::array<std::array<std::uint8_t, 4>, 8>;

// One boot profile of the menu (sectors 2 to 4).
struct TBootProfile {
  std::string Name;      // up to 25 characters, empty = unused
  std::string Password;  // up to 12 characters, empty = none
  TProfileMap Map = EmptyMap();
  std::uint8_t Active = 0;               // MBR slot made active on the boot disk
  std::uint8_t BootDrive = drv::None;    // 00h/01h, 20h-23h, 80h-87h, F3h
  TKeyBuffer KeyBuffer{};
  bool FloppyBoot = true;
  bool Hidden = false;

  // The password as it was read, its slot bytes on disk and the keyboard flag they were read
  // under: written back unchanged while Password still equals PasswordAsRead, since the
  // layout translation is not reversible.
  std::string PasswordAsRead;
  std::array<std::uint8_t, 14> PasswordBytes{};
  std::uint8_t PasswordLayout = 0;
  bool HasPasswordBytes = false;

  static TProfileMap EmptyMap() {
    TProfileMap m;
    for (auto& disk : m) disk.fill(kNoMapEntry);
    return m;
  }
  std::uint8_t& MapOf(DriveNum disk, int slot) { return Map[disk - drv::FirstHardDisk][slot]; }
  std::uint8_t MapOf(DriveNum disk, int slot) const { return Map[disk - drv::FirstHardDisk][slot]; }
};
using TBootProfiles = std::array<TBootProfile, kBootProfiles>;

// The boot manager's settings of one disk.
struct TBootManagerSettings {
  std::string Password;         // up to 13 characters, empty = none
  std::uint32_t DummyStart = 0;  // LBA of the one-sector dummy partition, 0 = none
};
