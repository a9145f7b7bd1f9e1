/*
 * Window handling shared by the dialogs: a fixed frame, a transient link to the owner, and showing
 * a window again. StayAbove sets the link that WindowWaitingAbove later searches for.
 */
#include "losmark/app/dialog_frame.h"

#include "losmark/app/platform/window_start_state.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace losmark {

void UseDialogFrame(QWidget* window, Qt::WindowFlags extra) {
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | extra);
  window->setFixedSize(window->size());
}

void StayAbove(QWidget* window, QWidget* owner) {
  if (!owner) return;
  // Both need their native windows for the link.
  window->winId();
  owner->window()->winId();
  window->windowHandle()->setTransientParent(owner->window()->windowHandle());
}

QWidget* WindowWaitingAbove(QWidget* owner) {
  const QWindow* handle = owner->window()->windowHandle();
  // Without a native window, nothing can have been linked to this owner yet.
  if (!handle) return nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != owner && window->isVisible() && window->windowHandle() &&
        window->windowHandle()->transientParent() == handle)
      return window;
  }
  return nullptr;
}

void ShowNormalAndActive(QWidget* window) {
  if (!window->isVisible()) platform::ClearIconicStartState(window);
  // Clears only the minimised bit, so other states such as maximised survive.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace losmark
