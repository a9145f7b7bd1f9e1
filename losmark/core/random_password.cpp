/*
 * Makes random text in two separate ways. GenerateRandomPassword draws three streams and a length
 * and lets DerivePassword map them onto the charset, while TransformPattern replaces a template
 * one character at a time. Both draw from the source the caller passes, so with a scripted source
 * the order of draws decides the result.
 */
#include "losmark/core/random_password.h"

#include <algorithm>
#include <cstdint>

#include "losmark/core/derivation.h"
#include "losmark/core/number_text.h"

namespace losmark {

namespace {

constexpr int kStreamLength = 80;

std::string RandomStream(std::string_view charClass, TRandomSource& random) {
    std::string stream;
    for (int i = 0; i < kStreamLength; ++i) stream.push_back(RandomCharOf(charClass, random));
    return stream;
}

// drawFrom can be narrower than members: a "q" in the template counts as a lower consonant but is
// never drawn.
struct TTemplateClass {
    std::string_view members;  // template characters of this class (CP1252)
    std::string_view drawFrom;
};

// Tested in this order; the first class that holds the character wins.
constexpr TTemplateClass kTemplateClasses[] = {
    {"0123456789", DigitClass},
    {"bcdfghjklmnpqrstvwxz\xDF", "bdfghklmnprstvwz"},
    {"BCDFGHJKLMNPQRSTVWXZ", "BDFGHKLMNPRSTVWZ"},
    {"aeiouy\xE4\xF6\xFC", "aeiouy"},
    {"AEIOUY\xC4\xD6\xDC", "AEIOU"},
    {SpecialClass.substr(1), SpecialClass},  // the specials without the blank
};

}  // namespace

std::string RandomPasswordCharset(const TRandomPasswordSettings& settings) {
    std::string charset;
    if (settings.upperCase) charset += UpperCaseClass;
    if (settings.lowerCase) charset += LowerCaseClass;
    if (settings.digits) charset += DigitClass;
    if (settings.special) charset += SpecialClass;
    if (settings.ownCharacters) charset += settings.ownText;
    return charset;
}

char RandomCharOf(std::string_view text, TRandomSource& random) {
    return text[random.Below(static_cast<std::uint32_t>(text.size()))];
}

std::string GenerateRandomPassword(const TRandomPasswordSettings& settings, TRandomSource& random) {
    const std::string charset = RandomPasswordCharset(settings);
    // Returns before any draw and before the length fields are read, so an unreadable minimum or
    // maximum does not throw here.
    if (charset.empty()) return {};

    const std::string a = RandomStream(LowerCaseClass, random);
    const std::string b = RandomStream(UpperCaseClass, random);
    const std::string c = RandomStream(DigitClass, random);

    const std::int64_t min = StrToInt(settings.minLength);
    const std::int64_t max = StrToInt(settings.maxLength);
    std::int64_t length = min;
    // A maximum not above the minimum is ignored. With 4 and 12, Below(9) adds 0 to 8. The
    // difference is taken in 64 bits, and the cap keeps the full int range of 4294967296 lengths
    // from becoming a bound of 0.
    if (max > min)
        length += random.Below(static_cast<std::uint32_t>(std::min<std::int64_t>(max - min + 1, UINT32_MAX)));

    return DerivePassword(a, b, c, charset, 3 * kStreamLength, static_cast<int>(length));
}

std::string TransformPattern(std::string_view pattern, TRandomSource& random) {
    std::string out;
    for (char ch : pattern) {
        if (ch == ' ') {
            out.push_back(ch);
            continue;
        }
        const auto cls = std::find_if(std::begin(kTemplateClasses), std::end(kTemplateClasses),
                                      [ch](const TTemplateClass& k) { return k.members.find(ch) != std::string_view::npos; });
        if (cls != std::end(kTemplateClasses)) out.push_back(RandomCharOf(cls->drawFrom, random));
    }
    return out;
}

}  // namespace losmark
