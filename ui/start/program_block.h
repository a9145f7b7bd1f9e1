// What DVWin runs between the start and the end of its engine: the single-instance check,
// command-line mode with its output window, then the interactive program.
#pragma once
#include <string>
#include <vector>

// Params: the program's parameters without the program name. Returns the process exit code.
// The restart request (RebootMode) is left for the caller's last step.
int RunProgramBlock(const std::vector<std::string>& params);
