#pragma once

#include "losmark/core/settings_ini.h"

#include <QString>
#include <QStringList>

#include <string>

namespace losmark {

// Section names of the settings.
inline const QString kOptions = QStringLiteral("Optionen");
inline const QString kUserNames = QStringLiteral("Benutzername");
inline const QString kInfoTexts = QStringLiteral("Zusatzinfos");
inline const QString kTemplates = QStringLiteral("Name/Kennwort");

// The settings hold CP1252 bytes; the windows speak Qt texts. These work on the
// program's settings object (SettingsIni).
QString ReadText(const QString& section, const QString& key, const QString& def);
void WriteText(const QString& section, const QString& key, const QString& value);
QStringList ReadKeys(const QString& section);

// An option is on only when its text is exactly "1".
bool OptionOn(const QString& key);
inline QString BoolText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Qt text -> CP1252 bytes, and back; characters outside CP1252 become "?".
std::string Bytes(const QString& text);
QString Text(const std::string& bytes);

}  // namespace losmark
