/*
 * Parses digits strictly, leaving value untouched on failure.
 */
#include "engine/cmdline/decimal_number.h"

bool ParseDecimal(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty()) return false;
  std::uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so nothing overflows: with max 255 and result 25, digit 5 passes
    // (25 <= 25), digit 6 fails (25 > 24).
    if (digit > max || result > (max - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}
