// The signals that end a program from outside (SIGTERM from a desktop session, SIGHUP and SIGINT
// from a terminal), in the place of the Windows messages that end a session. The handlers only
// note the signal; the program acts on it where that is safe.
#pragma once

namespace win {

// Installs the handlers for SIGTERM, SIGHUP and SIGINT, except for a signal that is ignored (the
// program was started so); false when the pipe cannot be made.
bool InstallEndSignals();
// Read end of the pipe that becomes readable once such a signal came; -1 before the install.
int EndSignalFd();
// The first such signal that came, 0 while none did.
int EndSignal();

}  // namespace win
