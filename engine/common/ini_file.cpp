/*
 * Holds an INI file as a list of lines and edits it in place, so comments, blank lines and unknown
 * text survive a rewrite. The constructor loads the lines or sets loadCode_; ParseLine classifies
 * each line as section, key or other. Reads and writes go through FindSection and FindKey, which
 * ignore ASCII case and take the first match. Changes stay in memory until UpdateFile replaces the
 * file with Text().
 */
#include "engine/common/ini_file.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/common/replace_file.h"
#include "platform/floppy_files.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds A to Z alone, independent of the locale; bytes above 7Fh, such as umlauts, must match
// exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The explicit length 3 is needed: without it the literal would end at its NUL and that character
// would not be searched for.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// Accepts just those keys that ParseLine would read back unchanged. A leading "[" would make the
// line a section, a leading ";" a comment, and "=" would cut the key short.
bool IsWritableKey(std::string_view key) {
  return !key.empty() && Trim(key) == key && key.front() != '[' && key.front() != ';' &&
         key.find('=') == std::string_view::npos && !HasLineBreakOrNul(key);
}

// A "]" would end the name early when read back. The empty name passes and is written as "[]".
bool IsWritableSection(std::string_view section) {
  return Trim(section) == section && section.find(']') == std::string_view::npos && !HasLineBreakOrNul(section);
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  // A:\ and B:\ are the floppies of the device map, read through mtools.
  if (floppy::IsFloppyPath(fileName_)) {
    std::string text;
    const int r = floppy::ReadFile(fileName_, text);
    if (r == floppy::Ok) SetText(text);
    else loadCode_ = r == floppy::FileMissing || r == floppy::NoDrive ? rc::FileNotOpened : rc::AccessDenied;
    return;
  }
  std::error_code ec;
  const auto status = std::filesystem::status(fileName_, ec);
  if (!std::filesystem::exists(status)) {
    loadCode_ = rc::FileNotOpened;
    return;
  }
  std::ifstream in(fileName_, std::ios::binary);
  // The type is tested as well as the stream, because on some systems a folder can be opened as a
  // stream and fails only when read.
  if (!std::filesystem::is_regular_file(status) || !in) {
    loadCode_ = rc::AccessDenied;
    return;
  }
  std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
  if (in.bad()) {
    loadCode_ = rc::AccessDenied;
    return;
  }
  SetText(text);
}

// Text keeps the line as it was, blanks included, while Section and Key hold the trimmed names
// used for searching. A line such as "=5" or one without "=" is neither section nor key, but is
// still written back.
TIniFile::Line TIniFile::ParseLine(std::string text) {
  Line line;
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '[') {
    std::string_view name = t.substr(1);
    std::size_t close = name.find(']');
    // A header without "]" is accepted, and the rest of the line is its name.
    if (close != std::string_view::npos) name = name.substr(0, close);
    line.IsSection = true;
    line.Section = std::string(Trim(name));
  } else if (!t.empty() && t.front() != ';') {
    std::size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = Trim(t.substr(0, eq));
      if (!key.empty()) {
        line.IsKey = true;
        line.Key = std::string(key);
      }
    }
  }
  // The move must come last: t and the names cut from it are views into text.
  line.Text = std::move(text);
  return line;
}

void TIniFile::SetText(std::string_view text) {
  lines_.clear();
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    // Drops the CR of a CR LF; Text() puts CR LF after each line, so files with bare LF change
    // their line ends when saved.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    lines_.push_back(ParseLine(std::string(raw)));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

std::string TIniFile::Text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.Text;
    out += "\r\n";
  }
  return out;
}

// On success header is the index of the section's line and end is one past its last line, up to
// the next header or the end of the file. If a section appears twice, the second is not seen.
bool TIniFile::FindSection(std::string_view section, std::size_t& header, std::size_t& end) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i].IsSection || !SameName(lines_[i].Section, Trim(section))) continue;
    header = i;
    end = i + 1;
    while (end < lines_.size() && !lines_[end].IsSection) ++end;
    return true;
  }
  return false;
}

std::size_t TIniFile::FindKey(std::size_t header, std::size_t end, std::string_view key) const {
  for (std::size_t i = header + 1; i < end; ++i)
    if (lines_[i].IsKey && SameName(lines_[i].Key, Trim(key))) return i;
  return std::string::npos;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  std::size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) return std::string(def);
  std::size_t at = FindKey(header, end, key);
  if (at == std::string::npos) return std::string(def);
  // The value is not stored separately but cut from the line again. IsKey guarantees that there is
  // an "=", and the first one counts, so "a=b=c" reads as "b=c".
  std::string_view text = lines_[at].Text;
  std::string_view value = Trim(text.substr(text.find('=') + 1));
  // Removes one matching pair of quotes, leaving the blanks inside them. The size test keeps a
  // lone quote from being taken as both ends.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
  const std::string text = ReadString(section, key, {});
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars accepts a minus sign but no plus sign, so the plus is skipped here.
  if (first != last && *first == '+') ++first;
  std::int32_t value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // The whole value must be a number in range: "12x", "70000000000" and an empty value all give
  // def.
  if (ec != std::errc() || ptr != last || first == last) return def;
  return value;
}

bool TIniFile::SectionExists(std::string_view section) const {
  std::size_t header = 0, end = 0;
  return FindSection(section, header, end);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::size_t header = 0, end = 0;
  return FindSection(section, header, end) && FindKey(header, end, key) != std::string::npos;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  std::size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) return keys;
  for (std::size_t i = header + 1; i < end; ++i)
    if (lines_[i].IsKey) keys.push_back(lines_[i].Key);
  return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Line& l : lines_)
    if (l.IsSection) names.push_back(l.Section);
  return names;
}

bool TIniFile::IsWritableValue(std::string_view value) { return !HasLineBreakOrNul(value); }

// Adds the quotes ReadString will remove. A value with outer blanks would be trimmed, and one
// already in quotes would lose them: 'x' is stored as "'x'" and reads back as 'x'.
std::string TIniFile::ValueReadingAsItself(std::string_view value) {
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  if (Trim(value) == value && !quoted) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Everything is checked before the first change, so a false result leaves the lines as they
  // were.
  if (!IsWritableSection(section) || !IsWritableKey(key) || !IsWritableValue(value)) return false;
  std::size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) {
    // Separates the new section from the text above with one blank line, unless the file is empty
    // or already ends in one.
    if (!lines_.empty() && !Trim(lines_.back().Text).empty()) lines_.push_back(ParseLine(""));
    lines_.push_back(ParseLine("[" + std::string(section) + "]"));
    lines_.push_back(ParseLine(std::string(key) + "=" + std::string(value)));
    return true;
  }
  std::size_t at = FindKey(header, end, key);
  if (at != std::string::npos) {
    // The key keeps the spelling it has in the file.
    lines_[at] = ParseLine(lines_[at].Key + "=" + std::string(value));
    return true;
  }
  std::size_t insert = end;
  while (insert > header + 1 && Trim(lines_[insert - 1].Text).empty()) --insert;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), ParseLine(std::string(key) + "=" + std::string(value)));
  return true;
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  return WriteString(section, key, std::to_string(value));
}

// Removes the first match only; if the key is there twice, the second one becomes the value that
// is read.
void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::size_t header = 0, end = 0;
  if (!FindSection(section, header, end)) return;
  std::size_t at = FindKey(header, end, key);
  if (at != std::string::npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
}

void TIniFile::EraseSection(std::string_view section) {
  std::size_t header = 0, end = 0;
  // Repeats until no section of that name is left, since erasing only the first would bring a
  // duplicate into view. Each pass removes at least the header, so the loop ends.
  while (FindSection(section, header, end))
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header), lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

TResult TIniFile::UpdateFile(bool ownerOnly) const { return ReplaceFileContents(fileName_, Text(), ownerOnly); }
