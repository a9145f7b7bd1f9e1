/*
 * Turns text into an int in two ways: one picks out the digits and ignores the rest, the other
 * insists on a whole number. Both leave the adding up to ReadDigits, which expects nothing but
 * digits.
 */
#include "losmark/core/number_text.h"

#include <cstdint>
#include <limits>

#include "losmark/core/errors.h"

namespace losmark {

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Accumulates digits and stops counting once past the limit, so any run
// length is safe.
bool ReadDigits(const std::string& digits, std::int64_t limit, std::int64_t& value) {
    value = 0;
    for (char c : digits) {
        // The value is within the limit before each step, so the product stays far inside 64 bits.
        value = value * 10 + (c - '0');
        if (value > limit) return false;
    }
    return true;
}

}  // namespace

int DigitsToInt(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (IsDigit(c)) digits.push_back(c);
    std::int64_t value = 0;
    if (!ReadDigits(digits, kIntMax, value)) throw ConversionError(digits);
    return static_cast<int>(value);
}

int StrToInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::string digits = text.substr(i);
    bool ok = !digits.empty();
    for (char c : digits) ok = ok && IsDigit(c);
    std::int64_t value = 0;
    // The negative limit is one higher, so "-2147483648" is read while "2147483648" throws. A
    // blank after the digits throws as well.
    if (!ok || !ReadDigits(digits, negative ? kIntMax + 1 : kIntMax, value)) throw ConversionError(text);
    return static_cast<int>(negative ? -value : value);
}

}  // namespace losmark
