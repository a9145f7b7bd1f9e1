/*
 * Turns 16-bit BIOS key words, scan code in the high byte and character in the low byte, into
 * readable names. Both public functions ask the KeyNames table first and fall back to the bare
 * character or a hexadecimal token. They differ in that fallback: KeyToName names a single key and
 * lets nearly every character stand for itself, while KeysToText joins a whole buffer into one
 * string and writes characters that would be lost or misread there as tokens.
 */
#include "engine/bootmgr/key_names.h"

#include <cstdio>

// US keyboard, as the BIOS keyboard service reports the keys. The letter rows of y and z use
// scan codes 2Ch and 15h, the Alt rows the other way round (<Alt-Y> 1500h, <Alt-Z> 2C00h).
const std::array<TKeyName, kKeyNameCount> KeyNames = {{
    {0x1E61, "a"}, {0x3062, "b"}, {0x2E63, "c"}, {0x2064, "d"}, {0x1265, "e"}, {0x2166, "f"}, {0x2267, "g"},
    {0x2368, "h"}, {0x1769, "i"}, {0x246A, "j"}, {0x256B, "k"}, {0x266C, "l"}, {0x326D, "m"}, {0x316E, "n"},
    {0x186F, "o"}, {0x1970, "p"}, {0x1071, "q"}, {0x1372, "r"}, {0x1F73, "s"}, {0x1474, "t"}, {0x1675, "u"},
    {0x2F76, "v"}, {0x1177, "w"}, {0x2D78, "x"}, {0x2C79, "y"}, {0x157A, "z"}, {0x1E41, "A"}, {0x3042, "B"},
    {0x2E43, "C"}, {0x2044, "D"}, {0x1245, "E"}, {0x2146, "F"}, {0x2247, "G"}, {0x2348, "H"}, {0x1749, "I"},
    {0x244A, "J"}, {0x254B, "K"}, {0x264C, "L"}, {0x324D, "M"}, {0x314E, "N"}, {0x184F, "O"}, {0x1950, "P"},
    {0x1051, "Q"}, {0x1352, "R"}, {0x1F53, "S"}, {0x1454, "T"}, {0x1655, "U"}, {0x2F56, "V"}, {0x1157, "W"},
    {0x2D58, "X"}, {0x2C59, "Y"}, {0x155A, "Z"}, {0x1E01, "<Ctrl-A>"}, {0x3002, "<Ctrl-B>"},
    {0x2E03, "<Ctrl-C>"}, {0x2004, "<Ctrl-D>"}, {0x1205, "<Ctrl-E>"}, {0x2106, "<Ctrl-F>"}, {0x2207, "<Ctrl-G>"},
    {0x2308, "<Ctrl-H>"}, {0x1709, "<Ctrl-I>"}, {0x240A, "<Ctrl-J>"}, {0x250B, "<Ctrl-K>"}, {0x260C, "<Ctrl-L>"},
    {0x320D, "<Ctrl-M>"}, {0x310E, "<Ctrl-N>"}, {0x180F, "<Ctrl-O>"}, {0x1910, "<Ctrl-P>"}, {0x1011, "<Ctrl-Q>"},
    {0x1312, "<Ctrl-R>"}, {0x1F13, "<Ctrl-S>"}, {0x1414, "<Ctrl-T>"}, {0x1615, "<Ctrl-U>"}, {0x2F16, "<Ctrl-V>"},
    {0x1117, "<Ctrl-W>"}, {0x2D18, "<Ctrl-X>"}, {0x2C19, "<Ctrl-Y>"}, {0x151A, "<Ctrl-Z>"}, {0x1E00, "<Alt-A>"},
    {0x3000, "<Alt-B>"}, {0x2E00, "<Alt-C>"}, {0x2000, "<Alt-D>"}, {0x1200, "<Alt-E>"}, {0x2100, "<Alt-F>"},
    {0x2200, "<Alt-G>"}, {0x2300, "<Alt-H>"}, {0x1700, "<Alt-I>"}, {0x2400, "<Alt-J>"}, {0x2500, "<Alt-K>"},
    {0x2600, "<Alt-L>"}, {0x3200, "<Alt-M>"}, {0x3100, "<Alt-N>"}, {0x1800, "<Alt-O>"}, {0x1900, "<Alt-P>"},
    {0x1000, "<Alt-Q>"}, {0x1300, "<Alt-R>"}, {0x1F00, "<Alt-S>"}, {0x1400, "<Alt-T>"}, {0x1600, "<Alt-U>"},
    {0x2F00, "<Alt-V>"}, {0x1100, "<Alt-W>"}, {0x2D00, "<Alt-X>"}, {0x1500, "<Alt-Y>"}, {0x2C00, "<Alt-Z>"},
    {0x0231, "1"}, {0x0332, "2"}, {0x0433, "3"}, {0x0534, "4"}, {0x0635, "5"}, {0x0736, "6"}, {0x0837, "7"},
    {0x0938, "8"}, {0x0A39, "9"}, {0x0B30, "0"}, {0x0300, "<Ctrl-2>"}, {0x071E, "<Ctrl-6>"}, {0x7800, "<Alt-1>"},
    {0x7900, "<Alt-2>"}, {0x7A00, "<Alt-3>"}, {0x7B00, "<Alt-4>"}, {0x7C00, "<Alt-5>"}, {0x7D00, "<Alt-6>"},
    {0x7E00, "<Alt-7>"}, {0x7F00, "<Alt-8>"}, {0x8000, "<Alt-9>"}, {0x8100, "<Alt-0>"}, {0x4F31, "<Num-1>"},
    {0x5032, "<Num-2>"}, {0x5133, "<Num-3>"}, {0x4B34, "<Num-4>"}, {0x4C35, "<Num-5>"}, {0x4D36, "<Num-6>"},
    {0x4737, "<Num-7>"}, {0x4838, "<Num-8>"}, {0x4939, "<Num-9>"}, {0x5230, "<Num-0>"}, {0x3B00, "<F1>"},
    {0x3C00, "<F2>"}, {0x3D00, "<F3>"}, {0x3E00, "<F4>"}, {0x3F00, "<F5>"}, {0x4000, "<F6>"}, {0x4100, "<F7>"},
    {0x4200, "<F8>"}, {0x4300, "<F9>"}, {0x4400, "<F10>"}, {0x5400, "<Shift-F1>"}, {0x5500, "<Shift-F2>"},
    {0x5600, "<Shift-F3>"}, {0x5700, "<Shift-F4>"}, {0x5800, "<Shift-F5>"}, {0x5900, "<Shift-F6>"},
    {0x5A00, "<Shift-F7>"}, {0x5B00, "<Shift-F8>"}, {0x5C00, "<Shift-F9>"}, {0x5D00, "<Shift-F10>"},
    {0x5E00, "<Ctrl-F1>"}, {0x5F00, "<Ctrl-F2>"}, {0x6000, "<Ctrl-F3>"}, {0x6100, "<Ctrl-F4>"},
    {0x6200, "<Ctrl-F5>"}, {0x6300, "<Ctrl-F6>"}, {0x6400, "<Ctrl-F7>"}, {0x6500, "<Ctrl-F8>"},
    {0x6600, "<Ctrl-F9>"}, {0x6700, "<Ctrl-F10>"}, {0x6800, "<Alt-F1>"}, {0x6900, "<Alt-F2>"},
    {0x6A00, "<Alt-F3>"}, {0x6B00, "<Alt-F4>"}, {0x6C00, "<Alt-F5>"}, {0x6D00, "<Alt-F6>"}, {0x6E00, "<Alt-F7>"},
    {0x6F00, "<Alt-F8>"}, {0x7000, "<Alt-F9>"}, {0x7100, "<Alt-F10>"}, {0x0E08, "<Back>"}, {0x5300, "<Del>"},
    {0x5200, "<Ins>"}, {0x4700, "<Home>"}, {0x4F00, "<End>"}, {0x5100, "<PgDn>"}, {0x4900, "<PgUp>"},
    {0x4800, "<Up>"}, {0x5000, "<Down>"}, {0x4B00, "<Left>"}, {0x4D00, "<Right>"}, {0x1C0D, "<Enter>"},
    {0x011B, "<Esc>"}, {0x0F09, "<Tab>"}, {0x48E0, "<Shift-Up>"}, {0x50E0, "<Shift-Down>"},
    {0x0E7F, "<Ctrl-Back>"}, {0x0600, "<Ctrl-Del>"}, {0x0400, "<Ctrl-Ins>"}, {0x7700, "<Ctrl-Home>"},
    {0x7500, "<Ctrl-End>"}, {0x7600, "<Ctrl-PgDn>"}, {0x8400, "<Ctrl-PgUp>"}, {0x8DE0, "<Ctrl-Up>"},
    {0x91E0, "<Ctrl-Down>"}, {0x7300, "<Ctrl-Left>"}, {0x7400, "<Ctrl-Right>"}, {0x1C0A, "<Ctrl-Enter>"},
    {0x0700, "<Shift-Del>"}, {0x0500, "<Shift-Ins>"}, {0x0F00, "<Shift-Tab>"}, {0x7200, "<Ctrl-PrtSc>"},
    {0x4E2B, "<Num-+>"}, {0x4A2D, "<Num-->"}, {0x0200, "<Alt-Space>"}
}};

namespace {

// The digits argument is a minimum width, not a limit: 0100h gives <#100> with 2 and <#0100> with
// 4. The longest result, such as <#FFFF>, takes 8 bytes with its end mark and fits the buffer.
std::string HexName(std::uint16_t key, int digits) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "<#%0*X>", digits, static_cast<unsigned>(key));
  return buf;
}

// Compares the whole word, since the character alone is ambiguous: 1C0Dh is <Enter> and 320Dh is
// <Ctrl-M>, though both carry 0Dh. The scan is linear, and a null result tells the callers to use
// their fallback.
const char* TableName(std::uint16_t key) {
  for (const TKeyName& row : KeyNames)
    if (row.Key == key) return row.Name;
  return nullptr;
}

}  // namespace

// A key outside the table shows as its character, even a blank or a control byte: 3920h gives a
// single blank. Only a low byte of 0 leads to the hexadecimal form, so key 0 itself becomes <#00>.
std::string KeyToName(std::uint16_t key) {
  if (const char* name = TableName(key)) return name;
  const char ch = static_cast<char>(key & 0xFF);
  if (ch != 0) return std::string(1, ch);
  return HexName(key, 2);
}

// Names follow each other without a separator: 011Bh, 0, 1C0Dh gives <Esc><Enter>. A key shown as
// its plain character loses its scan code in the text, while a token keeps the full word.
std::string KeysToText(const TKeyBuffer& keys) {
  std::string text;
  for (std::uint16_t key : keys) {
    // Zero marks an empty place in the buffer. It is skipped wherever it stands and does not end
    // the text, so keys behind a gap are still written.
    if (key == 0) continue;
    if (const char* name = TableName(key)) {
      text += name;
      continue;
    }
    // Unsigned matters for the comparison below: with a signed char, bytes from 80h on would be
    // negative and turn into tokens instead of standing as themselves. Thus 333Ch, the "<" key,
    // becomes <#333C>, while 0221h becomes a plain exclamation mark.
    const auto ch = static_cast<unsigned char>(key & 0xFF);
    // Control bytes (also CR and LF), the blank (trimmed by INI readers) and "<" (starts a
    // token) cannot stand as themselves.
    if (ch > 0x20 && ch != '<' && ch != 0x7F)
      text += static_cast<char>(ch);
    else
      text += HexName(key, 4);
  }
  return text;
}
