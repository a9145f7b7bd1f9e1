/*
 * Checks the password generator, the pattern transform, the random sources and the default paths
 * in the home folder. Exact results come from a scripted source: it replays its list of values
 * from the start again when used up, reduces each modulo the requested bound and counts the draws,
 * so a test can pin both the output and the order of the draws. The system source has no fixed
 * output, so with it the tests check only lengths, allowed characters and rough frequencies.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "losmark/core/default_paths.h"
#include "losmark/core/errors.h"
#include "losmark/core/random_password.h"
#include "losmark/core/random_source.h"

using namespace losmark;

namespace {

// The lengths are passed as text because the settings hold them that way; they are converted
// during generation, so a test can also hand over something that is no number.
TRandomPasswordSettings UpperOnly(const char* min, const char* max) {
    TRandomPasswordSettings s;
    s.upperCase = true;
    s.minLength = min;
    s.maxLength = max;
    return s;
}

// Characters are compared as bytes, which is enough because the strings under test are single-byte
// CP1252 text.
bool IsIn(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

}  // namespace

TEST(RandomPassword, CharsetInClassOrder) {
    EXPECT_EQ(SpecialClass.size(), 33u);
    EXPECT_EQ(UpperCaseClass.find('O'), std::string_view::npos);
    TRandomPasswordSettings s;
    EXPECT_EQ(RandomPasswordCharset(s), "");
    s.ownText = "xy";
    EXPECT_EQ(RandomPasswordCharset(s), "");  // own text only counts when ticked
    // The fields are set in order: five ticks, the own text, then the two lengths. The own text
    // repeats one character, and both copies must stay in the set, so duplicates are not removed.
    s = {true, true, true, true, true, "\xE4\xE4", "4", "12"};
    EXPECT_EQ(RandomPasswordCharset(s), std::string(UpperCaseClass) + std::string(LowerCaseClass) +
                                            std::string(DigitClass) + std::string(SpecialClass) + "\xE4\xE4");
}

TEST(RandomPassword, PinnedDrawOrderAndLength) {
    // Draws 1-80 pick "b" (lower stream A), 81-160 "C" (upper stream B),
    // 161-240 "3" (digit stream C), draw 241 adds 2 to the minimum 4: L 6.
    // D = "3Cb" x 80, Sum 17280, (Sum-1) mod 26 = 15; upper-class indices
    // 16 7 13 19 10 16.
    std::vector<std::uint32_t> script(80, 1);
    script.insert(script.end(), 80, 2);
    script.insert(script.end(), 80, 3);
    // This must be the last value: the length is drawn after the 3 x 80 stream draws, and a value
    // in front would shift all three streams.
    script.push_back(2);
    TScriptedRandomSource random(script);
    // One "3Cb" sums to 51 + 67 + 98 = 216, and 80 of them to 17280. The indices count from one: 7
    // is G, 10 is J, 13 is M.
    EXPECT_EQ(GenerateRandomPassword(UpperOnly("4", "12"), random), "PGMSJP");
    // 3 x 80 + 1 draws. One more or one less would change the password for the same script, even
    // if its length stayed right.
    EXPECT_EQ(random.Draws(), 241u);
}

TEST(RandomPassword, LengthFromMinimumToMaximum) {
    TRandomPasswordSettings s;
    s.lowerCase = s.digits = true;
    // Equal limits leave a single possible length, so the draw must work with nothing to choose
    // from as well.
    for (const auto& [min, max] : {std::pair{1, 1}, {7, 7}, {4, 12}, {30, 255}}) {
        s.minLength = std::to_string(min);
        s.maxLength = std::to_string(max);
        // The length draw is the last one: 0 gives the minimum, max - min the maximum.
        TScriptedRandomSource lowest({0});
        EXPECT_EQ(GenerateRandomPassword(s, lowest).size(), static_cast<std::size_t>(min));
        // For 4 to 12 the value is 8 and gives 4 + 8 = 12. A bound of 8 instead of 9 would reduce
        // it to 0 and give the minimum again.
        TScriptedRandomSource highest({static_cast<std::uint32_t>(max - min)});
        EXPECT_EQ(GenerateRandomPassword(s, highest).size(), static_cast<std::size_t>(max));

        std::set<std::size_t> lengths;
        for (int i = 0; i < 400; ++i) {
            const std::string p = GenerateRandomPassword(s, SystemRandomSource());
            lengths.insert(p.size());
            ASSERT_EQ(p.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << p;
        }
        EXPECT_GE(*lengths.begin(), static_cast<std::size_t>(min));
        EXPECT_LE(*lengths.rbegin(), static_cast<std::size_t>(max));
        // Only the pair 4 and 12 has this span, with nine possible lengths. The pair 30 and 255
        // has 226, too many to expect each of them in 400 passwords.
        if (max - min == 8) {
            EXPECT_EQ(lengths.size(), 9u);  // missing one in 400 draws: about 1e-19
        }
    }
    // Minimum 0 can ask for length 0: the derivation's default of 10 to 14.
    s.minLength = s.maxLength = "0";
    const std::size_t len = GenerateRandomPassword(s, SystemRandomSource()).size();
    EXPECT_GE(len, 10u);
    EXPECT_LE(len, 14u);
}

// Compares with the class itself; that the class has no O is checked in CharsetInClassOrder.
TEST(RandomPassword, UpperCaseOnlyNeverGivesO) {
    for (int i = 0; i < 300; ++i) {
        const std::string p = GenerateRandomPassword(UpperOnly("40", "40"), SystemRandomSource());
        ASSERT_EQ(p.size(), 40u);
        ASSERT_EQ(p.find_first_not_of(UpperCaseClass), std::string::npos) << p;
    }
}

TEST(RandomPassword, NoClassGivesEmptyWithoutReadingTheLengths) {
    TScriptedRandomSource random({0});
    TRandomPasswordSettings s;
    // Would raise a ConversionError if it were read. The empty character set has to end the call
    // first, before any draw is made.
    s.minLength = "abc";
    EXPECT_EQ(GenerateRandomPassword(s, random), "");
    EXPECT_EQ(random.Draws(), 0u);
    // The tick alone adds no characters, so the set is still empty and "abc" still goes unread.
    s.ownCharacters = true;  // ticked, but nothing typed
    EXPECT_EQ(GenerateRandomPassword(s, random), "");
}

TEST(RandomPassword, LengthNotAWholeNumberFails) {
    TScriptedRandomSource random({0});
    try {
        // The leading 1 must not be taken as the number; the whole text has to convert.
        GenerateRandomPassword(UpperOnly("4", "1x"), random);
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'1x' ist kein gültiger Integerwert");
    }
}

TEST(TransformPattern, PinnedByScriptedDraws) {
    struct TCase {
        const char* pattern;
        std::uint32_t draw;  // every draw gives this value
        const char* result;
    };
    const TCase cases[] = {
        {"Bakun-99", 0, "Babab 00"},
        {"Bakun-99", 1, "Deded!11"},
        {"\xC4pfel", 0, "Abbab"},             // Äpfel: Ä is a capital vowel
        {"\xDF\xE4\xF6\xFC\xD6\xDC", 2, "fiiiII"},  // ß ä ö ü Ö Ü
        {"yY", 5, "yA"},                       // Y draws from "AEIOU" (5 mod 5 = 0)
        {"a b", 0, "a b"},                     // the blank stays
        {"caf\xE9\t\x80", 0, "bab"},           // é, tab and € are dropped
        {"", 0, ""},
    };
    // Each case gets a fresh source with one value, so every character of the pattern draws the
    // same number. With 1, "Bakun-99" takes the second character of each class: D, e, d, e, d,
    // "!", 1, 1.
    for (const auto& c : cases) {
        TScriptedRandomSource random({c.draw});
        EXPECT_EQ(TransformPattern(c.pattern, random), c.result) << c.pattern;
    }
}

TEST(TransformPattern, ClassesWithTheSystemSource) {
    const std::string_view upperConsonants = "BDFGHKLMNPRSTVWZ", consonants = "bdfghklmnprstvwz";
    std::set<char> specialsSeen;
    for (int i = 0; i < 500; ++i) {
        const std::string r = TransformPattern("Bakun-99", SystemRandomSource());
        // Stops the test on a wrong length, since the checks below index up to r[7].
        ASSERT_EQ(r.size(), 8u);
        EXPECT_TRUE(IsIn(upperConsonants, r[0]));
        EXPECT_TRUE(IsIn("aeiouy", r[1]) && IsIn("aeiouy", r[3]));
        EXPECT_TRUE(IsIn(consonants, r[2]) && IsIn(consonants, r[4]));
        EXPECT_TRUE(IsIn(SpecialClass, r[5]));
        EXPECT_TRUE(IsIn(DigitClass, r[6]) && IsIn(DigitClass, r[7]));
        specialsSeen.insert(r[5]);
        EXPECT_TRUE(IsIn("AEIOU", TransformPattern("\xC4", SystemRandomSource())[0]));
    }
    // With 33 equally likely characters, 500 draws miss the blank with a chance of (32/33)^500,
    // about 2e-7.
    EXPECT_TRUE(specialsSeen.count(' '));  // the blank is one of the 33
}

TEST(RandomSource, SystemSourceIsUniformEnough) {
    std::vector<int> counts(7, 0);
    for (int i = 0; i < 7000; ++i) {
        const std::uint32_t v = SystemRandomSource().Below(7);
        // Has to stop the test, because v is the index into counts in the line after next.
        ASSERT_LT(v, 7u);
        ++counts[v];
    }
    // The standard deviation is about 29, so 800 lies almost seven of them below the expected
    // 1000.
    for (int c : counts) EXPECT_GT(c, 800);  // 1000 expected; far outside chance otherwise
    EXPECT_EQ(SystemRandomSource().Below(1), 0u);
}

TEST(RandomSource, ScriptedSourceRepeatsAndReducesModuloBound) {
    TScriptedRandomSource random({3, 10});
    EXPECT_EQ(random.Below(5), 3u);
    // 10 mod 5 = 0. The script is then used up, so the next draw takes the 3 again, and 3 mod 2 =
    // 1.
    EXPECT_EQ(random.Below(5), 0u);
    EXPECT_EQ(random.Below(2), 1u);
    EXPECT_EQ(random.Draws(), 3u);
    EXPECT_EQ(RandomCharOf("xyz", random), 'y');  // 10 mod 3 = 1
}

TEST(DefaultPaths, RandomPasswordFileLivesInHome) {
    const char* old = std::getenv("HOME");
    // Copied at once, because the pointer from getenv need not stay valid after setenv changes the
    // variable.
    const std::string saved = old ? old : "";
    ::setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(DefaultRandomPasswordFile(), std::filesystem::path("/home/tester/Losmark.txt"));
    EXPECT_EQ(DefaultRandomPasswordFolder(), std::filesystem::path("/home/tester"));
    ::unsetenv("HOME");
    EXPECT_FALSE(HomeFolder().empty());  // from the password database
    // A HOME that was not set at the start stays unset, as unsetenv has just left it.
    if (old) ::setenv("HOME", saved.c_str(), 1);
}
