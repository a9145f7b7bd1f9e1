#pragma once

#include <QString>

namespace losmark {

// The program path with ".sh" in place of its extension, beside the program.
QString UninstallScriptPath(const QString& programPath);

// The script's fixed text. Arguments: program file, the script itself, the program's
// process id. It waits (bounded) until that process has ended, deletes the program file
// (a bounded number of tries), then itself.
QByteArray UninstallScriptText();

// Writes the script (LF line ends). Throws InOutError.
void WriteUninstallScript(const QString& path);

}  // namespace losmark
