#include "engine/tables/partition_table.h"

#include "engine/disk/disk.h"

TPartitionTable::TPartitionTable(std::uint8_t kind, DriveNum drive, std::uint32_t firstSector,
                                 std::uint32_t lastSector, std::uint8_t* pModified, TResult& err)
    : TTable(kind, pModified, err), Drive(std::make_unique<TDriveInfo>()), FirstSector(firstSector),
      LastSector(lastSector) {
  err = QueryDriveInfo(drive, *Drive);
}

TPartitionTable::~TPartitionTable() = default;

std::unique_ptr<TPartitionTable> TPartitionTable::Create(std::uint8_t kind, DriveNum drive, std::uint32_t firstSector,
                                                         std::uint32_t lastSector, std::uint8_t* pModified,
                                                         TResult& err) {
  auto table = std::make_unique<TPartitionTable>(kind, drive, firstSector, lastSector, pModified, err);
  if (err == rc::Ok) err = table->ReadTable();
  return table;
}

// The slots below keep the base behaviour until the table operations are built on them.
TResult TPartitionTable::Check() { return TTable::Check(); }
TResult TPartitionTable::DeleteEntry(std::uint8_t index) { return TTable::DeleteEntry(index); }
TResult TPartitionTable::AddEntry(std::uint8_t index, const TTableEntry& entry) { return TTable::AddEntry(index, entry); }
TResult TPartitionTable::ChangeEntry(std::uint8_t index, TTableEntry& entry) { return TTable::ChangeEntry(index, entry); }
bool TPartitionTable::SetActive(std::uint8_t index) { return TTable::SetActive(index); }
bool TPartitionTable::MoveEntry(std::uint8_t from, std::uint8_t to) { return TTable::MoveEntry(from, to); }

bool TPartitionTable::IsUsed(std::uint8_t index) { return index < kMaxTableEntries && Entries[index].ID != 0; }

void TPartitionTable::GetName(std::string& name) { TTable::GetName(name); }
void TPartitionTable::GetEntryText(std::uint8_t index, std::string& text) { TTable::GetEntryText(index, text); }
TResult TPartitionTable::ReadTable() { return TTable::ReadTable(); }
TResult TPartitionTable::WriteTable() { return TTable::WriteTable(); }
TResult TPartitionTable::PrintTable() { return TTable::PrintTable(); }
TResult TPartitionTable::LoadFromFile(const std::string& fileName, bool& ok) { return TTable::LoadFromFile(fileName, ok); }
TResult TPartitionTable::SaveToFile(const std::string& fileName) { return TTable::SaveToFile(fileName); }
void TPartitionTable::GetHeaderLine(std::string& line) { TTable::GetHeaderLine(line); }
void TPartitionTable::GetLineText(std::uint8_t index, std::string& line) { TTable::GetLineText(index, line); }

void TPartitionTable::ClearEntry(std::uint8_t index) {
  if (index < kMaxTableEntries) Entries[index] = TTableEntry{};
}

TResult TPartitionTable::GetEntry(std::uint8_t, TTableEntry&) { AbstractError(); }
TResult TPartitionTable::GetSizeLimits(std::uint8_t, std::uint32_t&, std::uint32_t&) { AbstractError(); }
TResult TPartitionTable::IsInUse(std::uint8_t, bool&) { AbstractError(); }
TResult TPartitionTable::AnyInUse(bool&) { AbstractError(); }
TResult TPartitionTable::CanFormat(std::uint8_t, TFileSystem, bool&) { AbstractError(); }
TResult TPartitionTable::Format(std::uint8_t, TFileSystem) { AbstractError(); }
bool TPartitionTable::HasExtended() { AbstractError(); }
TResult TPartitionTable::CopyBegin(std::uint8_t, TableRef, std::uint8_t, void*, TCopyProgress,
                                   std::uint32_t&) {
  AbstractError();
}
TResult TPartitionTable::CopyStep(std::uint32_t) { AbstractError(); }
TResult TPartitionTable::CopyEnd(std::uint8_t, TableRef, std::uint8_t) { AbstractError(); }
TResult TPartitionTable::FindFreeStart(std::uint32_t&) { AbstractError(); }
TResult TPartitionTable::FindFreeEnd(std::uint32_t, std::uint32_t&) { AbstractError(); }

TResult TPartitionTable::ChsToLba(const TCHS& chs, std::uint32_t& sector) const { return ::ChsToLba(*Drive, chs, sector); }
TResult TPartitionTable::LbaToChs(std::uint32_t sector, TCHS& chs) const { return ::LbaToChs(*Drive, sector, chs); }
