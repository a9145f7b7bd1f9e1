#pragma once
// The in-memory settings object: an ordered list of sections, each an
// ordered list of lines "key=value". Section names and keys match without
// regard to letter case; a line's key is its text before the first "=", and
// a line without "=" is never found by key. All texts are CP1252 bytes.

#include <string>
#include <string_view>
#include <vector>

namespace losmark {

class TSettingsIni {
public:
    // Value of the first line of the section whose key matches, else def.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Replaces the first matching line or appends one; a missing section is
    // added at the end.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // The keys of all lines of the section in order (empty for a line
    // without "="); empty when the section is missing.
    std::vector<std::string> ReadSection(std::string_view section) const;
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

    // The settings text as lines: per section "[name]", its lines, one empty line.
    std::vector<std::string> GetStrings() const;
    // Replaces the whole content by the parse of lines: empty lines and lines
    // starting with ";" are skipped, "[name]" opens a section (no trimming),
    // any other line joins the section opened last; lines before the first
    // section are dropped.
    void SetStrings(const std::vector<std::string>& lines);

    void Clear() { sections_.clear(); }
    bool IsEmpty() const { return sections_.empty(); }

private:
    struct TSection {
        std::string name;
        std::vector<std::string> lines;
    };

    TSection* FindSection(std::string_view section);
    const TSection* FindSection(std::string_view section) const;

    std::vector<TSection> sections_;
};

// The settings text split into lines: it ends at its first 00h byte and
// breaks at CR LF, a lone CR and a lone LF (a final line end adds no line).
std::vector<std::string> SplitSettingsText(std::string_view text);

// Lines joined, each followed by CR LF.
std::string JoinSettingsLines(const std::vector<std::string>& lines);

}  // namespace losmark
