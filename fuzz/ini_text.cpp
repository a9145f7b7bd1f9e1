// INI text as the profile-file class reads and writes it, and the key-buffer text that goes into
// such files. Input: INI text up to the first 00h byte, then fields separated by 01h bytes, taken
// three at a time as section, key and value of a write; the first 32 bytes also serve as 16 key
// words. Findings besides crashes: a text that reads differently after SetText(Text()); an
// accepted write that reads back otherwise, changes another key or adds more lines than it needs;
// a refused write that changes anything; a key text with CR, LF or NUL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/bootmgr/key_names.h"
#include "engine/common/ini_file.h"

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// What a read gives for a written value: blanks and tabs trimmed, one pair of quotes dropped.
std::string AsRead(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

using TContents = std::map<std::pair<std::string, std::string>, std::string>;

// Every value a reader can reach, by section and key compared without case (the first one counts).
TContents Contents(const TIniFile& ini) {
  TContents c;
  for (const std::string& s : ini.ReadSections())
    for (const std::string& k : ini.ReadSection(s)) {
      ini.ReadInteger(s, k, 0);
      c.emplace(std::make_pair(Lower(s), Lower(k)), ini.ReadString(s, k, "\x01missing"));
    }
  return c;
}

std::size_t LineCount(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

void TryWrite(TIniFile& ini, const std::string& section, const std::string& key, const std::string& value) {
  const std::string before = ini.Text();
  const TContents old = Contents(ini);
  const bool hadSection = ini.SectionExists(section);
  const bool hadKey = ini.ValueExists(section, key);
  if (!ini.WriteString(section, key, value)) {
    if (ini.Text() != before) Finding("a refused write changed the text");
    return;
  }
  if (ini.ReadString(section, key, "\x01missing") != AsRead(value)) Finding("an accepted write reads back otherwise");
  const std::size_t added = LineCount(ini.Text()) - LineCount(before);
  const std::size_t allowed = hadKey ? 0 : hadSection ? 1 : 3;  // a new section: blank line, header, key
  if (LineCount(ini.Text()) < LineCount(before) || added > allowed) Finding("a write added more lines than it needs");
  TContents now = Contents(ini);
  now.erase({Lower(section), Lower(key)});
  TContents expected = old;
  expected.erase({Lower(section), Lower(key)});
  if (now != expected) Finding("a write changed another key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  TKeyBuffer keys{};
  for (std::size_t i = 0; i < keys.size() && 2 * i + 1 < size; ++i)
    keys[i] = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::string keyText = KeysToText(keys);
  if (keyText.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) Finding("a key text holds CR, LF or NUL");

  const std::size_t end = input.find('\0');
  TIniFile ini;
  ini.SetText(input.substr(0, end));
  const TContents first = Contents(ini);
  TIniFile again;
  again.SetText(ini.Text());
  if (again.Text() != ini.Text() || Contents(again) != first || again.ReadSections() != ini.ReadSections())
    Finding("SetText(Text()) reads differently");

  if (end == std::string_view::npos) return 0;
  std::vector<std::string> fields;
  std::string_view rest = input.substr(end + 1);
  while (true) {
    const std::size_t sep = rest.find('\x01');
    fields.emplace_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  // Each write re-reads the whole text several times; a few writes per input find as much.
  constexpr std::size_t kWrites = 16;
  for (std::size_t i = 0; i + 2 < fields.size() && i < 3 * kWrites; i += 3) TryWrite(ini, fields[i], fields[i + 1], fields[i + 2]);
  ini.WriteString("Global", "KeyBuffer", keyText);
  return 0;
}
