/*
 * Converts between numbers and the text shown or typed for them, without keeping state; FormatSize
 * relies on GroupThousands for its digits.
 */
#include "engine/tables/table_text.h"

#include <cmath>

std::uint16_t HexToWord(std::string_view s) {
  // Four leading zeros ensure that substr finds four characters: "1F" becomes "00001F", then
  // "001F", which gives 31.
  std::string padded = "0000";
  padded.append(s);
  const std::string_view last4 = std::string_view(padded).substr(padded.size() - 4);
  std::uint16_t value = 0;
  for (char c : last4) {
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  return value;
}

std::string GroupThousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes where a multiple of three digits remains: 1234567 becomes 1.234.567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

std::string FormatSize(double bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  int divisions = 0;
  while (divisions < 4 && bytes > 10240.0) {
    bytes /= 1024.0;
    ++divisions;
  }
  // Without this division a count of 10240 would index kUnits at -1.
  if (divisions == 0) {
    bytes /= 1024.0;
    divisions = 1;
  }
  const double rounded = std::round(bytes < 0 ? 0 : bytes);
  return GroupThousands(static_cast<std::uint64_t>(rounded)) + " " + kUnits[divisions - 1];
}
