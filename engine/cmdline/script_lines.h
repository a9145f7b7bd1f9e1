// The lines of a script file as the command line runs them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// Lines end at LF or CR LF; a final line end starts no further line.
std::vector<std::string> SplitScriptLines(std::string_view bytes);
// Drops the first ";" and everything after it, then leading and trailing blanks.
std::string StripScriptLine(std::string_view line);
