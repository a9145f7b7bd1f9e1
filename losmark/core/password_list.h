#pragma once
// The list of the password-list window: an INI text held in memory only,
// started from "drucken.fle" (plain text, never written back). Each section
// is an info text, each key a user name, each value a derived password.

#include <optional>
#include <string>
#include <string_view>

#include "losmark/core/settings_ini.h"

namespace losmark {

inline constexpr const char* PasswordListFileName = "drucken.fle";

// The list as the file's text gives it, with the settings' parse rules; an
// empty text (a missing file) gives an empty list.
void ParsePasswordList(std::string_view fileText, TSettingsIni& list);

// The entry of an info text and user name, replacing one of the same names.
// With a general password the value is the password, three blanks and the
// general password in braces.
void AddPasswordListEntry(TSettingsIni& list, std::string_view info, std::string_view user,
                          std::string_view password, const std::optional<std::string>& general);

// The list text shown and printed: the INI text, lines joined by LF.
std::string PasswordListText(const TSettingsIni& list);

}  // namespace losmark
