#pragma once

#include <QString>

#include <exception>
#include <optional>

class QWidget;

namespace losmark {

// Settings of the file dialog of the random-password window.
struct SaveDialogRequest {
  QString fileName;
  QString folder;
  QString filter;
};

// The message boxes and file dialogs of the program; tests put a double in their place.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A plain message box with OK.
  virtual void message(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The error display of the application (exceptions that end an operation).
  virtual void error(QWidget* parent, const QString& text) = 0;
  // Yes/No; true for Yes.
  virtual bool question(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The chosen file name, or nothing after Cancel.
  virtual std::optional<QString> saveFileName(QWidget* parent, const SaveDialogRequest& request) = 0;
};

class QtDialogs : public Dialogs {
 public:
  void message(QWidget* parent, const QString& caption, const QString& text) override;
  void error(QWidget* parent, const QString& text) override;
  bool question(QWidget* parent, const QString& caption, const QString& text) override;
  std::optional<QString> saveFileName(QWidget* parent, const SaveDialogRequest& request) override;
};

}  // namespace losmark

namespace losmark {

// The program's message box captioned "Achtung": the window is disabled while the box
// shows, then enabled and shown again.
void ShowAchtung(Dialogs& dialogs, QWidget* window, const QString& text);

// The application's error display for an exception that ended an operation.
void ShowException(Dialogs& dialogs, QWidget* window, const std::exception& error);

}  // namespace losmark
