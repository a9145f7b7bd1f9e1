// The printed report of a disk and its table: fixed English lines and columns, CR LF.
#include <ctime>

#include "engine/common/system_services.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"

namespace {

constexpr std::size_t kMaxReportLength = 5000;
constexpr const char* kBanner = "DVWin 1.0 - Partition Table Report";

// Pads on the left but never cuts: a value wider than its column pushes the rest of the row to the
// right.
std::string Right(std::uint64_t value, std::size_t width) {
  std::string s = std::to_string(value);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string Left(const std::string& s, std::size_t width) {
  return s.size() < width ? s + std::string(width - s.size(), ' ') : s;
}

// The pattern gives 19 characters, as in 01.02.2003 04:05:06, so the buffer of 32 holds it with
// its terminator.
std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
  return buffer;
}

}  // namespace

// Collects the whole report in one string and prints it with a single call at the end. An address
// that cannot be converted does not stop the report; its code is kept and returned after printing.
TResult TPartitionTable::PrintTable() {
  const std::string nl = "\r\n";
  const TDriveInfo& d = *Drive;
  std::string text = std::string(kBanner) + nl + nl + "Date :" + NowText() + nl + nl;
  // Disks count from 0 here, whereas GetName counts them from 1.
  text += "Disk " + std::to_string(d.Drive - drv::FirstHardDisk);
  if (!d.NameText().empty()) text += " (" + d.NameText() + ")";
  if (Kind == tablekind::Extended) text += ", Extended Partition Table";
  text += ":" + nl;
  // Widened before multiplying, so that the product is not limited to 32 bits.
  const std::uint64_t chsSectors = std::uint64_t(d.Cylinders) * d.Heads * d.SectorsPerTrack;
  // The shift by 11 divides by 2048, the number of 512-byte sectors in a MB. It is applied to the
  // last sector's number: 1024 x 255 x 63 is 16450560 sectors, and 16450559 >> 11 gives 8032. The
  // test for 0 keeps the subtraction from wrapping when the geometry is empty.
  text += "CHS Mode: " + std::to_string(d.Cylinders) + " Cylinders, " + std::to_string(d.Heads) + " Heads, " +
          std::to_string(d.SectorsPerTrack) + " Sectors/Track. = " +
          std::to_string(chsSectors == 0 ? 0 : (chsSectors - 1) >> 11) + " MB" + nl;
  text += "LBA Mode: " + std::to_string(std::uint64_t(d.MaxSector) + 1) + " Sectors = " +
          std::to_string(d.MaxSector >> 11) + " MB" + nl;
  if (d.ExtFlag) text += "The BIOS supports INT 13h extensions for this drive." + nl;
  if (Kind == tablekind::BootManager) text += "The Boot-Manager Wendrake is been installed on this drive." + nl;
  text += nl;

  TResult result = rc::Ok;
  // The logical drives are not listed: the report of an extended partition is its disk's lines.
  if (Kind != tablekind::Extended) {
    text += "Partition        -----Begin----    ------End-----     Start       Num" + nl;
    text += Kind == tablekind::Mbr ? "Sector    # Boot  Cyl Head Sect ID  Cyl Head Sect      Sect     Sects"
                                   : "Sector    #       Cyl Head Sect ID  Cyl Head Sect      Sect     Sects";
    text += nl;
    text += Kind == tablekind::Mbr ? "--------- - ---- ---- ---- ---- -- ---- ---- ---- --------- ---------"
                                   : "--------- --     ---- ---- ---- -- ---- ---- ---- --------- ---------";
    text += nl;
    for (std::uint8_t i = 0; i < EntryCount(); ++i) {
      if (!IsUsed(i)) continue;
      const TTableEntry& e = Entries[i];
      TCHS start, end;
      // Only the first failure is kept in result; later ones do not replace it, and the row is
      // added either way.
      TResult code = LbaToChs(e.First, start);
      if (result == rc::Ok) result = code;
      code = LbaToChs(e.Last, end);
      if (result == rc::Ok) result = code;
      std::string row = Right(0, 9) + " " + Left(std::to_string(i), 2) + " ";
      // Both forms are four characters wide, so the columns after them line up for either kind of
      // table.
      row += Kind == tablekind::Mbr ? std::string(" ") + (e.Boot ? "80" : "00") + " " : std::string(4, ' ');
      for (std::uint32_t v : {start.Cylinder, start.Head, start.Sector}) row += Right(v, 4) + " ";
      row += HexByte(e.ID) + " ";
      for (std::uint32_t v : {end.Cylinder, end.Head, end.Sector}) row += Right(v, 4) + " ";
      // Both ends belong to the partition, so 63 to 2047 is 1985 sectors. A reversed range counts
      // as 0 instead of wrapping.
      const std::uint64_t count = e.Last >= e.First ? std::uint64_t(e.Last) - e.First + 1 : 0;
      row += Right(e.First, 9) + " " + Right(count, 9) + " ";
      text += row + nl;
    }
    text += nl;
  }
  // The limit counts characters, CR LF included, and may cut a row in the middle.
  if (text.size() > kMaxReportLength) text.resize(kMaxReportLength);
  const int printed = PrintText(text);
  return result != rc::Ok ? result : static_cast<TResult>(printed);
}
