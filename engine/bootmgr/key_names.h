// Names of BIOS key words (scan code in the high byte, character in the low byte) and the
// text form of a boot profile's key buffer.
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct TKeyName {
  std::uint16_t Key;
  const char* Name;
};

inline constexpr std::size_t kKeyNameCount = 211;
extern const std::array<TKeyName, kKeyNameCount> KeyNames;

using TKeyBuffer = std::array<std::uint16_t, 16>;

// The table's name, else the character byte as one character, else "<#" + hex + ">".
std::string KeyToName(std::uint16_t key);
// The names of the non-zero key words, joined. A key that would give a control character,
// a blank or "<" is written as "<#" + four hex digits + ">", so the text always reads back
// as the same keys and never breaks an INI line.
std::string KeysToText(const TKeyBuffer& keys);
