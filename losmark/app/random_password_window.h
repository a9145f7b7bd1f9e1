#pragma once

#include "losmark/app/app_context.h"
#include "losmark/app/dialogs.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm6;
}

namespace losmark {

// "Zufallskennwörter": puts one random password into the main dialog or writes a series
// of them into a text file.
class TForm6 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm6(AppContext& ctx, QWidget* parent = nullptr);
  ~TForm6() override;

  std::unique_ptr<Ui::TForm6> ui;

  void EnableFileControls();
  void DisableFileControls();
  void Button1Click();  // file dialog
  void Button2Click();  // "Weiter"

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();
  void Edit2Change();
  void updateSizeEstimate();
  bool writePasswordFile();
  bool createFileAskingForName();
  SaveDialogRequest fileDialogRequest() const;

  AppContext& ctx_;
  QString dialogFileName_;
};

}  // namespace losmark
