// Frame and placement of the program's dialogs and message boxes.
#pragma once

class QWidget;

// A fixed dialog border with only the system menu: title and close box, no minimise or maximise
// button, and the dialog keeps its present size (a box whose layout fixes its size: that size).
void UseFixedDialogFrame(QWidget* dialog);

// Moves a window, before it is shown, to the centre of the screen it will appear on (its
// parent's, else the primary screen), so that it does not open over its parent.
void CentreOnScreen(QWidget* window);
