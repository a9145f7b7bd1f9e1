// The operations on whole disks: list a table, reinitialise, load and clear an MBR, restart.
#include <filesystem>

#include "engine/cmdline/command_line.h"
#include "engine/cmdline/command_line_texts.h"
#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"
#include "engine/disk/disk.h"
#include "engine/tables/bootstrap.h"
#include "engine/tables/partition_table.h"

namespace {

// Not for ClearMBRConfirm, where a missing disk means all hard disks and not the first.
DriveNum OrFirstHardDisk(DriveNum disk) { return disk == drv::None ? drv::FirstHardDisk : disk; }

}  // namespace

bool TCommandLine::BMOnDisk(DriveNum disk) const {
  // The hard-disk test must come first: it keeps None from being used as an array index.
  return drv::IsHardDisk(disk) && BootstrapRef->BMOnDisk[disk - drv::FirstHardDisk];
}

TableRef TCommandLine::TableCell(DriveNum disk, bool bootManagerList) const {
  // Passing false selects the MBR table even on a disk that carries the boot manager.
  return bootManagerList && BMOnDisk(disk) ? BootstrapRef->BMTableCell(disk) : BootstrapRef->MBRTableCell(disk);
}

TPartitionTable* TCommandLine::UsableTable(DriveNum disk, bool bootManagerList) {
  // An empty cell and a table of another class both end up as nullptr and are reported as an
  // invalid drive.
  auto* table = dynamic_cast<TPartitionTable*>(TableOf(TableCell(disk, bootManagerList)));
  if (!table) {
    ReportError(rc::InvalidDrive);
    return nullptr;
  }
  // A table whose read failed on an earlier disk (the object's code is that of the last disk)
  // must not pass for an empty one: its read code stops every operation on it.
  if (table->ReadResult != rc::Ok) {
    ReportError(table->ReadResult);
    return nullptr;
  }
  return table;
}

void TCommandLine::WriteDiskMessage(const char* text, const char* article, const char* diskWord, const char* tail,
                                    DriveNum disk, bool asError) {
  std::string line;
  FormatDiskMessage({Oem(text), Oem(article), Oem(diskWord), Oem(tail)}, disk, line);
  if (asError) WriteError(line);
  else WriteLine(line);
}

void TCommandLine::DoMBR(const std::string& value, DriveNum disk) {
  disk = OrFirstHardDisk(disk);
  if (value.empty()) ReinitMBR(disk);
  else LoadMBR(value, disk);
}

void TCommandLine::ReinitMBR(DriveNum disk) {
  RunGui = false;
  if (BMOnDisk(disk)) {
    WriteDiskMessage("Boot-Manager ist ", "auf der ", "Festplatte ", "installiert!", disk, true);
    return;
  }
  // The table itself is not needed; the call only stops the operation when it is missing or could
  // not be read.
  if (!UsableTable(disk, false)) return;
  ReportError(BootstrapRef->RefreshBootstrap(disk));
  if (ErrorFlag) return;
  WriteDiskMessage("Der Bootstrap im Master-Boot-Record ", "der ", "Festplatte ", "wurde initialisiert.", disk, false);
  SetExitCode(1);
}

void TCommandLine::LoadMBR(const std::string& value, DriveNum disk) {
  RunGui = false;
  std::string fileName = value;
  // "disk1" becomes "disk1.par", while a name with an extension is kept. Only the last path
  // component counts, so a dot in a folder name does not matter.
  if (std::filesystem::path(fileName).extension().empty()) fileName += ".par";
  // There is no UsableTable check as in ReinitMBR, so a disk whose table could not be read still
  // gets as far as the restore.
  ReportError(BootstrapRef->RestoreBootTrack(disk, fileName));
  if (ErrorFlag) return;
  WriteDiskMessage("Der Master-Boot-Record ", "der ", "Festplatte ", "wurde aus der Datei geladen.", disk, false);
  SetExitCode(1);
}

void TCommandLine::ClearMBR(DriveNum disk) {
  RunGui = false;
  TPartitionTable* table = UsableTable(disk, false);
  if (!table) return;
  TResult code = rc::Ok;
  // The first failed deletion ends the loop, and WriteTable is then not called.
  for (std::uint8_t i = 0; i < EntriesPerKind[tablekind::Mbr] && code == rc::Ok; ++i)
    if (table->IsUsed(i)) code = table->DeleteEntry(i);
  if (code == rc::Ok) code = table->WriteTable();
  ReportError(code);
  // Tests the local code and not ErrorFlag, which may still be set from an earlier disk of the
  // same ClearMBRConfirm run.
  if (code != rc::Ok) return;
  WriteDiskMessage("Die ", "", "", BMOnDisk(disk) ? "Festplatte wurde geschützt." : "Festplatte wurde gelöscht.", disk,
                   false);
  // Also after an earlier error: a batch file must learn that a disk was emptied.
  ExitCode = 1;
}

void TCommandLine::ClearMBRConfirm(DriveNum disk) {
  const DriveNum first = disk == drv::None ? drv::FirstHardDisk : disk;
  const DriveNum last = disk == drv::None ? GetLastHardDisk() : disk;
  for (unsigned d = first; d <= last && drv::IsHardDisk(static_cast<DriveNum>(d)) && !EndRequested(); ++d) {
    const auto drive = static_cast<DriveNum>(d);
    if (BMOnDisk(drive)) {
      // After an error, boot-manager disks are passed over, but the loop goes on and still asks
      // about the others.
      if (!ErrorFlag) ClearMBR(drive);
      continue;
    }
    std::string question;
    FormatDiskMessage({Oem("Soll die gesamte "), "", "", Oem("Festplatte gelöscht werden? (J/N) ")}, drive, question);
    // No and Cancel have the same effect: this disk is kept and the next one is asked about.
    if (ShowMessageBox(OemToAnsiText(question), mbkind::Confirmation, mbbtn::Yes | mbbtn::No | mbbtn::Cancel) ==
        idbtn::Yes)
      ClearMBR(drive);
  }
  RunGui = false;
}

void TCommandLine::ShowTable(DriveNum disk) {
  RunGui = false;
  TPartitionTable* table = UsableTable(OrFirstHardDisk(disk));
  if (!table) return;
  std::string line;
  table->GetName(line);
  WriteLine(line + ":");
  table->GetHeaderLine(line);
  WriteLine(line);
  // The number of lines follows the kind of table, as a boot-manager disk shows its own list here.
  // An entry with an empty text gives no line.
  for (std::uint8_t i = 0; i < EntriesPerKind[table->Kind]; ++i) {
    table->GetLineText(i, line);
    if (!line.empty()) WriteLine(line);
  }
  // The exit code is the number of used entries, so an empty table gives 0, just as an error does.
  SetExitCode(table->UsedCount());
}

void TCommandLine::Reboot(const std::string& value) {
  RunGui = false;
  if (value.empty()) {
    // The request is only recorded here: 1 for a call without a value, 2 for "OFF", which must be
    // written out in full because the minimum length equals the word's length.
    RebootMode = 1;
  } else if (MatchKeyword(value, "OFF", 3)) {
    RebootMode = 2;
  } else {
    WriteError(Oem(cltext::InvalidCall));
    return;
  }
  WriteLine(Oem(cltext::Rebooting));
  // Replaces the code an earlier successful option may have set.
  SetExitCode(0);
}
