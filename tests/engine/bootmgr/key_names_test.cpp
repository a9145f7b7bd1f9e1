/*
 * Checks the key name table, the two ways of turning key codes into text, and the translation
 * between German and US keyboard text. ParseKeys reads the output of KeysToText back through the
 * same table, which shows that no key is lost or ambiguous. The table test supports this by
 * proving that names and keys are unique.
 */
#include "engine/bootmgr/key_names.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/bootmgr/keyboard_layout.h"

namespace {

// Reads a key text back by its grammar: one character, "<name>" or "<#" + four hex digits + ">".
std::vector<std::uint16_t> ParseKeys(const std::string& text) {
  std::vector<std::uint16_t> keys;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    // A "<" always opens a name here, because KeysToText writes the character itself as a code
    // such as <#333C>.
    if (text[i] == '<') len = text.find('>', i) - i + 1;
    const std::string token = text.substr(i, len);
    i += len;
    // Exactly seven characters, so "<#100>", the shorter form from KeyToName, would not be taken
    // for a code.
    if (token.size() == 7 && token.compare(0, 2, "<#") == 0) {
      keys.push_back(static_cast<std::uint16_t>(std::stoul(token.substr(2, 4), nullptr, 16)));
      continue;
    }
    bool found = false;
    // The loop does not stop at a match, so a name listed twice would add two keys.
    for (const TKeyName& row : KeyNames)
      if (token == row.Name) {
        keys.push_back(row.Key);
        found = true;
      }
    EXPECT_TRUE(found) << token;
  }
  return keys;
}

TEST(KeyNames, TableIsComplete) {
  std::set<std::uint16_t> keys;
  std::set<std::string> names;
  for (const TKeyName& row : KeyNames) {
    keys.insert(row.Key);
    names.insert(row.Name);
    EXPECT_LE(std::string(row.Name).size(), 13u);
  }
  // A set drops duplicates, so reaching the full count proves that no key or name occurs twice.
  EXPECT_EQ(keys.size(), kKeyNameCount);
  EXPECT_EQ(names.size(), kKeyNameCount);
  EXPECT_STREQ(KeyNames.front().Name, "a");
  EXPECT_STREQ(KeyNames.back().Name, "<Alt-Space>");
}

TEST(KeyNames, KeyToName) {
  // Codes without a name are written in hex with at least two digits: 0 gives <#00> and 0x0C00
  // gives <#C00>.
  const std::pair<std::uint16_t, std::string> cases[] = {
      {0x1E61, "a"},         {0x155A, "Z"},          {0x2E03, "<Ctrl-C>"},   {0x1500, "<Alt-Y>"},
      {0x2C00, "<Alt-Z>"},   {0x4E2B, "<Num-+>"},    {0x4A2D, "<Num-->"},    {0x0221, "!"},
      {0x3B01, "\x01"},      {0x0100, "<#100>"},     {0x8500, "<#8500>"},    {0x0B30, "0"},
      {0x8100, "<Alt-0>"},   {0x5230, "<Num-0>"},    {0x4400, "<F10>"},      {0x5D00, "<Shift-F10>"},
      {0x6700, "<Ctrl-F10>"}, {0x7100, "<Alt-F10>"}, {0x91E0, "<Ctrl-Down>"}, {0x0200, "<Alt-Space>"},
      {0x0000, "<#00>"},      {0x0C00, "<#C00>"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(KeyToName(key), name) << std::hex << key;
}

TEST(KeyNames, KeysToText) {
  EXPECT_EQ(KeysToText(TKeyBuffer{}), "");
  // A zero entry is skipped and does not end the text, so Enter still follows.
  EXPECT_EQ(KeysToText(TKeyBuffer{0x3B00, 0x1E61, 0, 0x1C0D}), "<F1>a<Enter>");
  // Characters that cannot stand as themselves in an INI value or in the grammar.
  EXPECT_EQ(KeysToText(TKeyBuffer{0x1C0A + 1, 0x000A, 0x000D, 0x333C, 0x3920, 0x0100, 0x0221}),
            "<#1C0B><#000A><#000D><#333C><#3920><#0100>!");
}

TEST(KeyNames, TextReadsBackAsTheSameKeys) {
  // None of the 16 keys is zero, since zeros are dropped from the text and could not be read back.
  const TKeyBuffer keys = {0x011B, 0x333C, 0x000D, 0x1C0A, 0x4E2B, 0x0100, 0x8500, 0x1E41,
                           0x3920, 0x4A2D, 0x000A, 0x0E7F, 0x1500, 0x2C00, 0x2C79, 0x7F7F};
  EXPECT_EQ(ParseKeys(KeysToText(keys)), std::vector<std::uint16_t>(keys.begin(), keys.end()));
  const std::string text = KeysToText(keys);
  EXPECT_EQ(text.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
}

TEST(KeyboardLayout, Translations) {
  EXPECT_EQ(GermanToUSText(1, "zaehler"), "yaehler");
  EXPECT_EQ(GermanToUSText(0, "zaehler"), "zaehler");
  // The literal is split because "b" would otherwise be read as part of the hex escape.
  EXPECT_EQ(USToGermanText(1, "a-b"), "a\xE1" "b");
  EXPECT_EQ(USToGermanText(1, "y;"), "z\x94");
  EXPECT_EQ(GermanToUSText(1, "+-"), "+-");  // keypad characters stay
  // The two directions are not inverse: "+-" stays as it is towards US, yet "]/" becomes "+-"
  // towards German.
  EXPECT_EQ(USToGermanText(1, "]/"), "+-");
  EXPECT_EQ(GermanToUSText(1, "\x81\x84\x94\xE1\xF8\x8E\x99\x9A"), "[';-~\":{");
  EXPECT_EQ(USToGermanText(2, "y"), "y");
  // The result is cut to 255 characters, and those are still translated.
  EXPECT_EQ(GermanToUSText(1, std::string(300, 'z')), std::string(255, 'y'));
}

}  // namespace
