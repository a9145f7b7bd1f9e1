/*
 * Keeps the boot manager's profiles in memory, where each profile maps four partition slots per
 * hard disk to entries of that disk's partition table. The constructor loads them, the editing
 * methods change only the memory, and WriteTable stores them. When partitions are removed or
 * swapped, the mappings have to follow, and CheckReferences drops profiles that can no longer
 * boot. Unsaved edits are lost on destruction, except for the night default. SaveToFile exports
 * the profiles as INI text.
 */
#include "engine/tables/boot_profile_table.h"

#include "engine/bootmgr/key_names.h"
#include "engine/common/ini_file.h"
#include "engine/disk/disk.h"

namespace {

bool IsHardDiskBoot(std::uint8_t drive) { return drv::IsHardDisk(drive); }

std::string ImageSection(int n) { return "Image " + std::to_string(n); }

// Disks count from 1 in the text: 0x80 gives "1. Harddisk".
std::string DiskText(DriveNum disk) { return std::to_string(disk - 0x7F) + ". Harddisk"; }

// The last hard disk to look at; none when there is no hard disk at all.
int LastDiskIndex() {
  const DriveNum last = GetLastHardDisk();
  // One below the first disk, so that a loop from FirstHardDisk up to this value runs zero times.
  return drv::IsHardDisk(last) ? last : drv::FirstHardDisk - 1;
}

}  // namespace

TBootProfileTable::TBootProfileTable(const TDiskTables& tables, std::uint8_t* pModified, const TDiskFlags* bmOnDisk,
                                     TResult& err)
    : TImageTable(pModified, err), Tables(tables), BMOnDisk(bmOnDisk) {
  if (err == rc::Ok) err = ReadTable();
}

TBootProfileTable::~TBootProfileTable() {
  // Starts from the stored menu, not from the members, so that only DefaultNight changes on the
  // disk and other unsaved edits are not written along. An unreadable menu or an unchanged value
  // means no write.
  TBootProfiles stored;
  TBootMenuIndexes indexes;
  if (ReadBootMenu(stored, indexes) != rc::Ok || indexes.DefaultNight == DefaultNight) return;
  indexes.DefaultNight = DefaultNight;
  WriteBootMenu(stored, indexes);
}

bool TBootProfileTable::CarriesBootManager(DriveNum disk) const {
  // Without the flags no disk counts as carrying the boot manager, and CheckReferences then
  // deletes every used hard-disk profile in its range.
  return BMOnDisk && drv::IsHardDisk(disk) && (*BMOnDisk)[disk - drv::FirstHardDisk];
}

bool TBootProfileTable::IsUsed(std::uint8_t index) { return index < kBootProfiles && !Profiles[index].Name.empty(); }

void TBootProfileTable::ClearEntry(std::uint8_t index) {
  if (index >= kBootProfiles) return;
  Modified = true;
  Profiles[index] = TBootProfile{};
  Profiles[index].BootDrive = drv::FirstHardDisk;
}

TResult TBootProfileTable::DeleteEntry(std::uint8_t index) {
  if (index >= kBootProfiles) return rc::InvalidParameter;
  Modified = true;
  // Keeps Default on the same profile when one before it goes: with Default 3, deleting 1 gives 2.
  // Deleting the default itself selects the profile before it, or at 0 the one that moves up.
  if (index <= Default && Default > 0) --Default;
  for (int i = index; i + 1 < kBootProfiles; ++i) Profiles[i] = Profiles[i + 1];
  // After the shift the last two places hold the same profile, so the last is emptied.
  ClearEntry(kBootProfiles - 1);
  return rc::Ok;
}

TResult TBootProfileTable::CheckReferences(std::uint8_t from, std::uint8_t to) {
  if (to >= kBootProfiles) to = kBootProfiles - 1;
  if (from > to) return rc::Ok;
  const int last = LastDiskIndex();
  for (int p = from; p <= to; ++p)
    for (int d = drv::FirstHardDisk; d <= last; ++d) {
      TTable* list = TableOf(Tables[d - drv::FirstHardDisk]);
      // A disk without the boot manager or without a loaded table keeps its mappings here, as
      // there is nothing to check them against.
      if (!CarriesBootManager(static_cast<DriveNum>(d)) || !list) continue;
      for (int k = 0; k < 4; ++k) {
        std::uint8_t& entry = Profiles[p].MapOf(static_cast<DriveNum>(d), k);
        if (entry < kNoMapEntry && !list->IsUsed(entry)) entry = kNoMapEntry;
      }
    }
  TResult result = rc::Ok;
  // Runs downwards because DeleteEntry moves the later profiles up: what slides into place p has
  // already been checked. Upwards, the profile after a deleted one would be skipped.
  for (int p = to; p >= from && result == rc::Ok; --p) {
    const TBootProfile& profile = Profiles[p];
    if (!IsUsed(static_cast<std::uint8_t>(p)) || !IsHardDiskBoot(profile.BootDrive)) continue;
    // The active slot must be one of the four and must still map to an entry on the boot disk, so
    // this pass depends on the clearing done above.
    if (!CarriesBootManager(profile.BootDrive) || profile.Active >= 4 ||
        profile.MapOf(profile.BootDrive, profile.Active) == kNoMapEntry)
      result = DeleteEntry(static_cast<std::uint8_t>(p));
  }
  return result;
}

TResult TBootProfileTable::Check() {
  // This can delete profiles, so a check may change the table; the tests below see what is left.
  if (TResult r = CheckReferences(0, kBootProfiles - 1)) return r;
  if (!IsUsed(0)) return rc::NoProfile;
  TResult result = rc::Ok;
  for (std::uint8_t p = 0; p < kBootProfiles; ++p) {
    if (!IsUsed(p)) continue;
    const TBootProfile& profile = Profiles[p];
    const DriveNum boot = profile.BootDrive;
    if (IsHardDiskBoot(boot)) {
      // A mapping on any disk with the boot manager counts, not just one on the boot disk.
      bool anyEntry = false;
      for (int d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d)
        for (int k = 0; k < 4; ++k)
          if (CarriesBootManager(static_cast<DriveNum>(d)) && profile.MapOf(static_cast<DriveNum>(d), k) < kNoMapEntry)
            anyEntry = true;
      // Each finding overwrites the one before and the loop goes on, so the last one found is
      // returned.
      if (!anyEntry) result = rc::UnusedEntry;
      if (!DriveExists(boot)) result = rc::InvalidDrive;
      else if (!CarriesBootManager(boot)) result = rc::ProfileDiskWithoutBootManager;
      if (profile.Active >= 4 || profile.MapOf(boot, profile.Active) == kNoMapEntry) result = rc::UnusedEntry;
    } else if (drv::IsFloppy(boot) || drv::IsCdrom(boot)) {
      if (!DriveExists(boot)) result = rc::InvalidDrive;
    } else {
      result = rc::InvalidDrive;
    }
  }
  return result;
}

TResult TBootProfileTable::RemovePartitionRefs(std::uint8_t disk, std::uint8_t index) {
  if (!drv::IsHardDisk(disk)) return rc::InvalidDrive;
  for (TBootProfile& profile : Profiles)
    for (int k = 0; k < 4; ++k)
      if (profile.MapOf(disk, k) == index) {
        profile.MapOf(disk, k) = kNoMapEntry;
        Modified = true;
      }
  // A profile whose active slot was just cleared on its boot disk is deleted here, and the later
  // ones move up.
  return CheckReferences(0, kBootProfiles - 1);
}

TResult TBootProfileTable::SwapPartitionRefs(std::uint8_t disk, std::uint8_t a, std::uint8_t b) {
  if (!drv::IsHardDisk(disk) || a == b) return rc::Ok;
  for (TBootProfile& profile : Profiles)
    for (int k = 0; k < 4; ++k) {
      std::uint8_t& entry = profile.MapOf(disk, k);
      // One chain, so that each slot changes once: with a = 2 and b = 5, a 2 becomes 5 and is not
      // turned back by the second test.
      if (entry == a) entry = b;
      else if (entry == b) entry = a;
      else continue;
      Modified = true;
    }
  return rc::Ok;
}

TResult TBootProfileTable::ReadTable() {
  Modified = false;
  TBootProfiles work;
  // Seeded with the current values, so an index that ReadBootMenu does not set stays as it is.
  TBootMenuIndexes indexes{Default, ExtraProfile, DefaultNight};
  const TResult result = ReadBootMenu(work, indexes);
  Default = indexes.Default;
  ExtraProfile = indexes.ExtraProfile;
  DefaultNight = indexes.DefaultNight;
  Profiles = work;
  return result;
}

TResult TBootProfileTable::WriteTable() {
  TBootProfiles copy = Profiles;
  for (int d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d) {
    if (DriveExists(static_cast<DriveNum>(d))) continue;
    // Mappings on absent disks are blanked in the written copy only; the profiles in memory keep
    // them.
    for (TBootProfile& profile : copy) profile.Map[d - drv::FirstHardDisk].fill(kNoMapEntry);
  }
  const TResult result = WriteBootMenu(copy, Indexes());
  if (result == rc::Ok) {
    Modified = false;
    if (PModified) *PModified = 1;
  }
  return result;
}

TResult TBootProfileTable::SaveToFile(const std::string& fileName) {
  TIniFile ini(fileName);
  bool written = true;
  auto write = [&](const std::string& section, const std::string& key, const std::string& value) {
    // The write comes first in the expression, so one failure does not skip the later keys.
    written = ini.WriteString(section, key, value) && written;
  };
  write("Global", "Default", ImageSection(Default + 1));
  if (IsUsed(DefaultNight)) write("Global", "DefaultNight", ImageSection(DefaultNight + 1));
  else ini.DeleteKey("Global", "DefaultNight");

  const bool severalDisks = DriveExists(0x81);
  for (int n = 1; n <= kBootProfiles; ++n) {
    const std::string section = ImageSection(n);
    // Erased even for an unused profile, so no section or key of an earlier export remains.
    ini.EraseSection(section);
    if (!IsUsed(static_cast<std::uint8_t>(n - 1))) continue;
    const TBootProfile& p = Profiles[n - 1];
    // A name or password with leading blanks (the track keeps them) must not lose them in the file.
    write(section, "Name", TIniFile::ValueReadingAsItself(p.Name));
    if (!p.Password.empty()) write(section, "Password", TIniFile::ValueReadingAsItself(p.Password));
    for (int d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d) {
      const auto disk = static_cast<DriveNum>(d);
      if (!DriveExists(disk) || !CarriesBootManager(disk)) continue;
      for (int k = 0; k < 4; ++k) {
        if (p.MapOf(disk, k) >= kNoMapEntry) continue;
        // Slots and entries count from 1 in the file: slot 0 mapped to entry 4 gives "Partition 1"
        // with value 5, and the disk is named only when there is a second one.
        std::string key = "Partition " + std::to_string(k + 1);
        if (severalDisks) key += " (" + DiskText(disk) + ")";
        write(section, key, std::to_string(p.MapOf(disk, k) + 1));
      }
    }
    if (p.BootDrive == drv::FloppyA) write(section, "Boot", "Floppy A");
    else if (p.BootDrive == drv::FloppyB) write(section, "Boot", "Floppy B");
    else if (drv::IsHardDisk(p.BootDrive)) write(section, "Boot", DiskText(p.BootDrive));
    if (p.Active < 4) write(section, "Active", "Partition " + std::to_string(p.Active + 1));
    if (p.KeyBuffer[0] != 0) write(section, "KeyBuffer", KeysToText(p.KeyBuffer));
    if (!p.FloppyBoot) write(section, "FloppyBoot", "0");
    if (p.Hidden) write(section, "Visible", "0");
  }
  // After a failed key UpdateFile is not called at all.
  if (!written) return rc::InvalidParameter;
  return ini.UpdateFile(/*ownerOnly=*/true) == rc::Ok ? rc::Ok : rc::WriteError;
}
