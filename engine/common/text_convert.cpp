/*
 * Converts texts between CP850, CP1252 and UTF-8 by decoding to Unicode and encoding again.
 * Conversions between the two code pages map one byte to one byte, so positions in input and
 * output correspond; those to and from UTF-8 can change the length. OemToAnsiText and
 * AnsiToOemText rely on the equal positions to correct the middle dot after the general
 * conversion.
 */
#include "engine/common/text_convert.h"

#include <cstdint>

#include "engine/common/code_pages.h"
#include "engine/common/utf8.h"

namespace {

constexpr std::uint8_t kOemMiddleDot = 0xF9;
constexpr std::uint8_t kAnsiMiddleDot = 0xB7;

// Where char is signed, a byte from 80h up would otherwise reach the tables as a negative number.
std::uint8_t Byte(char c) { return static_cast<std::uint8_t>(c); }

template <typename Map>
std::string MapBytes(std::string_view text, Map map) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(map(Byte(text[i])));
  return out;
}

template <typename Decode>
std::string BytesToUtf8(std::string_view text, Decode decode) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, decode(Byte(c)));
  return out;
}

template <typename Encode>
std::string Utf8ToBytes(std::string_view utf8, Encode encode) {
  std::string out;
  out.reserve(utf8.size());
  // NextUtf8Char moves pos by at least one byte, even on malformed input, so the loop ends.
  for (std::size_t pos = 0; pos < utf8.size();) {
    const int byte = encode(NextUtf8Char(utf8, pos));
    out += static_cast<char>(byte < 0 ? '?' : byte);
  }
  return out;
}

}  // namespace

std::string Oem(std::string_view utf8) { return Utf8ToBytes(utf8, UnicodeToCp850); }
std::string Utf8ToCp1252(std::string_view utf8) { return Utf8ToBytes(utf8, UnicodeToCp1252); }
std::string Cp850ToUtf8(std::string_view text) { return BytesToUtf8(text, Cp850ToUnicode); }
std::string Cp1252ToUtf8(std::string_view text) { return BytesToUtf8(text, Cp1252ToUnicode); }

std::string Cp850ToCp1252(std::string_view text) {
  return MapBytes(text, [](std::uint8_t b) { return BestFitCp1252(Cp850ToUnicode(b)); });
}

std::string Cp1252ToCp850(std::string_view text) {
  return MapBytes(text, [](std::uint8_t b) { return BestFitCp850(Cp1252ToUnicode(b)); });
}

std::string OemToAnsiText(std::string_view text) {
  std::string work(text);
  // Only the first tilde is looked at: "~D~atei" marks D as the accelerator ("&Datei").
  const std::size_t first = work.find('~');
  // Exactly one character must stand between the tildes: "~Da~tei" and "~~" stay as they are. The
  // later tilde is erased first, which keeps the index of the first one valid.
  if (first != std::string::npos && first + 2 < work.size() && work[first + 1] != '~' &&
      work[first + 2] == '~') {
    work.erase(first + 2, 1);
    work[first] = '&';
  }
  std::string out = Cp850ToCp1252(work);
  // Looks at work, not text, since the erased tilde shifts positions. In standard CP850, F9h is a
  // diaeresis, so the table alone would not give a dot.
  for (std::size_t i = 0; i < work.size(); ++i)
    if (Byte(work[i]) == kOemMiddleDot) out[i] = static_cast<char>(kAnsiMiddleDot);
  return out;
}

std::string AnsiToOemText(std::string_view text) {
  std::string out = Cp1252ToCp850(text);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (Byte(text[i]) == kAnsiMiddleDot) out[i] = static_cast<char>(kOemMiddleDot);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  // The plain range test is independent of the locale and leaves bytes such as 84h ("ä" in CP850)
  // alone.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}
