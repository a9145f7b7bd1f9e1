// The "PARTITION" option with a value: activate, retype, add (and format) or copy a partition.
#include <algorithm>
#include <cctype>

#include "engine/cmdline/command_line.h"
#include "engine/cmdline/command_line_texts.h"
#include "engine/cmdline/decimal_number.h"
#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"
#include "engine/disk/disk.h"
#include "engine/tables/boot_profile_table.h"
#include "engine/tables/bootstrap.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/table_text.h"

namespace {

constexpr std::uint32_t kSectorsPerMB = 2048;
constexpr std::size_t kProfileNameLength = 25;
constexpr std::uint8_t kMaxProfiles = 15;
// An index no table has: stands for partition numbers beyond every table.
constexpr std::uint8_t kNoIndex = 0xFF;

std::string Before(const std::string& text, char c) { return text.substr(0, text.find(c)); }

std::string After(const std::string& text, char c) {
  const std::size_t pos = text.find(c);
  return pos == std::string::npos ? std::string() : text.substr(pos + 1);
}

// The command line shows no progress; its callback only turns an end request into a cancel, so a
// long copy does not hold the ending program.
std::uint8_t CancelOnEndRequest(void*, std::uint32_t, std::uint32_t, double) {
  return EndRequested() ? rc::Cancelled : rc::Ok;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Partition number n counts from 1; 0 also names the first entry.
std::uint8_t IndexOf(std::uint64_t n) { return n == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(n - 1, kNoIndex)); }

// "HDD" + digit or a number: the hard disk it names, or F3h when it names none; Valid is False
// when the text is no number at all.
DriveNum SourceDisk(std::string text, bool& valid) {
  if (text.size() == 4 && (text[0] == 'H' || text[0] == 'h') && (text[1] == 'D' || text[1] == 'd') &&
      (text[2] == 'D' || text[2] == 'd'))
    text.erase(0, 3);
  std::uint64_t n = 0;
  valid = ParseDecimal(text, UINT64_MAX, n);
  if (!valid || n < 1 || n > 8 || !DriveExists(static_cast<DriveNum>(0x7F + n))) return drv::None;
  return static_cast<DriveNum>(0x7F + n);
}

// The row of the type list for a type text typed as is: the first whose ID matches exactly.
std::string ShownTypeText(const std::string& typeText) {
  for (const char* row : PartitionTypeNames)
    if (std::string_view(row).substr(0, 2) == typeText) return Oem(row);
  return Oem(typeText);
}

}  // namespace

void TCommandLine::DoPartition(const std::string& value, DriveNum disk) {
  RunGui = false;
  if (disk == drv::None) disk = drv::FirstHardDisk;

  const std::string numberText = Before(Before(Before(Before(value, '-'), ','), ':'), '=');
  std::uint64_t number = 0;
  const bool numberValid = ParseDecimal(numberText, UINT64_MAX, number);
  const std::uint8_t index = IndexOf(number);

  const std::string second = value.find(':') == std::string::npos ? value : After(value, ':');
  DriveNum sourceDisk = disk;
  if (second.find(',') != std::string::npos) {
    bool valid = false;
    sourceDisk = SourceDisk(After(second, ','), valid);
    if (!valid) {
      WriteError(Oem(cltext::InvalidCall));
      return;
    }
    if (sourceDisk == drv::None) {
      WriteError(Oem(cltext::NoSuchDrive));
      return;
    }
  }
  std::uint64_t sourceNumber = 0;
  const bool hasSource = ParseDecimal(Before(second, ','), UINT64_MAX, sourceNumber) && sourceNumber > 0;

  if (value.find('=') != std::string::npos) {
    if (!numberValid) WriteError(Oem(cltext::InvalidCall));
    else ChangePartitionType(value, index, disk);
  } else if (value.find('-') != std::string::npos) {
    AddPartition(value, disk);
  } else if (value.find(':') != std::string::npos) {
    if (!numberValid || !hasSource) WriteError(Oem(cltext::InvalidCall));
    else CopyPartition(IndexOf(sourceNumber), index, sourceDisk, disk);
  } else {
    if (!numberValid || BMOnDisk(disk) || number > 4) WriteError(Oem(cltext::InvalidCall));
    else ActivatePartition(index, disk);
  }
}

void TCommandLine::ActivatePartition(std::uint8_t index, DriveNum disk) {
  RunGui = false;
  TPartitionTable* table = UsableTable(disk, false);
  if (!table) return;
  if (index >= EntriesPerKind[tablekind::Mbr] || !table->SetActive(index)) {
    WriteError(Oem(cltext::NoSuchPartition));
    return;
  }
  ReportError(table->WriteTable());
  if (ErrorFlag) return;
  WriteLine(Oem("Die ") + std::to_string(index + 1) + Oem(". Partition wurde aktiviert."));
  SetExitCode(index + 1);
}

void TCommandLine::ChangePartitionType(const std::string& value, std::uint8_t index, DriveNum disk) {
  RunGui = false;
  // Two hexadecimal digits: anything else would silently write another type.
  const std::string typeText = After(value, '=');
  if (typeText.size() != 2 || !IsHexDigit(typeText[0]) || !IsHexDigit(typeText[1])) {
    WriteError(Oem(cltext::InvalidCall));
    return;
  }
  const auto id = static_cast<std::uint8_t>(HexToWord(typeText) & 0xFF);
  TPartitionTable* table = UsableTable(disk);
  if (!table) return;
  if (index >= EntriesPerKind[table->Kind] || !table->IsUsed(index) || id == 0) {
    WriteError(Oem(cltext::InvalidCall));
    return;
  }
  table->Entries[index].ID = id;
  table->Modified = true;
  ReportError(table->WriteTable());
  if (ErrorFlag) return;
  WriteLine(Oem("Der Typ der ") + std::to_string(index + 1) + Oem(". Partition wurde geändert. (") +
            ShownTypeText(typeText) + ")");
  SetExitCode(index + 1);
}

void TCommandLine::AddPartition(const std::string& value, DriveNum disk) {
  RunGui = false;
  TPartitionTable* table = UsableTable(disk);
  if (!table) return;
  if (value.find('-') == std::string::npos) {
    WriteError(Oem(cltext::InvalidCall));
    return;
  }
  const std::string sizeText = Before(After(value, '-'), ',');
  std::uint64_t size = 0;
  if (!sizeText.empty() && !ParseDecimal(sizeText, UINT32_MAX, size)) {
    WriteError(Oem(cltext::InvalidCall));
    return;
  }
  if (size == 0) {
    std::uint32_t start = 0;
    ReportError(table->FindFreeStart(start));
    if (ErrorFlag) return;
    if (start <= table->Drive->MaxSector) {
      std::uint32_t end = 0;
      ReportError(table->FindFreeEnd(start, end));
      if (ErrorFlag) return;
      // No free area: End lies before Start.
      if (end >= start) size = (std::uint64_t{end} - start + 1) / kSectorsPerMB;
    }
  }

  const std::string name = Oem(Before(value, '-'));
  if (BMOnDisk(disk) && name.empty()) {
    WriteError(Oem(cltext::NoProfileName));
    return;
  }
  std::uint8_t index = 0;
  while (index < EntriesPerKind[table->Kind] && table->IsUsed(index)) ++index;
  if (index >= EntriesPerKind[table->Kind]) {
    WriteError(Oem(cltext::NoFreeEntry));
    return;
  }

  TTableEntry entry;
  ReportError(table->GetEntry(index, entry));
  if (ErrorFlag) return;
  entry.Name = name.substr(0, kTableEntryNameLength);
  const std::uint64_t sectors = size * kSectorsPerMB;
  if (size == 0 || entry.Last < entry.First || sectors > std::uint64_t{entry.Last} - entry.First + 1) {
    WriteError(Oem(cltext::NoFreeArea));
    return;
  }

  // The partition ends at the end of the cylinder that holds the sector Size MB after its start;
  // when the size fills the area, that sector lies past the area, so the area's end counts.
  const auto target = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.First + sectors, entry.Last));
  TCHS chs;
  ReportError(table->LbaToChs(target, chs));
  if (ErrorFlag) return;
  chs.Head = table->Drive->Heads - 1u;
  chs.Sector = table->Drive->SectorsPerTrack;
  std::uint32_t last = 0;
  ReportError(table->ChsToLba(chs, last));
  if (ErrorFlag) return;
  entry.Last = std::min(last, entry.Last);

  if (table->Kind == tablekind::Mbr && index == 0) {
    bool otherActive = false;
    for (std::uint8_t i = 1; i < EntriesPerKind[tablekind::Mbr]; ++i)
      otherActive = otherActive || (table->IsUsed(i) && table->Entries[i].Boot != 0);
    // A second active entry would leave the MBR with two.
    if (!otherActive) entry.Boot = 1;
  }
  ReportError(table->AddEntry(index, entry));
  if (ErrorFlag) return;
  // The file system, and with it the entry's type, is decided before anything is written: the
  // entry reaches the disk once, with the type of the volume it holds.
  TFileSystem fileSystem = TFileSystem::UNKNOWN;
  for (const TFileSystem candidate : {TFileSystem::FAT16, TFileSystem::FAT32}) {
    bool possible = false;
    ReportError(table->CanFormat(index, candidate, possible));
    if (ErrorFlag) return;
    if (possible) {
      fileSystem = candidate;
      break;
    }
  }
  std::uint8_t id = entry.ID;
  if (fileSystem != TFileSystem::UNKNOWN) ReportError(table->FormatType(index, fileSystem, id));
  if (ErrorFlag) return;
  table->Entries[index].ID = id;
  // A table the writer would refuse stops the add before its first write.
  ReportError(table->CheckWritableWith(index, table->Entries[index]));
  if (ErrorFlag) return;
  // The area's old marks go before the entry reaches the disk, and the new volume's boot record
  // comes last: stopped at any point, the disk shows no new partition, one with no volume in it,
  // or one whose volume is whole; never a volume in an area no entry names.
  ReportError(table->ClearStart(index));
  if (ErrorFlag) return;
  ReportError(table->WriteTable());
  if (ErrorFlag) return;
  WriteLine(Oem("Neue Partition mit ") + std::to_string(size) + Oem(" MB hinzugefügt."));
  if (fileSystem != TFileSystem::UNKNOWN) ReportError(table->Format(index, fileSystem));
  if (ErrorFlag) return;
  SetExitCode(index + 1);

  if (BMOnDisk(disk)) AddBootProfile(name, index, disk);
}

void TCommandLine::AddBootProfile(const std::string& name, std::uint8_t index, DriveNum disk) {
  auto* profiles = dynamic_cast<TBootProfileTable*>(TableOf(BootstrapRef->ProfileTable));
  if (!profiles) {
    ReportError(rc::NoProfile);
    return;
  }
  const std::uint8_t n = profiles->UsedCount();
  if (n >= kMaxProfiles) {
    WriteError(Oem(cltext::NoFreeProfile));
    return;
  }
  profiles->ClearEntry(n);
  TBootProfile& profile = profiles->Profiles[n];
  profile.Name = name.substr(0, kProfileNameLength);
  profile.BootDrive = drv::FirstHardDisk;
  profile.MapOf(disk, 0) = index;
  profile.Active = 0;
  profiles->Modified = true;
  ReportError(profiles->WriteTable());
  if (ErrorFlag) return;
  WriteLine(Oem("Neues Bootprofil \"") + profile.Name + Oem("\" hinzugefügt."));
}

void TCommandLine::CopyPartition(std::uint8_t sourceIndex, std::uint8_t destIndex, DriveNum sourceDisk,
                                 DriveNum destDisk) {
  RunGui = false;
  TPartitionTable* source = UsableTable(sourceDisk);
  if (!source) return;
  TPartitionTable* dest = UsableTable(destDisk);
  if (!dest) return;
  if (sourceIndex >= EntriesPerKind[source->Kind] || !source->IsUsed(sourceIndex) ||
      destIndex >= EntriesPerKind[dest->Kind] || !dest->IsUsed(destIndex)) {
    WriteError(Oem(cltext::NoSuchPartition));
    return;
  }
  // A copied extended partition would be a second extended entry in the MBR; one copied over
  // (also another system's) would lose its logical drives.
  if (source->HoldsLogicalDrives(sourceIndex) || dest->HoldsLogicalDrives(destIndex)) {
    WriteError(Oem(cltext::InvalidCall));
    return;
  }
  WriteLine(Oem(cltext::CopyStarts));
  const TableRef destCell = TableCell(destDisk);
  std::uint32_t count = 0;
  ReportError(source->CopyBegin(sourceIndex, destCell, destIndex, this, CancelOnEndRequest, count));
  if (ErrorFlag) return;
  const TResult step = source->CopyStep(count);
  if (step == rc::Cancelled) {
    // Ended as a cancelled copy is, without an error; nothing after it runs.
    source->CopyEnd(sourceIndex, destCell, destIndex);
    return;
  }
  ReportError(step);
  if (ErrorFlag) return;
  // The copy writes the table itself, before its boot record or signatures.
  ReportError(source->CopyEnd(sourceIndex, destCell, destIndex, true));
  if (ErrorFlag) return;
  if (dest->Modified) {
    ReportError(dest->WriteTable());
    if (ErrorFlag) return;
  }
  SetExitCode(sourceIndex + 1);
}
