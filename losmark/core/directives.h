#pragma once
// Directives inside an info text: <...> chooses the character set, [...] the
// length, {...} is a note that the info hot key does not type. A group runs
// from its opening character to the next closing one; groups do not nest,
// and an opening character without a closing one after it is plain text.

#include <string>
#include <string_view>

namespace losmark {

// The first angle group: "Z..." gives the alphabet's digits, "B..." its
// other bytes (the letters), anything else or no group the whole alphabet.
std::string GetDirectiveCharset(std::string_view infoText, std::string_view alphabet);

// DigitsToInt of the first square group's content, 0 without a group.
// Throws ConversionError when the digits exceed 2147483647.
int GetDirectiveLength(std::string_view infoText);

// Without angle groups, then without square groups, then without trailing
// blanks (a text of blanks only stays as it is).
std::string StripDirectives(std::string_view infoText);

std::string StripBraceGroups(std::string_view infoText);

}  // namespace losmark
