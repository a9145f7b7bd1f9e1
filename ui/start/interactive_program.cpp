#include "ui/start/interactive_program.h"

// The main window is not built yet: the interactive program opens no window.
void RunInteractiveProgram(const TSavedStartCommands&) {}
