/*
 * Checks the password derivation against known results and against rules that must hold for other
 * inputs. The known results come partly from a tab-separated text file, whose fields are unescaped
 * and passed to DeriveSitePassword, and partly from tables that call DerivePassword and
 * DefaultPasswordLength directly. The remaining tests compare derived passwords with each other:
 * lengths, character sets, blanks and braces. A changed expected value means that users would get
 * different passwords for the same input.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "losmark/core/derivation.h"
#include "losmark/core/directives.h"
#include "losmark/core/errors.h"

using namespace losmark;

namespace {

// "\xNN" is a byte, "\\" a backslash.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Checked before the \x form, so an escaped backslash cannot start a byte: \\x41 gives the
        // four characters \x41, not "A".
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
            // For \xE4 the two digits "E4" give 228, stored as one byte. With the loop's own step,
            // i += 3 passes all four characters. A \x with fewer than two characters after it is
            // copied as it stands.
            out.push_back(static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Fields in the file's order; `line` serves the failure message.
struct TVector {
    int line;
    std::string user, password, info, expected;
};

std::vector<TVector> ReadVectors() {
    // A file that cannot be opened gives an empty list, which the size check in the test turns
    // into a failure.
    std::ifstream in(DV_SOURCE_DIR "/tests/losmark/core/derivation_vectors.txt");
    std::vector<TVector> vectors;
    std::string text;
    // Comments and empty lines are counted too, so the number matches the one in an editor.
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(text);
        // Split first, unescaped afterwards, so \x09 puts a tab inside a field without dividing
        // it. A tab at the end of the line yields no further field.
        for (std::string f; std::getline(ss, f, '\t');) fields.push_back(Unescape(f));
        // EXPECT, not ASSERT: an ASSERT returns without a value and does not compile in a function
        // with a result.
        EXPECT_EQ(fields.size(), 4u) << "line " << line;
        if (fields.size() == 4) vectors.push_back({line, fields[0], fields[1], fields[2], fields[3]});
    }
    return vectors;
}

}  // namespace

TEST(DerivationVectors, SitePasswordsWorkedOutByHand) {
    const auto vectors = ReadVectors();
    ASSERT_GE(vectors.size(), 10u);
    for (const auto& v : vectors)
        EXPECT_EQ(DeriveSitePassword(v.info, v.user, v.password), v.expected) << "vector at line " << v.line;
}

TEST(DerivePassword, DirectCalls) {
    struct TCase {
        const char* what;
        std::string a, b, c, charset;
        int n, len;
        std::string expected;
    };
    const TCase cases[] = {
        // N shorter than the texts: only "cb" of A reversed is taken; Sum 197, L 3.
        {"n limits the interleave", "abc", "", "", "XYZ", 2, 3, "ZZY"},
        // A 00h byte: Sum 0, DS 0 -> 10; index k for position k.
        {"sum 0 gives default 10", std::string(1, '\0'), "", "", std::string(DerivationAlphabet), 1, 0, "Aa0Bb1Cc2D"},
        // 01h bytes are fill bytes and vanish; nothing left gives an empty text.
        {"only fill bytes, default length", "\x01", "\x01", "\x01", std::string(DerivationAlphabet), 3, 0, ""},
        {"only fill bytes, asked length", "\x01", "\x01\x01", "", std::string(DerivationAlphabet), 3, 25, ""},
        {"01h inside a text is dropped", "a\x01", "b", "c", std::string(DerivationAlphabet), 4, 0, "jjjkkklllm"},
        {"n 0", "a", "b", "c", std::string(DerivationAlphabet), 0, 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DerivePassword(c.a, c.b, c.c, c.charset, c.n, c.len), c.expected) << c.what;
}

TEST(DerivePassword, DefaultLengthByDigitSum) {
    // The index is the digit sum: 1 to 5 give 14, 9 to 13 give 13, 17 to 23 give 12, 26 to 30 give
    // 11, and the rest give 10.
    const int expected[] = {10, 14, 14, 14, 14, 14, 10, 10, 10, 13, 13, 13, 13, 13, 10, 10, 10,
                            12, 12, 12, 12, 12, 12, 12, 10, 10, 11, 11, 11, 11, 11, 10, 10, 10};
    for (int ds = 0; ds < static_cast<int>(std::size(expected)); ++ds)
        EXPECT_EQ(DefaultPasswordLength(ds), expected[ds]) << "digit sum " << ds;
    // Beyond the table the length is 10 as well.
    EXPECT_EQ(DefaultPasswordLength(99), 10);
}

TEST(DerivePassword, ShorterLengthIsPrefixOfLonger) {
    const std::string info = "example.org", user = "someone", general = "Geheimnis";
    const std::string standard = DeriveSitePassword(info, user, general);
    const std::string p20 = DeriveSitePassword(info + "[20]", user, general);
    const std::string p40 = DeriveSitePassword(info + "[40]", user, general);
    const std::string p500 = DeriveSitePassword(info + "[500]", user, general);
    // Stops here on a wrong length, since the prefix checks below would say little about a short
    // text.
    ASSERT_EQ(p40.size(), 40u);
    EXPECT_EQ(p40.substr(0, 20), p20);
    EXPECT_EQ(p40.substr(0, standard.size()), standard);
    EXPECT_EQ(p500.substr(0, 40), p40);
}

TEST(DerivePassword, OutputStaysInsideTheChosenSet) {
    const std::string user = "Nutzer", general = "kennwort";
    for (const char* info : {"bank<Z>[200]", "bank<B>[200]", "bank[200]"}) {
        const std::string set = GetDirectiveCharset(info, DerivationAlphabet);
        const std::string password = DeriveSitePassword(info, user, general);
        // Needed before the search: an empty password has no character outside the set and would
        // pass.
        ASSERT_EQ(password.size(), 200u);
        EXPECT_EQ(password.find_first_not_of(set), std::string::npos) << info;
    }
}

TEST(DerivePassword, BlanksAndBracesChangeThePassword) {
    const std::string base = DeriveSitePassword("site", "u", "p");
    // Only blanks at the end are dropped; leading and inner ones count, and so does a group in
    // braces.
    EXPECT_EQ(DeriveSitePassword("site  ", "u", "p"), base);
    EXPECT_NE(DeriveSitePassword(" site", "u", "p"), base);
    EXPECT_NE(DeriveSitePassword("si te", "u", "p"), base);
    EXPECT_NE(DeriveSitePassword("site{note}", "u", "p"), base);
    // User name and general password are taken as typed.
    EXPECT_NE(DeriveSitePassword("site", "u ", "p"), base);
    EXPECT_NE(DeriveSitePassword("site", "U", "p"), base);
}

TEST(DerivePassword, LengthBeyondIntFailsWithConversionText) {
    try {
        // 99999999999 is above 2147483647, so the length must end in an error instead of wrapping
        // to some other number.
        DeriveSitePassword("site[99999999999]", "u", "p");
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'99999999999' ist kein gültiger Integerwert");
    }
}

TEST(ReverseString, Bytes) {
    EXPECT_EQ(ReverseString(""), "");
    // The literal is split because b and a are hex digits and would otherwise be read as part of
    // the \x escape.
    EXPECT_EQ(ReverseString("ab\xE4"), "\xE4" "ba");
}
