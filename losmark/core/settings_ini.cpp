/*
 * Keeps settings as ordered sections of raw "key=value" lines and turns them into a flat list of
 * lines and back. A look-up finds the section by name, then the line by key, and takes the first
 * match both times, so later duplicates stay stored but hidden. Text becomes sections through
 * SplitSettingsText and then SetStrings, and goes back through GetStrings and JoinSettingsLines.
 */
#include "losmark/core/settings_ini.h"

#include <algorithm>

#include "losmark/core/cp1252.h"

namespace losmark {

namespace {

std::string_view KeyOf(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

template <typename Lines>
auto FindLine(Lines& lines, std::string_view key) {
    return std::find_if(lines.begin(), lines.end(), [key](const std::string& line) {
        // KeyOf gives an empty key for both "=x" and "x"; the test for "=" keeps the second from
        // matching an empty key.
        return line.find('=') != std::string::npos && SameText(KeyOf(line), key);
    });
}

}  // namespace

TSettingsIni::TSection* TSettingsIni::FindSection(std::string_view section) {
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

const TSettingsIni::TSection* TSettingsIni::FindSection(std::string_view section) const {
    for (const TSection& s : sections_)
        if (SameText(s.name, section)) return &s;
    return nullptr;
}

std::string TSettingsIni::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const TSection* s = FindSection(section);
    if (!s) return std::string(def);
    auto it = FindLine(s->lines, key);
    // Only the first "=" splits, so "a=b=c" read by key "a" gives "b=c". A line "a=" gives an
    // empty text, not def.
    return it == s->lines.end() ? std::string(def) : it->substr(it->find('=') + 1);
}

void TSettingsIni::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    TSection* s = FindSection(section);
    // Adding a section may move the whole vector, so pointers from earlier FindSection calls are
    // invalid afterwards.
    if (!s) s = &sections_.emplace_back(TSection{std::string(section), {}});
    std::string line = std::string(key) + "=" + std::string(value);
    auto it = FindLine(s->lines, key);
    // A replaced line keeps its place in the section but takes the letter case of the key passed
    // in.
    if (it == s->lines.end())
        s->lines.push_back(std::move(line));
    else
        *it = std::move(line);
}

std::vector<std::string> TSettingsIni::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(section))
        for (const std::string& line : s->lines) keys.emplace_back(KeyOf(line));
    return keys;
}

void TSettingsIni::EraseSection(std::string_view section) {
    const TSection* s = FindSection(section);
    // The pointer's distance from data() is the section's index. Only the first section of that
    // name goes; a repeated one then becomes the one found.
    if (s) sections_.erase(sections_.begin() + (s - sections_.data()));
}

void TSettingsIni::DeleteKey(std::string_view section, std::string_view key) {
    TSection* s = FindSection(section);
    if (!s) return;
    auto it = FindLine(s->lines, key);
    if (it != s->lines.end()) s->lines.erase(it);
}

std::vector<std::string> TSettingsIni::GetStrings() const {
    std::vector<std::string> lines;
    for (const TSection& s : sections_) {
        lines.push_back("[" + s.name + "]");
        lines.insert(lines.end(), s.lines.begin(), s.lines.end());
        lines.emplace_back();
    }
    return lines;
}

void TSettingsIni::SetStrings(const std::vector<std::string>& lines) {
    sections_.clear();
    for (const std::string& line : lines) {
        if (line.empty() || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            // Always a new section: a repeated header is kept apart, and
            // look-ups find the first one.
            sections_.push_back(TSection{line.substr(1, line.size() - 2), {}});
        else if (!sections_.empty())
            sections_.back().lines.push_back(line);
    }
}

std::vector<std::string> SplitSettingsText(std::string_view text) {
    // Without a 00h byte find gives npos, and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Skips the LF of a CR LF pair, so "a\r\nb" gives two lines, while "a\n\nb" gives three
        // with an empty one between.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

std::string JoinSettingsLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace losmark
