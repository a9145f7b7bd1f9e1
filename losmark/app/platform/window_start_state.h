#pragma once

class QWidget;

namespace losmark::platform {

// Minimising writes "start iconic" into the window's X hints (WM_HINTS), and the toolkit
// clears that only when it changes the state itself, not when the window manager restores
// the window. Mapped again after a hide, the window would come back minimised. Call before
// showing a hidden window that is to come back normal; does nothing off X11.
void ClearIconicStartState(QWidget* window);

}  // namespace losmark::platform
