// Connects the engine's hooks (printing, message loop) to Qt.
#pragma once

void InstallQtHooks();
// Lets the windows repaint and take input (Cancel) between the blocks of a running engine call;
// an ending signal waits until the call has finished.
void ProcessEventsInsideEngineCall();
