/*
 * Shows each message as a dialog over the active window and blocks until it is answered.
 */
#include "ui/qt_message_handler.h"

#include <QApplication>

#include "ui/display_text.h"
#include "ui/message_dialog.h"

int TQtMessageHandler::Show(const TMessageBox& box) {
  TMessageDialog dialog(box, QApplication::activeWindow());
  return dialog.exec();
}

// The text is read as UTF-8, whereas the title goes through FromDisplayText.
void TQtMessageHandler::ShowPlain(const std::string& text) {
  TMessageBox ok;
  ok.Kind = mbkind::Plain;
  ok.Buttons = {idbtn::OK};
  TMessageDialog dialog(FromDisplayText(ApplicationTitle()), QString::fromStdString(text), ok,
                        QApplication::activeWindow());
  dialog.exec();
}
