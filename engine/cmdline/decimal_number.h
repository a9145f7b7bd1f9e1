// Whole numbers on the command line: plain decimal digits only.
#pragma once
#include <cstdint>
#include <string_view>

// True when Text is one or more decimal digits whose value is at most Max; no sign, no blanks,
// no hexadecimal.
bool ParseDecimal(std::string_view text, std::uint64_t max, std::uint64_t& value);
