#pragma once
// Random passwords from ticked character classes, and pronounceable names or
// passwords from a template. Texts are CP1252 bytes.

#include <string>
#include <string_view>

#include "losmark/core/random_source.h"

namespace losmark {

inline constexpr std::string_view LowerCaseClass = "abcdefghijklmnopqrstuvwxyz";
// No O, and P twice: the program has always drawn from this text.
inline constexpr std::string_view UpperCaseClass = "ABCDEFGHIJKLMNPPQRSTUVWXYZ";
inline constexpr std::string_view DigitClass = "0123456789";
// The blank, then 21h-2Fh, 3Ah-40h, 5Bh-60h and 7Bh-7Eh.
inline constexpr std::string_view SpecialClass = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// The generator settings of the main dialog's "Zufallsgenerator" group.
struct TRandomPasswordSettings {
    bool upperCase = false;       // CheckBox2 "Großbuchstaben"
    bool lowerCase = false;       // CheckBox6 "Kleinbuchstaben"
    bool digits = false;          // CheckBox7 "Ziffern, Zahlen"
    bool special = false;         // CheckBox8 "Sonderzeichen"
    bool ownCharacters = false;   // CheckBox10 "Eigene Zeichen:"
    std::string ownText;          // Edit3
    std::string minLength = "4";  // Edit5, read as a whole number
    std::string maxLength = "12"; // Edit6, read as a whole number
};

// The ticked classes in the order upper, lower, digits, special, own text;
// duplicates stay and weigh the draw.
std::string RandomPasswordCharset(const TRandomPasswordSettings& settings);

// Three streams of 80 random lower-case, upper-case and digit characters
// mapped onto the charset by DerivePassword, with a length drawn from
// minimum to maximum (0 gives the default length). Empty when no class is
// ticked. Throws ConversionError when minimum or maximum is no whole number.
// Writing the fields back to the settings stays with the caller.
std::string GenerateRandomPassword(const TRandomPasswordSettings& settings, TRandomSource& random);

// One character of a non-empty text, each position equally likely.
char RandomCharOf(std::string_view text, TRandomSource& random);

// Each template character becomes a random character of its class: digits,
// lower or upper consonants, lower or upper vowels, special characters; a
// blank stays; any other character is dropped.
std::string TransformPattern(std::string_view pattern, TRandomSource& random);

}  // namespace losmark
