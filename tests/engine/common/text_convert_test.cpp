#include "engine/common/text_convert.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

std::string Bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out += static_cast<char>(v);
  return out;
}

// glibc's converter as the reference; empty when it has no mapping for the byte.
std::string IconvToUtf8(const char* codePage, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", codePage);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return {};
  return std::string(out, sizeof out - outLeft);
}

TEST(CodePages, EveryByteMatchesTheSystemConverter) {
  for (unsigned b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Cp850ToUtf8(one), IconvToUtf8("CP850", b)) << "CP850 byte " << b;
    const std::string reference = IconvToUtf8("CP1252", b);
    if (!reference.empty()) {
      EXPECT_EQ(Cp1252ToUtf8(one), reference) << "CP1252 byte " << b;
    }
  }
  // The bytes Windows leaves undefined read as the C1 control of the same number.
  for (unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du})
    EXPECT_EQ(Cp1252ToUtf8(Bytes({b})), Bytes({0xC2, b}));
}

TEST(CodePages, OemLiteralsAndTheirWayBack) {
  EXPECT_EQ(Oem("Bestätigung"), "Best" + Bytes({0x84}) + "tigung");
  EXPECT_EQ(Oem("ÄÖÜäöüß"), Bytes({0x8E, 0x99, 0x9A, 0x84, 0x94, 0x81, 0xE1}));
  EXPECT_EQ(Oem("€ x"), "? x");  // not in CP850
  EXPECT_EQ(Cp850ToUtf8(Oem("Schließen ±½")), "Schließen ±½");
  EXPECT_EQ(Utf8ToCp1252("Größe €"), "Gr" + Bytes({0xF6, 0xDF}) + "e " + Bytes({0x80}));
  EXPECT_EQ(Utf8ToCp1252("╔"), "?");
  EXPECT_EQ(Oem(Bytes({0xC3, 0x28})), "?(");  // malformed UTF-8
}

TEST(CodePages, MissingCharactersGetLookAlikesAndKeepTheLength) {
  // DOS box drawing in a Windows text.
  EXPECT_EQ(Cp850ToCp1252(Bytes({0xDA, 0xC4, 0xBF, 0xB3, 0xD5})), Bytes({'+', '-', '+', 0xA6, 'i'}));
  // Windows typography in a DOS text; an undefined Windows byte has nothing to map to.
  EXPECT_EQ(Cp1252ToCp850(Bytes({0x84, 0x93, 0x94, 0x96, 0x80, 0x81})),
            Bytes({'"', '"', '"', '-', 'E', '?'}));
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(Cp850ToCp1252(Bytes({b})).size(), 1u);
    EXPECT_EQ(Cp1252ToCp850(Bytes({b})).size(), 1u);
  }
}

struct TildeCase {
  const char* stored;
  const char* shown;
};

TEST(OemToAnsiText, AcceleratorTilde) {
  const TildeCase cases[] = {
      {"~D~atei", "&Datei"},
      {"Neu~e~ Partition", "Neu&e Partition"},
      {"~F~ormatieren... ~x~", "&Formatieren... ~x~"},  // only the first tilde counts
      {"a~bc~d", "a~bc~d"},                            // not tilde, letter, tilde
      {"50~ x", "50~ x"},
      {"~~~", "~~~"},
      {"~a", "~a"},
      {"~", "~"},
      {"", ""},
  };
  for (const TildeCase& c : cases) EXPECT_EQ(OemToAnsiText(c.stored), c.shown) << c.stored;
  EXPECT_EQ(OemToAnsiText(Oem("~Ö~ffnen")), "&" + Bytes({0xD6}) + "ffnen");
}

TEST(OemToAnsiText, MiddleDotAnywhereInALongText) {
  std::string text(300, 'x');
  text[290] = static_cast<char>(0xF9);
  const std::string shown = OemToAnsiText(text);
  ASSERT_EQ(shown.size(), 300u);
  EXPECT_EQ(static_cast<unsigned char>(shown[290]), 0xB7);
  EXPECT_EQ(shown.substr(0, 290), std::string(290, 'x'));
  // The dot is placed after the tilde step shortened the text.
  EXPECT_EQ(OemToAnsiText("~a~" + Bytes({0xF9})), "&a" + Bytes({0xB7}));
}

TEST(AnsiToOemText, MiddleDotAndAmpersand) {
  EXPECT_EQ(AnsiToOemText(Bytes({'&', 'D', 0xB7, 0xE4})), Bytes({'&', 'D', 0xF9, 0x84}));
}

TEST(OemToAnsiText, RoundTripOverEveryCharacterBothCodePagesHold) {
  int checked = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (b == '~') continue;
    const std::string stored = Bytes({b});
    const std::string shown = Cp850ToCp1252(stored);
    if (Cp1252ToUtf8(shown) != Cp850ToUtf8(stored)) continue;  // no such character in CP1252
    // CP850 FAh (the real middle dot) comes back as F9h, the program's dot.
    const std::string expected = b == 0xFA ? Bytes({0xF9}) : stored;
    EXPECT_EQ(AnsiToOemText(OemToAnsiText(stored)), expected) << "byte " << b;
    ++checked;
  }
  EXPECT_GT(checked, 200);
  const std::string sentence = Oem("Die Änderungen können nicht vorgenommen werden! ½ ¿");
  EXPECT_EQ(AnsiToOemText(OemToAnsiText(sentence)), sentence);
}

}  // namespace
