/*
 * Rewrites the initial state in a window's WM_HINTS from iconic to normal and leaves its other
 * hints as they are.
 */
#include "losmark/app/platform/window_start_state.h"

#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace losmark::platform {

void ClearIconicStartState(QWidget* window) {
  // internalWinId() gives 0 where winId() would create a native window.
  const WId id = window->internalWinId();
  if (id == 0) return;  // never shown: no hints yet
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return;
  XWMHints* hints = XGetWMHints(display, Window(id));
  if (!hints) return;
  if ((hints->flags & StateHint) && hints->initial_state == IconicState) {
    hints->initial_state = NormalState;
    // hints is a client-side copy; the change counts only once written back.
    XSetWMHints(display, Window(id), hints);
    XFlush(display);
  }
  XFree(hints);
}

}  // namespace losmark::platform
