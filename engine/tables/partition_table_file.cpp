// The partition-table file (".bmt"): an INI text with the disk's geometry and one section per
// used entry, CHS addresses on this disk.
#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/bootmgr/manager_settings.h"
#include "engine/common/ini_file.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/table_text.h"

namespace {

constexpr const char* kGlobal = "Global";

std::string SectionOf(std::uint8_t index) { return "Partition " + std::to_string(index + 1); }

// The highest MBRPosition a kind can carry: the MBR slot, the list's two flag bits, none.
std::int32_t MaxMBRPosition(std::uint8_t kind) { return kind == tablekind::Extended ? 0 : 3; }

// The whole number of a key, Def when the key is absent; false for any other value (a word, a
// value beyond 32 bits), which the plain INI read would silently take as Def.
bool ReadWholeNumber(const TIniFile& ini, std::string_view section, std::string_view key, std::int32_t def,
                     std::int32_t& value) {
  value = def;
  if (!ini.ValueExists(section, key)) return true;
  const std::string text = ini.ReadString(section, key, "");
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last;
}

}  // namespace

TResult TPartitionTable::SaveToFile(const std::string& fileName) {
  if (ReadResult != rc::Ok) return ReadResult;
  if (Kind == tablekind::BootManager)
    for (std::uint8_t i = 0; i < EntryCount(); ++i)
      if (IsUsed(i) && !TIniFile::IsWritableValue(Entries[i].Name)) return rc::InvalidParameter;
  TIniFile ini(fileName);
  // A file that exists but could not be read is never replaced by what little we know of it.
  if (ini.LoadCode() != rc::Ok && ini.LoadCode() != rc::FileNotOpened) return ini.LoadCode();

  TResult result = rc::Ok;
  ini.WriteInteger(kGlobal, "Cylinder", Drive->Cylinders);
  ini.WriteInteger(kGlobal, "Heads", Drive->Heads);
  ini.WriteInteger(kGlobal, "Sectors", Drive->SectorsPerTrack);
  if (Kind == tablekind::BootManager) {
    TBootManagerSettings settings;
    result = ReadBootManagerSettings(*Drive, settings);
    if (result == rc::Ok && settings.DummyStart == 0) ini.WriteString(kGlobal, "Dummies", "0");
    else ini.DeleteKey(kGlobal, "Dummies");
  }
  for (std::uint8_t i = 0; i < EntryCount(); ++i) {
    const std::string section = SectionOf(i);
    if (!IsUsed(i)) {
      ini.EraseSection(section);
      continue;
    }
    const TTableEntry& e = Entries[i];
    if (e.Boot) ini.WriteString(section, "Boot", "1");
    else ini.DeleteKey(section, "Boot");
    if (e.MBRPosition != 0) ini.WriteInteger(section, "MBRPosition", e.MBRPosition);
    else ini.DeleteKey(section, "MBRPosition");
    TCHS start, end;
    TResult code = LbaToChs(e.First, start);
    if (result == rc::Ok) result = code;
    code = LbaToChs(e.Last, end);
    if (result == rc::Ok) result = code;
    ini.WriteInteger(section, "StartCylinder", static_cast<std::int32_t>(start.Cylinder));
    ini.WriteInteger(section, "StartHead", static_cast<std::int32_t>(start.Head));
    ini.WriteInteger(section, "StartSector", static_cast<std::int32_t>(start.Sector));
    ini.WriteInteger(section, "EndCylinder", static_cast<std::int32_t>(end.Cylinder));
    ini.WriteInteger(section, "EndHead", static_cast<std::int32_t>(end.Head));
    ini.WriteInteger(section, "EndSector", static_cast<std::int32_t>(end.Sector));
    ini.WriteString(section, "ID", HexByte(e.ID));
    // A list name may end in a blank (the track keeps it); the file must give it back so.
    if (Kind == tablekind::BootManager) ini.WriteString(section, "Name", TIniFile::ValueReadingAsItself(e.Name));
    else ini.DeleteKey(section, "Name");
  }
  const TResult written = ini.UpdateFile();
  return result != rc::Ok ? result : written;
}

TResult TPartitionTable::LoadFromFile(const std::string& fileName, bool& ok) {
  ok = false;
  const TIniFile ini(fileName);
  if (ini.LoadCode() != rc::Ok) return rc::FileNotOpened;
  bool anySection = ini.SectionExists(kGlobal);
  for (std::uint8_t i = 0; i < EntryCount(); ++i) anySection = anySection || ini.SectionExists(SectionOf(i));
  if (!anySection) return rc::InvalidFileData;

  // The drive record is packed: its fields are copied, never bound by reference.
  const std::int32_t cylinders = Drive->Cylinders, heads = Drive->Heads, sectors = Drive->SectorsPerTrack;
  for (const auto& [key, disk] : {std::pair<const char*, std::int32_t>{"Cylinder", cylinders},
                                  {"Heads", heads},
                                  {"Sectors", sectors}}) {
    std::int32_t value = 0;
    if (!ReadWholeNumber(ini, kGlobal, key, disk, value) || value != disk) return rc::TableFileMismatch;
  }

  // Every entry is built and judged before anything changes.
  std::array<TTableEntry, kMaxTableEntries> loaded{};
  TResult result = rc::Ok;
  for (std::uint8_t i = 0; i < EntryCount() && result == rc::Ok; ++i) {
    const std::string section = SectionOf(i);
    TTableEntry& e = loaded[i];
    e.ID = static_cast<std::uint8_t>(HexToWord(ini.ReadString(section, "ID", "")) & 0xFF);
    if (e.ID == 0) continue;
    // A value beyond its field would be cut when stored, and written back as another one.
    std::int32_t boot = 0, position = 0;
    if (!ReadWholeNumber(ini, section, "Boot", 0, boot) || !ReadWholeNumber(ini, section, "MBRPosition", 0, position) ||
        position < 0 || position > MaxMBRPosition(Kind)) {
      result = rc::TableFileMismatch;
      break;
    }
    e.Boot = boot != 0 ? 1 : 0;
    e.MBRPosition = static_cast<std::uint8_t>(position);
    bool numbers = true;
    auto chs = [&](const char* prefix) {
      const std::string p = prefix;
      std::int32_t cylinder = 0, head = 0, sector = 1;
      numbers = numbers && ReadWholeNumber(ini, section, p + "Cylinder", 0, cylinder) &&
                ReadWholeNumber(ini, section, p + "Head", 0, head) &&
                ReadWholeNumber(ini, section, p + "Sector", 1, sector);
      return TCHS{static_cast<std::uint32_t>(cylinder), static_cast<std::uint32_t>(head),
                  static_cast<std::uint32_t>(sector)};
    };
    const TCHS start = chs("Start"), end = chs("End");
    if (!numbers) {
      result = rc::TableFileMismatch;
      break;
    }
    result = ChsToLba(start, e.First);
    if (result == rc::Ok) result = ChsToLba(end, e.Last);
    if (result == rc::Ok && e.Last > Drive->MaxSector) result = rc::TableFileMismatch;
    // Logical drives must lie inside their extended partition.
    if (result == rc::Ok && Kind == tablekind::Extended && (e.First < FirstSector || e.Last > LastSector))
      result = rc::TableFileMismatch;
    e.Name = ini.ReadString(section, "Name", "").substr(0, kTableEntryNameLength);
    // The list's name field drops NUL bytes: such a name would not read back from the disk as loaded.
    if (result == rc::Ok && Kind == tablekind::BootManager && e.Name.find('\0') != std::string::npos)
      result = rc::TableFileMismatch;
  }
  if (result == rc::Ok) result = CheckEntries(loaded);
  if (result == rc::Ok) result = CheckKeepsLogicalDrives(loaded);
  if (result != rc::Ok) return result;

  if (Kind == tablekind::BootManager) {
    TBootManagerSettings settings;
    result = ReadBootManagerSettings(*Drive, settings);
    if (result == rc::Ok) {
      settings.DummyStart = ini.ReadInteger(kGlobal, "Dummies", 1) != 0 ? Drive->SectorsPerTrack - 1u : 0u;
      result = WriteBootManagerSettings(*Drive, settings);
    }
    if (result != rc::Ok) return result;
  }
  Entries = loaded;
  ReadResult = rc::Ok;
  Modified = true;
  ok = true;
  return rc::Ok;
}
