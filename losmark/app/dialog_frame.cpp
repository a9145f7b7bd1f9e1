#include "losmark/app/dialog_frame.h"

#include <QWidget>

namespace losmark {

void UseDialogFrame(QWidget* window, Qt::WindowFlags extra) {
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | extra);
  window->setFixedSize(window->size());
}

}  // namespace losmark
