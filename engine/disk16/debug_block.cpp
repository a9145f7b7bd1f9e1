/*
 * Builds a text report that sets side by side what several BIOS queries say about one drive: the
 * extension check, function 08h, function 48h and the disk parameter table. Each section prints
 * its result code, the geometry with its size in MB, and in places the raw bytes and a validity
 * verdict. DebugBlock gathers the whole text and AppendDebugBlock adds it to a file.
 */
#include "engine/disk16/debug_block.h"

#include <cstdio>
#include <fstream>

#include "engine/disk16/geometry.h"

namespace wdwin {

namespace {

// Dividing by 2048 turns 512-byte sectors into MB and rounds down: a highest sector of 4194303
// prints as 2047 MB.
std::string Parameter(const char* label, std::uint64_t c, std::uint64_t h, std::uint64_t s) {
  return std::string(label) + "(" + std::to_string(c) + "," + std::to_string(h) + "," + std::to_string(s) + ") = " +
         std::to_string(GeometryMaxSector(c, h, s) / 2048) + " MB\n";
}

std::string Rows(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  for (std::size_t row = 0; row < n; row += 16) {
    char label[24];
    std::snprintf(label, sizeof label, "%02zX: ", row);
    out += label;
    std::string text;
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < n) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        out += hex;
        text += bytes[i] < 0x20 ? '.' : static_cast<char>(bytes[i]);
      } else {
        // Pads a short last row so that its text column lines up: 26 bytes leave 10 in the second
        // row and 6 gaps.
        out += "   ";
      }
    }
    out += " " + text + "\n";
  }
  return out;
}

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

}  // namespace

std::string DebugBlock(DriveNum drive, DriveNum highestDisk) {
  std::string out = "\n";
  const bool ext = CheckBiosExt(drive);
  out += "CheckBIOSExt: " + std::to_string(ext ? 1 : 0) + "\n";
  out += std::string("BIOSExt: ") + (ext ? "" : "Not ") + "Found\n\n";

  TDriveInfo p08;
  TResult r08 = GetParam08(drive, p08, 2);
  out += "GetParam08: " + std::to_string(r08) + "\n";
  out += Parameter("Parameter: ", p08.Cylinders, p08.Heads, p08.SectorsPerTrack);
  // An Ok code is not enough, since zero heads or sectors would make the geometry useless.
  out += std::string("ParamIntr08Valid: ") + TrueFalse(r08 == rc::Ok && p08.Heads && p08.SectorsPerTrack) + "\n\n";

  Fn48Result f = GetDPB(drive);
  out += "GetDPB: " + std::to_string(f.Code) + "\n";
  out += Parameter("Parameter: ", f.Cylinders, f.Heads, f.SectorsPerTrack);
  out += Rows(f.Raw.data(), f.Raw.size()) + "\n";

  TDriveInfo i48;
  TResult r48 = GetDriveInfo48(drive, i48);
  out += "GetDriveInfo48: " + std::to_string(r48) + "\n";
  out += Parameter("Parameter: ", i48.Cylinders, i48.Heads, i48.SectorsPerTrack);
  out += std::string("DriveInfo48Valid: ") + TrueFalse(CheckDriveInfo48(drive) == rc::Ok) + "\n\n";

  std::array<std::uint8_t, 16> t;
  TResult rt = GetHDPT(drive, highestDisk, t);
  out += "GetHDPT: " + std::to_string(rt) + "\n";
  // Cylinders are stored low byte first: 00h, 04h is 1024.
  out += Parameter("Parameter: ", t[0] | (t[1] << 8), t[2], t[14]);
  out += Parameter("PhysParameter: ", t[9] | (t[10] << 8), t[11], t[4]);
  out += Rows(t.data(), t.size());
  out += std::string("ParamHDPTValid: ") + TrueFalse(CheckHDPT(drive, highestDisk) == rc::Ok) + "\n\n";
  return out;
}

void AppendDebugBlock(DriveNum drive, DriveNum highestDisk, const std::string& file) {
  std::string block = DebugBlock(drive, highestDisk);
  // Append mode keeps earlier reports, and binary mode keeps line ends as single line feeds.
  std::ofstream f(file, std::ios::binary | std::ios::app);
  f << block;
}

}  // namespace wdwin
