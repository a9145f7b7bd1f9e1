/*
 * Checks how directives in the info text are read and removed, and how digits become numbers. An
 * angle group picks the character set, a square one gives the length, and StripDirectives returns
 * the text without both. Brace groups are removed by a separate function, which has to run first
 * where both are used. The last tests cover the number conversion, including the exact error
 * texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "losmark/core/derivation.h"
#include "losmark/core/directives.h"
#include "losmark/core/errors.h"
#include "losmark/core/number_text.h"

using namespace losmark;

namespace {
// The set keeps the alphabet's order and its repetitions, so 0 stands here three times and the
// other digits twice.
const std::string kDigits = "012345678901234567890";
const std::string kLetters = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";
const std::string kWhole(DerivationAlphabet);
}  // namespace

TEST(Directives, CharsetLengthAndStrip) {
    struct TCase {
        const char* info;
        const std::string& charset;
        int length;
        const char* stripped;
    };
    // A group runs from its opening character to the first closing one, and the first group of a
    // kind decides: x<B><Z>[3][4] gives letters and 3. In a[1<x]>2]b the length comes from "1<x",
    // so 1; stripping takes out <x]> first, leaving a[12]b, and then [12].
    const TCase cases[] = {
        {"Mailbox<B>[12]", kLetters, 12, "Mailbox"},
        {"x<Zahl>", kDigits, 0, "x"},
        {"x<Z>", kDigits, 0, "x"},
        {"x<z>", kWhole, 0, "x"},
        {"x<b>", kWhole, 0, "x"},
        {"x<>", kWhole, 0, "x"},
        {"x<B><Z>[3][4]", kLetters, 3, "x"},
        {"[0]x", kWhole, 0, "x"},
        {"x[]", kWhole, 0, "x"},
        {"x[ab]", kWhole, 0, "x"},
        {"x[007]", kWhole, 7, "x"},
        {"x[1a2]", kWhole, 12, "x"},
        // Groups do not nest; a lone closing character is text.
        {"a<b<c>d>e", kWhole, 0, "ad>e"},
        {"a>b<c", kWhole, 0, "a>b<c"},
        {">x<Z>", kDigits, 0, ">x"},
        {"a[b[1]c]d", kWhole, 1, "ac]d"},
        {"a[5", kWhole, 0, "a[5"},
        // The length reads the typed text; stripping removes angle groups first.
        {"a[1<x]>2]b", kWhole, 1, "ab"},
        // Trailing blanks go, leading ones stay, blanks alone stay whole.
        {"  web <Z> [8]  ", kDigits, 8, "  web"},
        {"   ", kWhole, 0, "   "},
        {"   <Z>", kDigits, 0, "   "},
        {"<Z>[8]", kDigits, 8, ""},
        {"{<Z>}x", kDigits, 0, "{}x"},
        {"", kWhole, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetDirectiveCharset(c.info, DerivationAlphabet), c.charset) << c.info;
        EXPECT_EQ(GetDirectiveLength(c.info), c.length) << c.info;
        EXPECT_EQ(StripDirectives(c.info), c.stripped) << c.info;
    }
}

TEST(Directives, CharsetFollowsTheGivenAlphabet) {
    // The characters come in the order of the given alphabet, unsorted: "91", not "19".
    EXPECT_EQ(GetDirectiveCharset("<Z>", "9a1b"), "91");
    EXPECT_EQ(GetDirectiveCharset("<B>", "9a1b"), "ab");
}

TEST(Directives, StripBraceGroupsThenDirectivesAsTheInfoKeyTypes) {
    struct TCase {
        const char* info;
        const char* braces;
        const char* typed;
    };
    // The order shows in {<Z>}x: with braces removed first, <Z> goes with them and "x" remains,
    // while StripDirectives alone leaves "{}x".
    const TCase cases[] = {
        {"Mailbox{note}<Z>[8] ", "Mailbox<Z>[8] ", "Mailbox"},
        {"a{b{c}d}e", "ad}e", "ad}e"},
        {"a}b{c", "a}b{c", "a}b{c"},
        {"{<Z>}x", "x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StripBraceGroups(c.info), c.braces) << c.info;
        EXPECT_EQ(StripDirectives(StripBraceGroups(c.info)), c.typed) << c.info;
    }
}

TEST(NumberText, DigitsToInt) {
    struct TCase {
        const char* text;
        int value;
    };
    // Everything but digits is dropped before converting, so "-5" loses its sign and "1.5" becomes
    // 15. No digits at all give 0, and leading zeros do not count towards an overflow.
    const TCase cases[] = {
        {"", 0},          {"abc", 0},       {"007", 7},
        {"1a2", 12},      {"-5", 5},        {"1.5", 15},
        {"2147483647", 2147483647},         {"0000000000000000000042", 42},
    };
    for (const auto& c : cases) EXPECT_EQ(DigitsToInt(c.text), c.value) << c.text;
}

TEST(NumberText, ConversionErrorTexts) {
    struct TCase {
        const char* text;
        bool digitsOnly;  // DigitsToInt, else StrToInt
        const char* message;
    };
    // DigitsToInt quotes the digits left after filtering, without the x and y; StrToInt quotes the
    // text as given. The single byte E4h appears in the message as a UTF-8 "ä".
    const TCase cases[] = {
        {"2147483648", true, "'2147483648' ist kein gültiger Integerwert"},
        {"x9999999999999999999999y", true, "'9999999999999999999999' ist kein gültiger Integerwert"},
        {"abc", false, "'abc' ist kein gültiger Integerwert"},
        {"", false, "'' ist kein gültiger Integerwert"},
        {"1 2", false, "'1 2' ist kein gültiger Integerwert"},
        {"\xE4", false, "'ä' ist kein gültiger Integerwert"},
        {"2147483648", false, "'2147483648' ist kein gültiger Integerwert"},
    };
    for (const auto& c : cases) {
        try {
            c.digitsOnly ? DigitsToInt(c.text) : StrToInt(c.text);
            // Records the failure and goes on with the next row, where FAIL would leave the test.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(NumberText, StrToInt) {
    EXPECT_EQ(StrToInt("12"), 12);
    EXPECT_EQ(StrToInt(" 4"), 4);
    EXPECT_EQ(StrToInt("+7"), 7);
    EXPECT_EQ(StrToInt("-3"), -3);
    // Written as a subtraction because 2147483648 does not fit an int literal, and the minus sign
    // would be applied only afterwards.
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
}
