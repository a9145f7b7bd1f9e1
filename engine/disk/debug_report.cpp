// The "/DEBUG" diagnostics file: geometry and the first sectors of every hard disk.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "engine/disk/hdisk.h"
#include "engine/disk/win9x_disk.h"
#include "platform/win_device.h"

namespace {

// Places the report beside the program: "/opt/dv/dvwin.exe" gives "/opt/dv/dvwin.DBG". A name
// without an extension just gets ".DBG" added.
std::string DebugFileName() {
  std::filesystem::path program(ProgramPath());
  std::string name = program.filename().string();
  std::string ext = program.extension().string();
  if (!ext.empty()) {
    auto pos = name.find(ext);  // the first occurrence, as long as the extension
    if (pos != std::string::npos) name.erase(pos, ext.size());
  }
  return ProgramFolder() + name + ".DBG";
}

std::string Hex2(unsigned v) {
  // Two digits and the terminating NUL; the mask below keeps larger values from needing more.
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

std::string NowText() {
  std::time_t t = std::time(nullptr);
  char b[64];
  std::strftime(b, sizeof b, "%d.%m.%Y, %H:%M:%S", std::localtime(&t));
  return b;
}

// The platform's block for one hard disk (the NT form).
void DebugDriveInfo(DriveNum drive, std::string& out) {
  // Works on a copy, so what the query fills in stays out of DriveTable. The table starts at the
  // first hard disk, hence the subtraction; a lower drive number must not be passed.
  TDriveInfo live = DriveTable[drive - drv::FirstHardDisk];
  TResult r = GetDriveInfoInt(drive, live);
  out += "\n";
  out += "GetDriveInfoInt: " + std::to_string(r) + "\n";
  out += "Parameter: (" + std::to_string(live.Cylinders) + "," + std::to_string(live.Heads) + "," +
         std::to_string(live.SectorsPerTrack) + ") = " +
         std::to_string(GeometryMaxSector(live.Cylinders, live.Heads, live.SectorsPerTrack) / 2048) + " MB\n";
  out += "\n";
}

// Splits "drive,cylinder,head,sector" into four decimal numbers and always sets all four; missing
// parts are 0. A part must be read to its end: "12x" stops after two of three characters and
// counts as 0, and so does "0x80", which stops after its first digit.
void ParseDumpAddress(const std::string& inner, std::uint32_t values[4]) {
  std::stringstream ss(inner);
  std::string item;
  for (int i = 0; i < 4; ++i) {
    values[i] = 0;
    if (!std::getline(ss, item, ',')) continue;
    try {
      std::size_t used = 0;
      // Throws for an empty part or a number too large for unsigned long; the value preset above
      // then stays.
      unsigned long v = std::stoul(item, &used);
      if (used == item.size()) values[i] = static_cast<std::uint32_t>(v);
    } catch (...) {
      // a number that cannot be read counts as 0
    }
  }
}

}  // namespace

// Appends a heading with the sector's address and the read result, then the first 512 bytes in
// hexadecimal and as characters, or "<Empty>" when the sector holds only zeros.
void WriteSectorDump(const TDriveInfo& info, std::uint32_t sector, std::string& out) {
  TCHS chs;
  SectorToCHS(info, sector, chs);
  // At least 512 bytes, because the dump below reads 32 lines of 16 bytes whatever the sector
  // size. The buffer starts as zeros, so if a failed read leaves it untouched the report says
  // "<Empty>"; the ReadSector code in the heading tells the two cases apart.
  std::vector<std::uint8_t> buf(std::max<std::size_t>(info.BytesPerSector, 512), 0);
  TResult r = ReadSector(info, sector, buf.data());
  out += "DriveNum: " + std::to_string(info.Drive) + ", Sector: " + std::to_string(sector) + " = (" +
         std::to_string(chs.Cylinder) + "," + std::to_string(chs.Head) + "," + std::to_string(chs.Sector) + ")" +
         " - ReadSector: " + std::to_string(r) + "\n\n";
  // Checks the whole sector, also the part beyond 512 bytes that the dump does not show.
  bool empty = std::all_of(buf.begin(), buf.begin() + info.BytesPerSector, [](std::uint8_t b) { return b == 0; });
  if (empty) {
    out += "<Empty>\n";
  } else {
    for (int line = 0; line < 32; ++line) {
      char offset[8];
      std::snprintf(offset, sizeof offset, "%04X", line * 16);
      out += offset;
      out += ":  ";
      for (int i = 0; i < 16; ++i) {
        out += Hex2(buf[line * 16 + i]) + " ";
        if (i == 7) out += " ";
      }
      out += " ";
      for (int i = 0; i < 16; ++i) {
        std::uint8_t b = buf[line * 16 + i];
        // Control characters would break the line layout. Bytes from 80h up are written raw, so
        // the character column is not UTF-8.
        out += b < 0x20 ? '.' : static_cast<char>(b);
      }
      out += "\n";
    }
  }
  out += "\n";
}

// Collects the report in memory and writes it at the end, except on platform 1, where it goes out
// in pieces. An argument of the form ":(drive,cylinder,head,sector)" dumps that one sector;
// anything else reports on all hard disks present. Both outcomes are shown to the user, and the
// result tells whether the file was written.
bool WriteDebugReport(const std::string& rest) {
  const std::string file = DebugFileName();
  std::string out;
  out += "DVWin.exe: 1.39";
  if (Platform() == 2) {
    out += "  Windows NT/2000: " + std::to_string(win::GetWindowsMajorVersion()) + "." +
           std::to_string(win::GetWindowsMinorVersion());
    out += "  CheckAdmin: " + std::to_string(CheckAdmin()) + "\n\n";
  } else {
    out += "  Windows 95/98: " + std::to_string(win::GetWindowsMajorVersion()) + "." +
           std::to_string(win::GetWindowsMinorVersion()) + "\n";
  }
  out += "Date: " + NowText() + "\n\n";
  for (int k = 0; k < 4; ++k)
    if (CDROMPresent[k]) out += "CD-ROM #" + std::to_string(k + 1) + " Found\n";

  std::error_code ec;
  // A non-empty argument adds to an existing report, so several sectors can be collected by
  // repeated calls; without one the file starts afresh.
  bool append = !rest.empty() && std::filesystem::exists(file, ec);
  std::ofstream f(file, append ? std::ios::binary | std::ios::app : std::ios::binary | std::ios::trunc);
  // Remembered separately because a later successful open resets the stream's error state.
  bool written = static_cast<bool>(f);

  // ":(128,0,0,1)" has 12 characters; dropping the two in front and the one at the end leaves the
  // 9 of "128,0,0,1".
  if (rest.size() >= 3 && rest.compare(0, 2, ":(") == 0 && rest.back() == ')') {
    std::uint32_t v[4];
    ParseDumpAddress(rest.substr(2, rest.size() - 3), v);
    TDriveInfo info;
    GetDriveInfo(static_cast<DriveNum>(v[0]), info);
    std::uint32_t sector = 0;
    CHSToSector(info, TCHS{v[1], v[2], v[3]}, sector);
    if (sector != 3) WriteSectorDump(info, sector, out);  // the boot manager's scrambled sector stays private
  } else {
    for (DriveNum d = drv::FirstHardDisk; d <= drv::LastHardDisk; ++d) {
      if (!IsDrivePresent(d)) continue;
      // These are the values stored in the table; DebugDriveInfo below queries the drive again, so
      // the report shows both side by side.
      const TDriveInfo& info = DriveTable[d - drv::FirstHardDisk];
      out += "\nDriveNum: " + std::to_string(d) + " " + std::string(62, '-') + "\n\n";
      if (!info.NameText().empty()) out += "Name: " + info.NameText() + "\n";
      // 2048 sectors of 512 bytes make one MB, rounded down: 2097152 sectors are shown as 1024 MB.
      out += "Size: " + std::to_string(info.MaxSector) + " = (" + std::to_string(info.Cylinders) + "," +
             std::to_string(info.Heads) + "," + std::to_string(info.SectorsPerTrack) + ") = " +
             std::to_string(info.MaxSector / 2048) + " MB\n\n";
      if (Platform() == 1) {
        // The library appends its own block: the file is closed around that call.
        f << out;
        // Without this the text already written would appear again with the final write.
        out.clear();
        written = written && static_cast<bool>(f);
        f.close();
        ThunkDebugDriveInfo(d, file);
        // Append mode keeps both the earlier text and the library's block.
        f.open(file, std::ios::binary | std::ios::app);
      } else {
        DebugDriveInfo(d, out);
      }
      out += "\n";
      WriteSectorDump(info, 0, out);
      WriteSectorDump(info, 1, out);
    }
  }
  f << out;
  f.close();
  // Tested after close, since buffered data may reach the disk only then and a full disk shows up
  // that late.
  if (!written || !f) {
    ShowPlainMessage("The file " + file + " could not be written!");
    return false;
  }
  ShowPlainMessage("The file " + file + " was written!");
  return true;
}
