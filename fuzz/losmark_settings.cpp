// Losmark's settings file as the program loads and saves it, and the info texts in it as the
// derivation reads them. Input: the scrambled file. Finding besides crashes: a saved file that
// parses back to other contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "losmark/core/derivation.h"
#include "losmark/core/directives.h"
#include "losmark/core/errors.h"
#include "losmark/core/settings_file.h"
#include "losmark/core/settings_ini.h"

namespace {

using namespace losmark;

// A length directive asks for a password that long, up to 2,000,000,000 characters, and the
// program builds it: that is wanted behaviour, not a finding, so only lengths a run can afford
// are derived.
constexpr int kLongestDerivation = 100000;
constexpr std::size_t kInfoTextsDerived = 8;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

TSettingsIni Parse(std::string_view scrambled) {
  TSettingsIni ini;
  ini.SetStrings(SplitSettingsText(UnscrambleText(scrambled)));
  return ini;
}

void DeriveFor(const std::string& info, const std::string& userName) {
  GetDirectiveCharset(info, DerivationAlphabet);
  StripDirectives(info);
  StripBraceGroups(info);
  int length = 0;
  try {
    length = GetDirectiveLength(info);
  } catch (const ConversionError&) {
    return;  // the program shows this as an invalid number
  }
  if (length > kLongestDerivation) return;
  try {
    DeriveSitePassword(info, userName, "Kennwort");
  } catch (const ConversionError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  TSettingsIni ini = Parse(file);

  for (const char* section : {"Optionen", "Benutzername", "Zusatzinfos", "Name/Kennwort"})
    for (const std::string& key : ini.ReadSection(section)) ini.ReadString(section, key, "");
  const std::vector<std::string> names = ini.ReadSection("Benutzername");
  const std::vector<std::string> infos = ini.ReadSection("Zusatzinfos");
  for (std::size_t i = 0; i < infos.size() && i < kInfoTextsDerived; ++i) {
    std::string user = ini.ReadString("Zusatzinfos", infos[i], "");
    if (user.empty() && !names.empty()) user = names.front();
    DeriveFor(infos[i], user);
  }

  const std::vector<std::string> lines = ini.GetStrings();
  const std::string saved = ScrambleText(JoinSettingsLines(lines));
  if (Parse(saved).GetStrings() != lines) Finding("the saved file parses back to other contents");
  return 0;
}
