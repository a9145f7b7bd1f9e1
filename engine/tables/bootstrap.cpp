/*
 * Builds the MBR table of the hard disks, adds the boot manager's list where it is detected and
 * lays the profile table over them; the password and boot-track calls work on that model. The
 * tables sit in holder cells owned by the object, and others point at the cells, so a table can be
 * replaced without those pointers changing. Construction goes from MBR table to list to profile
 * table, because each step uses the one before. RestoreBootTrack repeats these steps for one disk
 * once its boot track has been overwritten.
 */
#include "engine/tables/bootstrap.h"

#include <filesystem>

#include "engine/bootmgr/boot_track.h"
#include "engine/bootmgr/manager_settings.h"
#include "engine/common/text_convert.h"
#include "engine/disk/disk.h"
#include "engine/fs/fs_dispatch.h"
#include "engine/tables/boot_code_install.h"
#include "engine/tables/boot_profile_table.h"
#include "engine/tables/partition_table.h"

namespace {

// SetPassword cuts longer text to this length instead of refusing it.
constexpr std::size_t kPasswordLength = 13;
// A sector number, not a count: 80 * 2 * 18 = 2880 sectors, numbered 0 to 2879.
constexpr std::uint32_t kFloppy144MaxSector = 2879;

DriveNum DiskOf(std::size_t index) { return static_cast<DriveNum>(drv::FirstHardDisk + index); }

// The cast turns a table of another class into nullptr, as it does a null table, so callers test
// the result before use.
TPartitionTable* PartitionTableOf(TableRef ref) { return dynamic_cast<TPartitionTable*>(TableOf(ref)); }

// The last hard disk as an index; -1 when there is none.
int LastDiskIndex() {
  const DriveNum last = GetLastHardDisk();
  // With -1 the constructor's loops up to this index do not run at all.
  return drv::IsHardDisk(last) ? last - drv::FirstHardDisk : -1;
}

// The target is read again and takes the source's type wherever both hold the same partition.
TResult CopyTypes(TPartitionTable* target, TPartitionTable* source, bool targetIsList) {
  if (!target || !source) return rc::NotSupportedByTable;
  TResult code = target->ReadTable();
  if (code != rc::Ok) return code;
  // The loops below run over list and MBR in fixed roles; the flag decides which side receives the
  // type.
  TPartitionTable* list = targetIsList ? target : source;
  TPartitionTable* mbr = targetIsList ? source : target;
  bool changed = false;
  for (std::uint8_t i = 0; i < list->EntryCount(); ++i) {
    if (!list->IsUsed(i)) continue;
    for (std::uint8_t j = 0; j < mbr->EntryCount(); ++j) {
      if (!mbr->IsUsed(j)) continue;
      TTableEntry& a = list->Entries[i];
      TTableEntry& b = mbr->Entries[j];
      // The same partition means equal first and last sectors. With 2048..206847 as 07h in the
      // list and 17h in the MBR, a list target becomes 17h and an MBR target 07h. Equal types are
      // skipped so that they cause no write.
      if (a.First != b.First || a.Last != b.Last || a.ID == b.ID) continue;
      if (targetIsList) a.ID = b.ID;
      else b.ID = a.ID;
      changed = true;
    }
  }
  if (!changed) return rc::Ok;
  target->Modified = true;  // stays set when the write fails
  return target->WriteTable();
}

// The settings of the boot manager on the table's disk.
TResult ReadSettingsOf(TableRef listCell, TBootManagerSettings& settings) {
  const TPartitionTable* list = PartitionTableOf(listCell);
  // An empty cell, or a list without a drive record, counts as a disk without the boot manager.
  if (!list || !list->Drive) return rc::BootManagerNotOnDisk;
  return ReadBootManagerSettings(*list->Drive, settings);
}
}  // namespace

TBootstrap::TBootstrap(TResult& err) : profileCell_(std::make_unique<TTableHolder>()) {
  err = rc::Ok;
  ProfileTable = profileCell_.get();
  const int last = LastDiskIndex();
  // No early stop: every disk gets its tables, and the last disk's code stands.
  for (int i = 0; i <= last; ++i) {
    const DriveNum d = DiskOf(i);
    TDriveInfo info;
    err = QueryDriveInfo(d, info);
    // Both cells are made before any table, so they exist even where creating the table fails.
    mbrCells_[i] = std::make_unique<TTableHolder>();
    bmCells_[i] = std::make_unique<TTableHolder>();
    MBRTables[i] = mbrCells_[i].get();
    BMTables[i] = bmCells_[i].get();

    TResult code = rc::Ok;
    *MBRTables[i] = TPartitionTable::Create(tablekind::Mbr, d, info.SectorsPerTrack, info.MaxSector, &RestartNeeded, code);
    // An error of the drive query is kept in preference to the table's own code.
    if (err == rc::Ok) err = code;

    if (err == rc::Ok || err == rc::OutOfRange) {
      bool installed = false, outdated = false, incompatible = false;
      // DiskRecord takes the record from the MBR table just created, so detection has to come
      // after it.
      code = DetectBootManager(DiskRecord(i), installed, outdated, incompatible);
      BMOnDisk[i] = installed;
      // OutOfRange does not prevent detection and survives it; creating the list table below
      // replaces it with its own code.
      if (err != rc::OutOfRange) err = code;
    }
    if (BMOnDisk[i] && (err == rc::Ok || err == rc::OutOfRange)) {
      err = CreateBootManagerTable(i, info.SectorsPerTrack);
      // At start the MBR's types win over the list's; the destructor copies the other way.
      if (err == rc::Ok) err = CopyTypesFromMBR(BMTables[i], MBRTables[i]);
      // Set once the list was created and its types were copied, so BMOnDisk can be true for a
      // disk while Installed is still false.
      if (err == rc::Ok) Installed = true;
    }
  }

  if (err == rc::Ok && Installed) {
    err = CreateProfileTable();
    // Also after an error of the profile table: the lists keep their profiles in step.
    for (int i = 0; i <= last; ++i) AttachProfileTable(i);
  }
}

TBootstrap::~TBootstrap() {
  // The profile table goes first: it may still write back its night profile.
  if (profileCell_) profileCell_->reset();
  for (std::size_t i = 0; i < mbrCells_.size(); ++i) {
    // The two cells of a disk are allocated together, so testing one covers both.
    if (!mbrCells_[i]) continue;
    // The copy needs both tables, so it runs before the resets below, and it is skipped while no
    // table has set RestartNeeded.
    if (BMOnDisk[i] && TableOf(BMTables[i]) && RestartNeeded != 0) CopyTypesToMBR(MBRTables[i], BMTables[i]);
    bmCells_[i]->reset();
    mbrCells_[i]->reset();
  }
  // Unsaved changes are not written here; the windows asked about them before.
}

TDriveInfo TBootstrap::DiskRecord(std::uint8_t index) const {
  // The MBR table's own record is preferred. The query below serves a disk without such a table;
  // its code is dropped, so the record is returned as the query left it.
  if (const TPartitionTable* table = PartitionTableOf(MBRTables[index]); table && table->Drive) return *table->Drive;
  TDriveInfo info;
  QueryDriveInfo(DiskOf(index), info);
  return info;
}

// Assigning into the cell destroys the previous list but leaves the cell's address as it was, so
// pointers to the cell hold on to the new table.
TResult TBootstrap::CreateBootManagerTable(std::uint8_t index, std::uint32_t firstSector) {
  const TDriveInfo info = DiskRecord(index);
  TResult code = rc::Ok;
  *BMTables[index] =
      TPartitionTable::Create(tablekind::BootManager, DiskOf(index), firstSector, info.MaxSector, &RestartNeeded, code);
  return code;
}

// The profile table over one cell per present disk: its list where the boot manager is, else its MBR table.
TResult TBootstrap::CreateProfileTable() {
  TBootProfileTable::TDiskTables tables{};
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (DriveExists(DiskOf(i))) tables[i] = BMOnDisk[i] ? BMTables[i] : MBRTables[i];
  TResult err = rc::Ok;
  *ProfileTable = std::make_unique<TBootProfileTable>(tables, &RestartNeeded, &BMOnDisk, err);
  return err;
}

void TBootstrap::AttachProfileTable(std::uint8_t index) {
  // A disk without the boot manager has no list here, and its MBR table alone is attached.
  if (TPartitionTable* table = PartitionTableOf(BMTables[index])) table->ProfileTableRef = ProfileTable;
  if (TPartitionTable* table = PartitionTableOf(MBRTables[index])) table->ProfileTableRef = ProfileTable;
}


TResult TBootstrap::CopyTypesToMBR(TableRef mbrTable, TableRef bmTable) {
  return CopyTypes(PartitionTableOf(mbrTable), PartitionTableOf(bmTable), false);
}

TResult TBootstrap::CopyTypesFromMBR(TableRef bmTable, TableRef mbrTable) {
  return CopyTypes(PartitionTableOf(bmTable), PartitionTableOf(mbrTable), true);
}

// The lowest disk wins, and the result is a drive number, not an index: a first hit at index 2
// gives 82h. On failure it is drv::None.
TResult TBootstrap::FindBootManagerDisk(std::uint8_t& disk) {
  disk = drv::None;
  if (!Installed) return rc::BootManagerNotInstalled;
  for (std::size_t i = 0; i < BMOnDisk.size(); ++i)
    if (BMOnDisk[i]) {
      disk = DiskOf(i);
      return rc::Ok;
    }
  return rc::BootManagerNotOnDisk;
}

TResult TBootstrap::DetectOnDisk(std::uint8_t disk, bool& outdated, bool& incompatible) const {
  outdated = incompatible = false;
  // The range test comes first, since the subtraction is a valid index for 80h to 87h only.
  if (!drv::IsHardDisk(disk) || !BMOnDisk[disk - drv::FirstHardDisk]) return rc::BootManagerNotOnDisk;
  const TPartitionTable* list = PartitionTableOf(BMTableCell(disk));
  const TDriveInfo info = list && list->Drive ? *list->Drive : DiskRecord(disk - drv::FirstHardDisk);
  // The fresh finding is dropped: this call answers a question and leaves BMOnDisk alone.
  bool installed = false;
  return DetectBootManager(info, installed, outdated, incompatible);
}

TResult TBootstrap::IsBootManagerOutdated(std::uint8_t disk, bool& outdated) {
  bool incompatible = false;
  return DetectOnDisk(disk, outdated, incompatible);
}

TResult TBootstrap::IsBootManagerIncompatible(std::uint8_t disk, bool& incompatible) {
  bool outdated = false;
  return DetectOnDisk(disk, outdated, incompatible);
}

TResult TBootstrap::RefreshBootstrap(std::uint8_t disk) {
  TDriveInfo info;
  if (TResult code = QueryDriveInfo(disk, info)) return code;
  return InstallMBRCode(info);  // the program carries no MBR code: 6, nothing written
}


// One disk is enough to ask, because SetPassword writes the same password to each disk with the
// boot manager.
TResult TBootstrap::HasPassword(bool& hasPwd) {
  hasPwd = false;
  if (!Installed) return rc::BootManagerNotInstalled;
  std::uint8_t disk = drv::None;
  if (TResult code = FindBootManagerDisk(disk)) return code;
  TBootManagerSettings settings;
  if (TResult code = ReadSettingsOf(BMTableCell(disk), settings)) return code;
  hasPwd = !settings.Password.empty();
  return rc::Ok;
}

TResult TBootstrap::CheckPassword(const std::string& text, bool& ok) {
  // Stays true when the boot manager is not installed, so the caller has to look at the code as
  // well.
  ok = true;
  if (!Installed) return rc::BootManagerNotInstalled;
  // Every disk with the boot manager compares against the lowest one's password, as the boot
  // manager itself asks for that one.
  TResult code = rc::Ok;
  for (std::size_t i = 0; i < BMOnDisk.size() && code == rc::Ok; ++i) {
    if (!BMOnDisk[i]) continue;
    std::uint8_t lowest = drv::None;
    TBootManagerSettings settings;
    code = FindBootManagerDisk(lowest);
    if (code == rc::Ok) code = ReadSettingsOf(BMTableCell(lowest), settings);
    // A read error counts as a failed check and ends the loop, while a wrong password lets it go
    // on with the code still Ok.
    if (code != rc::Ok) ok = false;
    else if (UpperAscii(text) != UpperAscii(settings.Password)) ok = false;
  }
  return code;
}

// Works disk by disk: an error stops it with the disks before already changed. Empty text removes
// the password, as HasPassword tests for an empty one.
TResult TBootstrap::SetPassword(const std::string& text) {
  if (!Installed) return rc::BootManagerNotInstalled;
  const std::string password = UpperAscii(text).substr(0, kPasswordLength);
  TResult code = rc::Ok;
  for (std::size_t i = 0; i < BMOnDisk.size() && code == rc::Ok; ++i) {
    if (!BMOnDisk[i]) continue;
    const TPartitionTable* list = PartitionTableOf(BMTables[i]);
    if (!list || !list->Drive) return rc::BootManagerNotOnDisk;
    TBootManagerSettings settings;
    // The settings are read first so that writing them back changes the password alone.
    code = ReadBootManagerSettings(*list->Drive, settings);
    if (code != rc::Ok) break;
    settings.Password = password;
    code = WriteBootManagerSettings(*list->Drive, settings);
  }
  return code;
}

TResult TBootstrap::FormatFloppy(DriveNum drive, TFileSystem fileSystem, TDriveInfo& info) {
  if (drive != drv::FloppyA && drive != drv::FloppyB && drive != drv::LetterA && drive != drv::LetterA + 1)
    return rc::InvalidDrive;
  // A larger medium with 512-byte sectors is formatted as 2880 sectors: MaxSector 5759 becomes
  // 2879, while 1439 keeps its geometry. Info is the caller's record, so the caller sees the
  // change.
  if (info.MaxSector > kFloppy144MaxSector && info.BytesPerSector == 512) {
    info.Cylinders = 80;
    info.Heads = 2;
    info.SectorsPerTrack = 18;
    info.BytesPerSector = 512;
    info.MaxSector = kFloppy144MaxSector;
  }
  // Added in 64 bits: MaxSector FFFFFFFFh gives 2^32 sectors, which is refused instead of wrapping
  // to 0.
  const std::uint64_t sectors = std::uint64_t(info.MaxSector) + 1;
  if (sectors > UINT32_MAX) return rc::InvalidParameter;
  return FormatPartition(info, TVolumeStart{0}, static_cast<std::uint32_t>(sectors), fileSystem);
}

TResult TBootstrap::RestoreBootTrack(std::uint8_t disk, const std::string& fileName) {
  // A missing cell means that the disk was not there at construction.
  if (!drv::IsHardDisk(disk) || !mbrCells_[disk - drv::FirstHardDisk]) return rc::InvalidDrive;
  const std::uint8_t index = disk - drv::FirstHardDisk;
  std::error_code ec;
  // Tested before anything is touched, so a missing file leaves disk and tables as they were.
  if (!std::filesystem::exists(fileName, ec)) return rc::FileNotOpened;

  const TDriveInfo info = DiskRecord(index);
  if (TResult code = ::RestoreBootTrack(info, fileName)) return code;

  // Sector 0 came from the file too.
  TResult result = rc::Ok;
  // A read error is held back so that the list and profiles are still rebuilt; the last line
  // returns it ahead of later codes.
  if (TPartitionTable* mbr = PartitionTableOf(MBRTables[index])) result = mbr->ReadTable();

  const bool wasInstalled = Installed;
  // The old list describes the track that was just overwritten.
  bmCells_[index]->reset();
  bool installed = false, outdated = false, incompatible = false;
  TResult code = DetectBootManager(info, installed, outdated, incompatible);
  BMOnDisk[index] = installed;
  Installed = false;
  for (bool on : BMOnDisk) Installed = Installed || on;

  // The last boot manager is gone: the profile table is dropped and the tables of the remaining
  // disks stop referring to it.
  if (wasInstalled && !Installed) {
    profileCell_->reset();
    for (std::size_t i = 0; i < mbrCells_.size(); ++i) {
      if (TPartitionTable* table = PartitionTableOf(MBRTables[i])) table->ProfileTableRef = nullptr;
      if (TPartitionTable* table = PartitionTableOf(BMTables[i])) table->ProfileTableRef = nullptr;
    }
  }

  if (code == rc::Ok && installed) code = CreateBootManagerTable(index, std::uint32_t(info.SectorsPerTrack) + 1);

  // The profile table never keeps a cell that lost its table.
  auto* profiles = dynamic_cast<TBootProfileTable*>(TableOf(ProfileTable));
  if (profiles) profiles->Tables[index] = installed ? BMTables[index] : MBRTables[index];

  if (code == rc::Ok && Installed) {
    if (profiles) {
      // The list table is new and does not know the profile table yet.
      AttachProfileTable(index);
      code = profiles->ReadTable();
    } else {
      // The first boot manager on this machine: the profile table is created now and the tables of
      // the other disks are attached too.
      code = CreateProfileTable();
      for (std::size_t i = 0; i < mbrCells_.size(); ++i) AttachProfileTable(i);
    }
  }
  return result != rc::Ok ? result : code;
}

// Works from the drive alone, so unsaved table edits are not in the file.
TResult TBootstrap::SaveBootTrack(std::uint8_t disk, const std::string& fileName) {
  TDriveInfo info;
  if (TResult code = QueryDriveInfo(disk, info)) return code;
  return ::SaveBootTrack(info, fileName);
}

TableRef TBootstrap::MBRTableCell(DriveNum disk) const {
  // Also nullptr for a disk in range that was absent at construction.
  return drv::IsHardDisk(disk) ? MBRTables[disk - drv::FirstHardDisk] : nullptr;
}
TableRef TBootstrap::BMTableCell(DriveNum disk) const {
  return drv::IsHardDisk(disk) ? BMTables[disk - drv::FirstHardDisk] : nullptr;
}
