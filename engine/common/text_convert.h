// The program keeps its texts in the DOS code page 850 ("OEM") and shows them in
// Windows code page 1252 ("ANSI"). Source literals are UTF-8 and pass through Oem() once.
// Between the two code pages a character that the target lacks becomes a look-alike (box drawing
// -> '+', '-', broken bar; typographic quotes -> plain ones) or '?', as Windows converts them.
// The five bytes Windows 1252 leaves undefined (81h, 8Dh, 8Fh, 90h, 9Dh) read as the C1 control
// characters of the same number and have no DOS 850 counterpart ('?').
#pragma once
#include <string>
#include <string_view>

// UTF-8 literal -> CP850 bytes. Characters missing from CP850 become '?'.
std::string Oem(std::string_view utf8);

// Stored form -> display form: first "~x~" becomes "&x", CP850 -> CP1252, F9h -> B7h.
std::string OemToAnsiText(std::string_view text);
// Display form -> stored form: CP1252 -> CP850, B7h -> F9h. '&' stays.
std::string AnsiToOemText(std::string_view text);

// Only the letters a to z become upper case; every other byte stays (names in archives and on
// DOS volumes, the boot manager's password).
std::string UpperAscii(std::string_view text);

// Plain code-page conversions, byte for byte (the length never changes).
std::string Cp850ToCp1252(std::string_view text);
std::string Cp1252ToCp850(std::string_view text);

// For the Qt side, logs and tests.
std::string Cp1252ToUtf8(std::string_view text);
std::string Cp850ToUtf8(std::string_view text);
// UTF-8 -> CP1252; characters outside CP1252 become '?'.
std::string Utf8ToCp1252(std::string_view utf8);
