/*
 * Cuts the bytes of a script into lines and reduces a line to the part that is run. Empty lines
 * stay in the list as empty strings.
 */
#include "engine/cmdline/script_lines.h"

std::vector<std::string> SplitScriptLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    // Scripts written on Windows end their lines with CR LF.
    else if (end > start && bytes[end - 1] == '\r') --end;
    lines.emplace_back(bytes.substr(start, end - start));
    start = next;
  }
  return lines;
}

std::string StripScriptLine(std::string_view line) {
  // The cut comes before the trimming, so blanks in front of the ";" go too: "  A B ; note" gives
  // "A B". Tabs are kept.
  line = line.substr(0, line.find(';'));
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(' ');
  return std::string(line.substr(first, last - first + 1));
}
