// The open and save dialogs of the windows: Qt's own dialog (not the desktop's, so that it can
// be typed into under any display), behind an interface that tests answer.
#pragma once
#include <QString>
#include <optional>

class QWidget;

struct TFileDialogRequest {
  QString Title;
  QString Filter;       // in the form "Text|*.mbr|Other|*.x"
  QString FileName;     // proposed name; may carry a folder
  QString DefaultExt;   // without the dot
  QString InitialDir;
  int HelpContext = 0;  // F1 in the dialog
  bool MustExist = false;     // open: the file must exist
  bool AskOverwrite = false;  // save: ask before replacing a file
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // The chosen file, or nothing after Cancel.
  virtual std::optional<QString> Open(const TFileDialogRequest& request, QWidget* parent) = 0;
  virtual std::optional<QString> Save(const TFileDialogRequest& request, QWidget* parent) = 0;
};

class TQtFileDialogs : public IFileDialogs {
 public:
  std::optional<QString> Open(const TFileDialogRequest& request, QWidget* parent) override;
  std::optional<QString> Save(const TFileDialogRequest& request, QWidget* parent) override;
};

// "Text|*.mbr|All|*.*" -> "Text (*.mbr);;All (*.*)"; a description that already names the
// pattern in parentheses is not given it twice.
QString QtFileFilter(const QString& vclFilter);

IFileDialogs& FileDialogs();
void SetFileDialogs(IFileDialogs* dialogs);
