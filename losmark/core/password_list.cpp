/*
 * Keeps the password list in a TSettingsIni owned by the caller: file lines go in, single entries
 * are written to it, and its lines are joined for output.
 */
#include "losmark/core/password_list.h"

namespace losmark {

void ParsePasswordList(std::string_view fileText, TSettingsIni& list) {
    list.SetStrings(SplitSettingsText(fileText));
}

void AddPasswordListEntry(TSettingsIni& list, std::string_view info, std::string_view user,
                          std::string_view password, const std::optional<std::string>& general) {
    std::string value(password);
    if (general) value += "   {" + *general + "}";
    list.WriteString(info, user, value);
}

std::string PasswordListText(const TSettingsIni& list) {
    std::string text;
    bool first = true;
    for (const std::string& line : list.GetStrings()) {
        // The LF goes before each line but the first, so none follows the last.
        if (!first) text += '\n';
        text += line;
        first = false;
    }
    return text;
}

}  // namespace losmark
