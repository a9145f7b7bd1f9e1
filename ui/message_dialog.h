// The program's message box: a kind icon, the text and the reduced button set of TMessageBox.
// Unlike QMessageBox, the Help button does not close it: it asks for help at the box's context.
#pragma once
#include <QDialog>
#include <map>

#include "engine/common/messages.h"

class QPushButton;

class TMessageDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TMessageDialog(const TMessageBox& box, QWidget* parent = nullptr);
  TMessageDialog(const QString& caption, const QString& text, const TMessageBox& buttons,
                 QWidget* parent = nullptr);

  QPushButton* Button(int id) const;  // nullptr when the box does not show it
  QPushButton* HelpButton() const { return help_; }
  QString Text() const;

 protected:
  // Escape and the close box answer Cancel, or OK when it is the only button; a Yes/No box
  // cannot be closed that way.
  void reject() override;

 private:
  void Build(const QString& caption, const QString& text, const TMessageBox& box);

  std::map<int, QPushButton*> buttons_;
  QPushButton* help_ = nullptr;
  class QLabel* text_ = nullptr;
};
