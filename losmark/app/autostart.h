#pragma once

#include <QString>

namespace losmark {

struct AppContext;

// "Losmark 1.0": the name of the autostart values.
QString AutostartValueName();

// The "Run" value (start with the desktop session) and the "Runonce" value; their data is
// the full path of the program file.
void WriteRunValue(AppContext& ctx);
void DeleteRunValue(AppContext& ctx);
void WriteRunOnceValue(AppContext& ctx);

}  // namespace losmark
