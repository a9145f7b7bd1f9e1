/*
 * Translates between the Qt texts of the windows and the CP1252 bytes of the program's settings
 * object, so that callers never handle the encoding themselves.
 */
#include "losmark/app/settings_access.h"

#include "losmark/core/cp1252.h"
#include "losmark/core/settings_state.h"

namespace losmark {

std::string Bytes(const QString& text) { return Cp1252FromQString(text); }
QString Text(const std::string& bytes) { return QStringFromCp1252(bytes); }

// def is converted to CP1252 as well, so a default should keep to characters of that code page.
QString ReadText(const QString& section, const QString& key, const QString& def) {
  return Text(SettingsIni.ReadString(Bytes(section), Bytes(key), Bytes(def)));
}

void WriteText(const QString& section, const QString& key, const QString& value) {
  SettingsIni.WriteString(Bytes(section), Bytes(key), Bytes(value));
}

QStringList ReadKeys(const QString& section) {
  QStringList keys;
  for (const std::string& key : SettingsIni.ReadSection(Bytes(section))) keys.append(Text(key));
  return keys;
}

// The default "0" makes a missing key count as off.
bool OptionOn(const QString& key) { return ReadText(kOptions, key, QStringLiteral("0")) == QStringLiteral("1"); }

}  // namespace losmark
