#pragma once

#include <Qt>

class QWidget;

namespace losmark {

// A dialog border with only the system menu and the close button: no minimise or
// maximise button, and the window keeps its designed size (extra: say, stay on top).
void UseDialogFrame(QWidget* window, Qt::WindowFlags extra = {});

}  // namespace losmark
