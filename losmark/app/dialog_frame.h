#pragma once

#include <Qt>

class QWidget;

namespace losmark {

// A dialog border with only the system menu and the close button: no minimise or
// maximise button, and the window keeps its designed size (extra: say, stay on top).
void UseDialogFrame(QWidget* window, Qt::WindowFlags extra = {});

// Makes window transient for owner (call before it is shown): the window manager keeps it
// above its owner, and clicking the owner does not bury it. The windows have no parent
// widget, so that disabling the owner does not disable them too.
void StayAbove(QWidget* window, QWidget* owner);

// The visible window kept above owner by StayAbove (a side window or a box that owner waits
// for), or nullptr.
QWidget* WindowWaitingAbove(QWidget* owner);

// Shows a window again normal (not minimised), on top and active.
void ShowNormalAndActive(QWidget* window);

}  // namespace losmark
