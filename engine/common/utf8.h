// Minimal UTF-8 reading and writing for the code-page conversions.
#pragma once
#include <string>
#include <string_view>

// Reads the character at `pos` and moves `pos` past it; a malformed byte gives U+FFFD and
// advances by one.
char32_t NextUtf8Char(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t c);
