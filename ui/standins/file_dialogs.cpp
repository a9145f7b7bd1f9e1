/*
 * Asks the user for a file with Qt's dialog and returns the chosen path or nothing. Open and Save
 * share Run, which differs between them only by a flag. Callers get the dialogs through
 * FileDialogs(), which prefers the object set with SetFileDialogs() and otherwise uses a built-in
 * one.
 */
#include "ui/standins/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ui/standins/file_dialog_columns.h"
#include "ui/standins/help_viewer.h"

namespace {

// Not owned: the object must outlive its use here, and setting null brings the built-in dialogs
// back.
IFileDialogs* current = nullptr;

std::optional<QString> Run(const TFileDialogRequest& request, QWidget* parent, bool save) {
  QFileDialog dialog(parent, request.Title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(NewFileDialogColumns(&dialog));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts a new name whatever MustExist says.
  dialog.setFileMode(save || !request.MustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.AskOverwrite);
  dialog.setNameFilter(QtFileFilter(request.Filter));
  dialog.setDefaultSuffix(request.DefaultExt);
  const QFileInfo proposed(request.FileName);
  QString folder = request.InitialDir;
  // InitialDir wins over a folder in FileName. A bare "a.mbr" sets no folder, since absolutePath()
  // would turn it into the current directory.
  if (folder.isEmpty() && request.FileName.contains('/')) folder = proposed.absolutePath();
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.selectFile(proposed.fileName());
  SetHelpContext(&dialog, request.HelpContext);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace

QString QtFileFilter(const QString& vclFilter) {
  const QStringList parts = vclFilter.split('|');
  QStringList filters;
  // Parts are taken in pairs: "Text|*.mbr;*.bin|Rest" gives "Text (*.mbr *.bin)", and "Rest" is
  // dropped because it has no pattern.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    const QString& text = parts[i];
    filters << (text.contains("(" + patterns + ")") ? text : text + " (" + patterns + ")");
  }
  return filters.join(";;");
}

std::optional<QString> TQtFileDialogs::Open(const TFileDialogRequest& request, QWidget* parent) {
  return Run(request, parent, false);
}

std::optional<QString> TQtFileDialogs::Save(const TFileDialogRequest& request, QWidget* parent) {
  return Run(request, parent, true);
}

IFileDialogs& FileDialogs() {
  static TQtFileDialogs fallback;
  return current ? *current : fallback;
}

void SetFileDialogs(IFileDialogs* dialogs) { current = dialogs; }
