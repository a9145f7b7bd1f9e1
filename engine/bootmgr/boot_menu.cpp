/*
 * Moves the 15 boot profiles between memory and sectors 2, 3 and 4 of a disk's first track, with
 * one 32-byte slot per profile in each sector. Sector 2 holds names, maps, flags and menu indexes,
 * sector 3 the passwords, sector 4 the key buffers. Reading merges the sector 2 data of every
 * carrying disk; writing gives each such disk its own variant and starts from the sector as it
 * stands, so bytes without a field here survive. The keyboard flag in sector 2 steers the password
 * translation, so that sector has to be read before sector 3 is handled.
 */
#include "engine/bootmgr/boot_menu.h"

#include <algorithm>

#include "engine/bootmgr/boot_track.h"
#include "engine/bootmgr/keyboard_layout.h"
#include "engine/disk/hdisk.h"

namespace {

constexpr std::size_t kSlotSize = 32;
constexpr std::size_t kNameSize = 25;
constexpr std::size_t kPasswordSlotSize = 14;  // bytes 0 to 13 of a sector-3 slot
constexpr std::size_t kPasswordReadSize = 13;
constexpr std::size_t kPasswordMaxLength = 12;

// Sector 2
constexpr std::size_t kNightOffset = 494;
constexpr std::size_t kExtraOffset = 495;
constexpr std::size_t kUsedCountOffset = 496;
constexpr std::size_t kFlagsOffset = 500;
constexpr std::uint8_t kGermanKeyboardBit = 0x01;
constexpr std::uint8_t kExtraValidBit = 0x04;
constexpr std::size_t kDefaultOffset = 508;  // sectors 2 and 3

std::uint8_t KeyboardMode(const TSectorImage& sector2) { return sector2[kFlagsOffset] & kGermanKeyboardBit; }

// Lowers only A to Z, then applies the same layout translation as for passwords; an unused profile
// gets 0.
std::uint8_t HotKeyChar(const std::string& name, std::uint8_t mode) {
  if (name.empty()) return 0;
  char c = name[0];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return static_cast<std::uint8_t>(GermanToUSText(mode, std::string(1, c))[0]);
}

// May run several times over the same profiles: the map row belongs to disk d alone, while names,
// flags and indexes are overwritten by each call, so the disk read last decides them.
void ReadSlots(DriveNum d, const TSectorImage& s, TBootProfiles& profiles, TBootMenuIndexes& indexes) {
  for (int i = 0; i < kBootProfiles; ++i) {
    TBootProfile& p = profiles[i];
    const std::uint8_t* slot = s.data() + kSlotSize * i;
    std::string name(reinterpret_cast<const char*>(slot), kNameSize);
    name.erase(std::min(name.find('\0'), name.size()));  // a zero byte ends the name: padding follows
    name.erase(name.find_last_not_of(' ') + 1);
    p.Name = name;
    // A disk calls itself 80h in its own slots, so 80h read from disk 82h means 82h. Higher values
    // leave BootDrive as an earlier call set it.
    if (slot[31] < drv::FirstHardDisk) p.BootDrive = slot[31];
    else if (slot[31] == drv::FirstHardDisk) p.BootDrive = d;
    // Two map entries share a byte, the lower slot in the low nibble: F2h gives entry 2 for slot 0
    // and 15 (no entry) for slot 1.
    p.MapOf(d, 0) = slot[26] & 0x0F;
    p.MapOf(d, 1) = slot[26] >> 4;
    p.MapOf(d, 2) = slot[27] & 0x0F;
    p.MapOf(d, 3) = slot[27] >> 4;
    // Has to follow the BootDrive step: the active slot counts only on the disk the profile boots
    // from, and WriteSlots stores 4 on the others.
    if (p.BootDrive == d) p.Active = slot[28];
    p.FloppyBoot = (slot[29] & 0x01) != 0;
    p.Hidden = (slot[29] & 0x02) != 0;
  }
  indexes.Default = s[kDefaultOffset];
  indexes.DefaultNight = s[kNightOffset];
  indexes.ExtraProfile = (s[kFlagsOffset] & kExtraValidBit) ? s[kExtraOffset] : kNoExtraProfile;
}

void ReadPasswords(const TSectorImage& s, std::uint8_t mode, TBootProfiles& profiles) {
  for (int i = 0; i < kBootProfiles; ++i) {
    TBootProfile& p = profiles[i];
    const std::uint8_t* slot = s.data() + kSlotSize * i;
    std::string text(reinterpret_cast<const char*>(slot), kPasswordReadSize);
    text.erase(text.find_last_not_of('\0') + 1);
    p.Password = USToGermanText(mode, text).substr(0, kPasswordMaxLength);
    p.PasswordAsRead = p.Password;
    // Keeps all 14 bytes, also those the 13-byte read leaves out, so that WritePasswords can put
    // back an untouched password byte for byte.
    std::copy_n(slot, kPasswordSlotSize, p.PasswordBytes.begin());
    p.PasswordLayout = mode;
    p.HasPasswordBytes = true;
  }
}

void ReadKeyBuffers(const TSectorImage& s, TBootProfiles& profiles) {
  for (int i = 0; i < kBootProfiles; ++i)
    for (int k = 0; k < 16; ++k) {
      const std::uint8_t* w = s.data() + kSlotSize * i + 2 * k;
      profiles[i].KeyBuffer[k] = static_cast<std::uint16_t>(w[0] | (w[1] << 8));
    }
}

// Expects the disk's current sector 2 in s: the keyboard flag is taken from it, and the upper six
// bits of slot byte 29 are carried over.
void WriteSlots(DriveNum d, TSectorImage& s, const TBootProfiles& profiles, const TBootMenuIndexes& indexes) {
  const std::uint8_t mode = KeyboardMode(s);
  std::uint8_t used = 0;
  for (int i = 0; i < kBootProfiles; ++i) {
    const TBootProfile& p = profiles[i];
    std::uint8_t* slot = s.data() + kSlotSize * i;
    std::fill_n(slot, kNameSize, ' ');
    std::copy_n(p.Name.begin(), std::min(p.Name.size(), kNameSize), slot);
    slot[26] = static_cast<std::uint8_t>((p.MapOf(d, 0) & 0x0F) | (p.MapOf(d, 1) << 4));
    slot[27] = static_cast<std::uint8_t>((p.MapOf(d, 2) & 0x0F) | (p.MapOf(d, 3) << 4));
    slot[28] = p.BootDrive == d ? p.Active : 4;
    slot[29] = static_cast<std::uint8_t>((slot[29] & 0xFC) | (p.FloppyBoot ? 0x01 : 0) | (p.Hidden ? 0x02 : 0));
    slot[30] = HotKeyChar(p.Name, mode);
    // Disk 80h records the real boot drive, and values below 80h go to every disk unchanged. For a
    // profile that boots 82h, disk 80h stores 82h, disk 82h stores 80h for itself and disk 81h
    // stores None.
    if (d == drv::FirstHardDisk || p.BootDrive < drv::FirstHardDisk) slot[31] = p.BootDrive;
    else slot[31] = p.BootDrive == d ? drv::FirstHardDisk : drv::None;
    if (!p.Name.empty()) ++used;
  }
  s[kNightOffset] = indexes.DefaultNight;
  s[kExtraOffset] = indexes.ExtraProfile;
  s[kUsedCountOffset] = used;
  s[kDefaultOffset] = indexes.Default;
  if (indexes.ExtraProfile < kBootProfiles) s[kFlagsOffset] |= kExtraValidBit;
  else s[kFlagsOffset] &= static_cast<std::uint8_t>(~kExtraValidBit);
}

void WritePasswords(TSectorImage& s, std::uint8_t mode, const TBootProfiles& profiles, std::uint8_t def) {
  for (int i = 0; i < kBootProfiles; ++i) {
    const TBootProfile& p = profiles[i];
    std::uint8_t* slot = s.data() + kSlotSize * i;
    // The layout must match as well: the kept bytes belong to the keyboard flag they were read
    // under, and a disk with the other flag needs a fresh translation.
    if (p.HasPasswordBytes && p.Password == p.PasswordAsRead && p.PasswordLayout == mode) {
      std::copy(p.PasswordBytes.begin(), p.PasswordBytes.end(), slot);
      continue;
    }
    const std::string stored = GermanToUSText(mode, p.Password.substr(0, kPasswordMaxLength));
    std::fill_n(slot, kPasswordSlotSize, 0);
    std::copy(stored.begin(), stored.end(), slot);
  }
  s[kDefaultOffset] = def;
}

void WriteKeyBuffers(TSectorImage& s, const TBootProfiles& profiles) {
  for (int i = 0; i < kBootProfiles; ++i)
    for (int k = 0; k < 16; ++k) {
      std::uint8_t* w = s.data() + kSlotSize * i + 2 * k;
      w[0] = static_cast<std::uint8_t>(profiles[i].KeyBuffer[k]);
      w[1] = static_cast<std::uint8_t>(profiles[i].KeyBuffer[k] >> 8);
    }
}

// Reads, changes and writes one sector after the other; the first error ends the work with the
// earlier sectors already written. The password step uses this disk's own keyboard flag, which
// WriteSlots leaves alone.
TResult WriteMenuOfDisk(const TDriveInfo& drive, const TBootProfiles& profiles, const TBootMenuIndexes& indexes) {
  TSectorImage s{};
  TResult r = ReadTrackSector(drive, 2, s);
  if (r == rc::Ok) {
    WriteSlots(drive.Drive, s, profiles, indexes);
    r = WriteTrackSector(drive, 2, s);
  }
  if (r != rc::Ok) return r;

  TSectorImage sector2{};
  if ((r = ReadTrackSector(drive, 2, sector2)) != rc::Ok) return r;
  if ((r = ReadTrackSector(drive, 3, s)) != rc::Ok) return r;
  WritePasswords(s, KeyboardMode(sector2), profiles, indexes.Default);
  if ((r = WriteTrackSector(drive, 3, s)) != rc::Ok) return r;

  if ((r = ReadTrackSector(drive, 4, s)) != rc::Ok) return r;
  WriteKeyBuffers(s, profiles);
  return WriteTrackSector(drive, 4, s);
}

}  // namespace

TResult ReadBootMenu(TBootProfiles& profiles, TBootMenuIndexes& indexes) {
  profiles = {};
  const DriveNum last = LastHardDisk();
  if (!drv::IsHardDisk(last)) return rc::BootManagerNotFound;

  std::array<TDriveInfo, 8> drives{};
  std::array<bool, 8> carries{};
  DriveNum first = drv::None;
  for (int d = last; d >= drv::FirstHardDisk; --d) {
    bool installed = false;
    if (TResult r = DetectBootManagerOnDisk(static_cast<DriveNum>(d), drives[d - 0x80], installed)) return r;
    carries[d - 0x80] = installed;
    if (installed) first = static_cast<DriveNum>(d);
  }
  if (first == drv::None) return rc::BootManagerNotFound;

  TSectorImage s{};
  const TDriveInfo& firstDrive = drives[first - 0x80];
  if (TResult r = ReadTrackSector(firstDrive, 2, s)) return r;
  ReadSlots(first, s, profiles, indexes);
  // Going down leaves the lowest disk for last, so its names, flags and indexes win and the
  // keyboard mode taken from s below is that disk's.
  for (int d = last; d >= first; --d) {
    if (!carries[d - 0x80]) continue;
    if (TResult r = ReadTrackSector(drives[d - 0x80], 2, s)) return r;
    ReadSlots(static_cast<DriveNum>(d), s, profiles, indexes);
  }
  const std::uint8_t mode = KeyboardMode(s);  // s holds the first disk's sector 2 now

  if (TResult r = ReadTrackSector(firstDrive, 3, s)) return r;
  ReadPasswords(s, mode, profiles);
  if (TResult r = ReadTrackSector(firstDrive, 4, s)) return r;
  ReadKeyBuffers(s, profiles);
  return rc::Ok;
}

TResult WriteBootMenu(const TBootProfiles& profiles, const TBootMenuIndexes& indexes) {
  const DriveNum last = LastHardDisk();
  // No hard disk means nothing to write and counts as success, whereas ReadBootMenu returns an
  // error for it.
  if (!drv::IsHardDisk(last)) return rc::Ok;
  for (int d = drv::FirstHardDisk; d <= last; ++d) {
    TDriveInfo drive;
    bool installed = false;
    if (TResult r = DetectBootManagerOnDisk(static_cast<DriveNum>(d), drive, installed)) return r;
    if (!installed) continue;
    if (TResult r = WriteMenuOfDisk(drive, profiles, indexes)) return r;
  }
  return rc::Ok;
}
