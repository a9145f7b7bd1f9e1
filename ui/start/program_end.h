// Ending DVWin on SIGTERM, SIGHUP or SIGINT. The signal is acted on back in an event loop (a
// notifier on the handlers' pipe) or when the command line has finished, never inside the handler
// and never from the events a running engine call lets through (TEndSignalHold): the call that
// runs finishes, a copy taking the request as its cancel. Acting on it stops every further sector
// write, answers every later box without a person and leaves every event loop; the program then
// ends the usual way, which removes the 16-bit library's file, releases the locks and removes its
// private folders.
#pragma once

// After the application object exists and before the disk layer starts.
void InstallProgramEnd();
// The signal that ends the program (acting on it when that has not happened yet), else 0.
int ProgramEndSignal();

// Held while events are processed inside a running engine call (between the blocks of a fill or
// copy): the notifier is off, so an ending signal waits until the call is back in an event loop.
// Excluding socket notifiers from processEvents is not enough: the GLib dispatcher ignores it.
class TEndSignalHold {
 public:
  TEndSignalHold();
  ~TEndSignalHold();
  TEndSignalHold(const TEndSignalHold&) = delete;
  TEndSignalHold& operator=(const TEndSignalHold&) = delete;
};
