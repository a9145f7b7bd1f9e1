#include "ui/dialog_frame.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

void UseFixedDialogFrame(QWidget* dialog) {
  // CustomizeWindowHint keeps Qt from adding buttons of its own to the ones named here.
  dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // A box that sizes itself to its text keeps that; a form keeps its designed size.
  const QLayout* layout = dialog->layout();
  if (!layout || layout->sizeConstraint() != QLayout::SetFixedSize) dialog->setFixedSize(dialog->size());
}

void CentreOnScreen(QWidget* window) {
  QScreen* screen = window->parentWidget() ? window->parentWidget()->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame (known once the window was shown before) is centred; move() places the frame.
  const QSize size = window->frameGeometry().size();
  window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}
