// Ending DVWin on SIGTERM, SIGHUP or SIGINT. The signal is acted on back in an event loop (a
// notifier on the handlers' pipe) or by the command line before its next operation, never inside
// the handler: a sector fill or copy that runs lets no socket notifier through, so the engine call
// that runs finishes. Acting on it stops every further sector write, answers every later box
// without a person and leaves every event loop; the program then ends the usual way, which removes
// the 16-bit library's file, releases the locks and removes its private folders.
#pragma once

// After the application object exists and before the disk layer starts.
void InstallProgramEnd();
// The signal that ends the program (acting on it when that has not happened yet), else 0.
int ProgramEndSignal();
