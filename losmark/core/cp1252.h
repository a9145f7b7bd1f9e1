#pragma once
// Losmark works on Windows ANSI (CP1252) bytes; Qt and the system speak
// Unicode. These convert exactly at that boundary. A character that CP1252
// lacks becomes "?", as Windows does; the five unassigned bytes 81h, 8Dh,
// 8Fh, 90h and 9Dh map to the C1 controls of the same number and back.

#include <QString>
#include <string>
#include <string_view>

namespace losmark {

std::string Cp1252FromQString(const QString& text);
QString QStringFromCp1252(std::string_view cp1252);

// Invalid UTF-8 counts as characters outside CP1252.
std::string Cp1252FromUtf8(std::string_view utf8);
std::string Utf8FromCp1252(std::string_view cp1252);

// Equality without regard to letter case, for the settings' section names
// and keys (A-Z, the accented letters and Š Œ Ž Ÿ fold to lower case).
bool SameText(std::string_view a, std::string_view b);

}  // namespace losmark
