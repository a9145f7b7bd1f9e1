// The two single-byte code pages of the program: DOS 850 ("OEM") and Windows 1252 ("ANSI").
#pragma once
#include <cstdint>

// Byte -> Unicode. Every byte is mapped: bytes below 80h are ASCII (control characters included).
// The five bytes that Windows 1252 leaves undefined (81h, 8Dh, 8Fh, 90h, 9Dh) stand for the C1
// control character of the same number, as Windows reads them.
char32_t Cp850ToUnicode(std::uint8_t byte);
char32_t Cp1252ToUnicode(std::uint8_t byte);

// Unicode -> byte, exact matches only; -1 when the code page lacks the character.
int UnicodeToCp850(char32_t c);
int UnicodeToCp1252(char32_t c);

// Unicode -> byte the way the Windows text conversions do it: an exact match, else a look-alike
// (box drawing becomes '+', '-' or a broken bar, typographic quotes plain quotes, and so on),
// else '?'. The length of a text therefore never changes.
std::uint8_t BestFitCp850(char32_t c);
std::uint8_t BestFitCp1252(char32_t c);
