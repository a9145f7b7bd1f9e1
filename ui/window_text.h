// Fixed texts of the windows: written in UTF-8, kept in the stored (OEM) form like every text of
// the program, and shown through the same conversion ("~D~atei" becomes "&Datei").
#pragma once
#include <QString>

#include "engine/common/text_convert.h"
#include "ui/display_text.h"

inline QString UiText(std::string_view utf8) { return FromDisplayText(OemToAnsiText(Oem(utf8))); }
// Display form of a stored (CP850) text, such as a table's name.
inline QString StoredText(std::string_view oem) { return FromDisplayText(OemToAnsiText(oem)); }
