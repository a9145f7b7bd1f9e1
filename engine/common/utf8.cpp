/*
 * Reads and writes UTF-8 one character at a time. The reader is strict: stray, truncated, overlong
 * and surrogate sequences give U+FFFD and use up one byte, so decoding resumes at the very next
 * byte. Callers must pass a pos below the text's size, as the lead byte is read unchecked.
 */
#include "engine/common/utf8.h"

#include <cstdint>

char32_t NextUtf8Char(std::string_view text, std::size_t& pos) {
  constexpr char32_t kBad = 0xFFFD;
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = at(pos);
  std::size_t extra;
  char32_t c, minimum;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kBad;
  }
  // pos + extra is the index of the last byte needed: E2h 82h at the end of a text has extra = 2
  // but only two bytes, and fails here.
  if (pos + extra >= text.size()) {
    ++pos;
    return kBad;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((at(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return kBad;
    }
    c = (c << 6) | (at(pos + i) & 0x3F);
  }
  // E0h 80h 80h decodes to 0, below the minimum 800h, and is rejected as overlong.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kBad;
  }
  pos += extra + 1;
  return c;
}

// Values are not checked here; U+20AC takes the third branch and gives E2h 82h ACh.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
