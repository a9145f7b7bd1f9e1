// The password-list window's list: "drucken.fle" as the window reads it, the entries it adds and
// the list text it shows and prints. Input: the file's text. Each section of the file gets an
// entry for its first user name (replacing it) and for a new one, with and without the general
// password. Findings besides crashes: an added entry that reads back otherwise; a list text that
// parses back to another list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "losmark/core/password_list.h"
#include "losmark/core/settings_ini.h"

namespace {

using namespace losmark;

constexpr std::size_t kSectionsAdded = 8;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

void Add(TSettingsIni& list, const std::string& info, const std::string& user, const std::optional<std::string>& general) {
  const std::string password = "Xy7!pQ2";
  AddPasswordListEntry(list, info, user, password, general);
  const std::string expected = general ? password + "   {" + *general + "}" : password;
  if (list.ReadString(info, user, "\x01") != expected)
    Finding("the entry of [" + info + "] " + user + " reads back as \"" + list.ReadString(info, user, "\x01") + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  TSettingsIni list;
  ParsePasswordList(file, list);
  PasswordListText(list);  // shown empty at first, but built the same way

  std::vector<std::string> sections;
  for (const std::string& line : list.GetStrings())
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') sections.push_back(line.substr(1, line.size() - 2));
  for (std::size_t i = 0; i < sections.size() && i < kSectionsAdded; ++i) {
    const std::vector<std::string> users = list.ReadSection(sections[i]);
    for (const std::string& user : users) list.ReadString(sections[i], user, "");
    if (!users.empty()) Add(list, sections[i], users.front(), std::nullopt);
    Add(list, sections[i], "neuer Benutzer", std::string("allgemein"));
  }
  Add(list, "neue.seite", "jemand", std::nullopt);

  const std::string text = PasswordListText(list);
  TSettingsIni again;
  ParsePasswordList(text, again);
  if (again.GetStrings() != list.GetStrings()) Finding("the list text parses back to another list");
  return 0;
}
