#pragma once
// Derivation of a site's password from user name, general password and info
// text. Users depend on the exact output: every step, the odd ones included,
// is part of the format. Texts are CP1252 bytes; bytes count as 0 to 255.

#include <string>
#include <string_view>

namespace losmark {

// The output alphabet of derived passwords: 52 letters and 21 digits.
inline constexpr std::string_view DerivationAlphabet =
    "Aa0Bb1Cc2Dd3Ee4Ff5Gg6Hh7Ii8Jj9Kk0Ll1Mm2Nn3Oo4Pp5Qq6Rr7Ss8Tt9Uu0VvWwXxYyZz";

std::string ReverseString(std::string_view text);

// Length chosen when none is asked for, by the digit sum of the checksum.
int DefaultPasswordLength(int digitSum);

// a, b, c: the three input texts; charset: the output characters (never
// empty); n: interleaving positions (callers pass the sum of the three
// lengths); len: wanted length, 0 for the default length. Returns an empty
// text when nothing is left to derive from (inputs of 01h bytes only).
std::string DerivePassword(std::string_view a, std::string_view b, std::string_view c,
                           std::string_view charset, int n, int len);

// The password for a site as the main dialog and the password list derive
// it: the info text as typed (directives included) chooses set and length.
// Throws ConversionError for a length directive beyond 2147483647.
std::string DeriveSitePassword(const std::string& infoText, const std::string& userName,
                               const std::string& generalPassword);

}  // namespace losmark
