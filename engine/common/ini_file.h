// INI text files with the rules of the Windows profile functions: section and key names
// compare without regard to case, a write changes one key in place (new keys go to the end
// of their section, new sections to the end of the file), nothing is ever reordered, and
// lines the class does not understand are kept as they stand. Values are CP850 bytes and
// are never converted. Lines are written with CR LF and read with CR LF or LF.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/result_codes.h"

class TIniFile {
 public:
  TIniFile() = default;
  // Reads the file when it exists; a missing or unreadable file is an empty INI, and
  // LoadCode tells which it was.
  explicit TIniFile(std::string fileName);

  // 0 when the file was read, 2 when it does not exist, 5 when it exists but cannot be read
  // (no permission, not a regular file): a caller must not replace such a file.
  TResult LoadCode() const { return loadCode_; }

  const std::string& FileName() const { return fileName_; }
  void SetText(std::string_view text);
  std::string Text() const;

  // Reading trims blanks and tabs around names and values and drops one pair of enclosing
  // quotes ('...' or "...") from a value. The first of several equal keys counts.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // key names in order
  std::vector<std::string> ReadSections() const;

  // False, and nothing changes, for a value holding CR, LF or NUL, a key that is empty or
  // holds "=" or a line break, or a section name that holds "]" or a line break: such a
  // write would break the file or forge another line.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

  // Writes the text to FileName (temporary file + rename). `ownerOnly` gives mode 0600.
  // Returns 0 or the file error code (3, 5, 101).
  TResult UpdateFile(bool ownerOnly = false) const;

  static bool IsWritableValue(std::string_view value);
  // The value as it must be written for ReadString to give it back unchanged: in double quotes
  // when a read would trim its blanks or drop its enclosing quotes, else as it is.
  static std::string ValueReadingAsItself(std::string_view value);

 private:
  struct Line {
    std::string Text;     // the line as it stands (without line break)
    std::string Section;  // section header: its name
    std::string Key;      // key line: its name (trimmed)
    bool IsSection = false;
    bool IsKey = false;
  };
  static Line ParseLine(std::string text);
  // [begin, end) of a section's body; begin = npos when the section does not exist.
  bool FindSection(std::string_view section, std::size_t& header, std::size_t& end) const;
  std::size_t FindKey(std::size_t header, std::size_t end, std::string_view key) const;

  std::string fileName_;
  std::vector<Line> lines_;
  TResult loadCode_ = rc::Ok;
};
