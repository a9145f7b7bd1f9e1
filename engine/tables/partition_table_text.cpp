// The texts by which windows and the command line show a table: its name, an entry's short text
// and the rows of the fixed-column list. All texts are CP850.
#include <algorithm>

#include "engine/common/messages.h"
#include "engine/common/text_convert.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/table_text.h"

namespace {

std::string PadRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string PadLeft(const std::string& s, std::size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

}  // namespace

// The number shown is one above the index into the suffixes, and from the eighth disk on the last
// suffix used is repeated: disk 9 is shown as 10 with suffix 7.
void TPartitionTable::GetName(std::string& name) {
  const int disk = Drive->Drive - drv::FirstHardDisk;
  name = std::to_string(disk + 1) + OrdinalSuffix[std::clamp(disk, 0, 7)] + " Festplatte";
}

// An invalid index leaves the text empty. An unused entry is not filtered out here, as GetLineText
// does before calling this; without a name it reads as Partition.
void TPartitionTable::GetEntryText(std::uint8_t index, std::string& text) {
  text.clear();
  if (!ValidIndex(index)) return;
  const TTableEntry& e = Entries[index];
  text = std::to_string(index + 1) + OrdinalSuffix[std::min<int>(index, 7)] + " ";
  text += e.Name.empty() ? std::string("Partition") : e.Name;
  if (drv::IsLetter(e.Letter)) text += std::string(" (") + static_cast<char>(e.Letter) + ":)";
}

void TPartitionTable::GetHeaderLine(std::string& line) {
  // These widths must match GetLineText: 5 + 17 characters here stand over its blank and
  // 21-character text, and the next 7 over its blank and 6-character mark.
  line = " Name" + std::string(17, ' ');
  line += Kind == tablekind::BootManager ? std::string(7, ' ') : std::string(" Aktiv ");
  line += " Start - Ende   " + Oem("Größe") + "    Typ" + std::string(20, ' ');
}

void TPartitionTable::GetLineText(std::uint8_t index, std::string& line) {
  line.clear();
  if (!IsUsed(index)) return;
  const TTableEntry& e = Entries[index];
  std::string text;
  GetEntryText(index, text);
  // The marks differ in length, but PadRight brings each to 6 characters, so the cylinders start
  // in the same column.
  std::string mark = Kind == tablekind::BootManager ? "  " : (e.Boot ? "<A>" : "   ");
  TCHS start, end;
  LbaToChs(e.First, start);
  LbaToChs(e.Last, end);
  const std::uint64_t count = e.Last >= e.First ? std::uint64_t(e.Last) - e.First + 1 : 0;
  line = " " + PadRight(text, 21) + " " + PadRight(mark, 6) + PadLeft(std::to_string(start.Cylinder), 5) + " - " +
         PadLeft(std::to_string(end.Cylinder), 5) + "  " +
         PadLeft(FormatSize(double(count) * Drive->BytesPerSector), 8) + "  " + PadRight(PartitionTypeName(e.ID), 25);
}
