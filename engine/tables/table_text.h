// Small text functions shared by the tables, the command line and the windows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The last four characters of S as a hexadecimal number; a character that is no hex digit counts
// as 0 and shorter texts are padded with zeros.
std::uint16_t HexToWord(std::string_view s);

// A byte count with German thousands separators ("."), no decimals, a blank and the unit:
// divided by 1024 while above 10240, at most four times ("KB" after one division, then "MB",
// "GB", "TB"). A count of at most 10240 bytes is shown in KB as well (one division), so the unit
// is always right.
std::string FormatSize(double bytes);

// An unsigned whole number with "." between groups of three digits.
std::string GroupThousands(std::uint64_t value);
