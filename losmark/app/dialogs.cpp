/*
 * Shows the program's message boxes and its save dialog through Qt. The three box methods go
 * through runBox, which blocks until the user answers; saveFileName builds its own dialog but is
 * linked to its window in the same way. ShowAchtung and ShowException work on the Dialogs
 * interface, so they run with a test double too.
 */
#include "losmark/app/dialogs.h"

#include "losmark/app/dialog_frame.h"
#include "losmark/app/file_dialog_columns.h"

#include <QFileDialog>
#include <QMessageBox>

namespace losmark {

namespace {

// The boxes get no parent: a window that is disabled while its box shows would
// otherwise disable the box as well. Application-modal, over the window.
int runBox(QWidget* window, QMessageBox::Icon icon, const QString& caption, const QString& text,
           QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons);
  box.setWindowModality(Qt::ApplicationModal);
  StayAbove(&box, window);
  // adjustSize comes first because the centring needs the box's final size. A 400 x 300 window at
  // (100, 100) has its centre at (299, 249); a 200 x 100 box has (99, 49), so it goes to (200,
  // 200).
  if (window && window->isVisible()) {
    box.adjustSize();
    box.move(window->geometry().center() - box.rect().center());
  }
  return box.exec();
}

}  // namespace

void QtDialogs::message(QWidget* parent, const QString& caption, const QString& text) {
  runBox(parent, QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
}

void QtDialogs::error(QWidget* parent, const QString& text) {
  runBox(parent, QMessageBox::Critical, QStringLiteral("Losmark"), text, QMessageBox::Ok);
}

bool QtDialogs::question(QWidget* parent, const QString& caption, const QString& text) {
  return runBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::saveFileName(QWidget* parent, const SaveDialogRequest& request) {
  QFileDialog dialog(nullptr, QString(), request.folder, request.filter);
  // The dialog is the model's parent and deletes it with itself.
  dialog.setProxyModel(newFileDialogColumns(&dialog));
  dialog.setWindowModality(Qt::ApplicationModal);
  StayAbove(&dialog, parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The chosen name is not checked here; creating the file decides.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

void ShowAchtung(Dialogs& dialogs, QWidget* window, const QString& text) {
  window->setEnabled(false);
  dialogs.message(window, QStringLiteral("Achtung"), text);
  // Enabled before it is activated, since a disabled window cannot take the input.
  window->setEnabled(true);
  ShowNormalAndActive(window);
}

void ShowException(Dialogs& dialogs, QWidget* window, const std::exception& error) {
  dialogs.error(window, QString::fromUtf8(error.what()));
}

}  // namespace losmark
