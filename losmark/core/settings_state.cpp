/*
 * Holds the storage of the program-wide settings object and save switch.
 */
#include "losmark/core/settings_state.h"

namespace losmark {

TSettingsIni SettingsIni;
int SaveSettings = 0;

}  // namespace losmark
