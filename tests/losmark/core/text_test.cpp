/*
 * Checks the conversion between Unicode and single-byte CP1252 text, once through UTF-8 strings
 * and once through QString, and the comparison that ignores case in CP1252. Both ways must give
 * the same bytes.
 */
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "losmark/core/cp1252.h"

using namespace losmark;

TEST(Cp1252, EncodesUnicode) {
    struct TCase {
        const char* utf8;
        std::string cp1252;
    };
    // Byte 0x80 is the euro sign, so U+0080 has no place and becomes "?", while the five codes
    // that CP1252 leaves undefined keep their value. The last literal is split because b is a hex
    // digit and would join the escape.
    const TCase cases[] = {
        {"Passwort", "Passwort"},
        {"äöüÄÖÜß", "\xE4\xF6\xFC\xC4\xD6\xDC\xDF"},
        {"€‚ƒ„…†‡ˆ‰Š‹ŒŽ", "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"},
        {"‘’“”•–—˜™š›œžŸ", "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
        {"\u00A0ÿ", "\xA0\xFF"},
        // Outside CP1252: one "?" per character, also for a surrogate pair.
        {"aāb", "a?b"},
        {"€😀x", "\x80?x"},
        {"\u0080", "?"},
        {"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},
        // Broken UTF-8 counts as foreign characters.
        {"a\xFF" "b", "a?b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252FromUtf8(c.utf8), c.cp1252) << c.utf8;
        EXPECT_EQ(Cp1252FromQString(QString::fromUtf8(c.utf8)), c.cp1252) << c.utf8;
    }
}

TEST(Cp1252, EveryByteRoundTrips) {
    // Includes NUL, so the conversions must go by length and not stop at a zero byte.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Cp1252FromQString(QStringFromCp1252(all)), all);
    EXPECT_EQ(Cp1252FromUtf8(Utf8FromCp1252(all)), all);
    EXPECT_EQ(QStringFromCp1252("\x80\xE4"), QString::fromUtf8("€ä"));
    EXPECT_EQ(Utf8FromCp1252("\x9F\xDF"), "Ÿß");
}

TEST(Cp1252, SameTextIgnoresCase) {
    EXPECT_TRUE(SameText("Optionen", "oPTIONEN"));
    EXPECT_TRUE(SameText("\xC4rger", "\xE4RGER"));      // Ärger
    // These pairs lie 0x10 and 0x60 apart, not 0x20 as in ASCII.
    EXPECT_TRUE(SameText("\x8A\x9F", "\x9A\xFF"));        // ŠŸ
    // They do lie 0x20 apart, so flipping that bit alone would wrongly make them equal.
    EXPECT_FALSE(SameText("\xD7", "\xF7"));               // × and ÷ are no letters
    EXPECT_FALSE(SameText(" Optionen", "Optionen"));
    EXPECT_FALSE(SameText("a", "ab"));
}
