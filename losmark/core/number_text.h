#pragma once
// Numbers read from texts (CP1252 bytes). Both throw ConversionError when the
// text does not give a number that fits a 32-bit signed integer.

#include <string>

namespace losmark {

// The decimal digits of the text, every other byte skipped, read as one
// number; 0 when there are none. "[1a2]" gives 12.
int DigitsToInt(const std::string& text);

// The whole text as one whole number (leading blanks and a sign allowed),
// as the class library reads the minimum and maximum fields.
int StrToInt(const std::string& text);

}  // namespace losmark
