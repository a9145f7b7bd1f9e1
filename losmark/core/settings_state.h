#pragma once
// The settings shared by all windows of one program run.

#include "losmark/core/settings_ini.h"

namespace losmark {

// Filled from the settings file at start, written back at every normal exit.
extern TSettingsIni SettingsIni;

// 1 while the option "Speichern" is on: only then do the windows write
// options and entries into SettingsIni. Starts at 0.
extern int SaveSettings;

}  // namespace losmark
