// Step 4 of the program block: the interactive program (main window and dialogs).
#pragma once
#include <array>
#include <cstdint>

using TSavedStartCommands = std::array<std::int16_t, 10>;

// Creates the main window and the dialogs, hands them the start commands, runs the start-up step
// and, when it succeeds, the message loop until the main window closes.
void RunInteractiveProgram(const TSavedStartCommands& startCommands);
