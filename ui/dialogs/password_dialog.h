// The boot manager's password prompt ("Wendrake Kennwort").
#pragma once
#include <QDialog>
#include <QValidator>
#include <memory>
#include <string>

namespace Ui {
class PasswordDialog;
}

// The boot manager compares the letters a-z without case: they are typed as capitals; every
// other character stays as typed.
class TUpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

class TFPassword : public QDialog {
  Q_OBJECT

 public:
  explicit TFPassword(QWidget* parent = nullptr);
  ~TFPassword() override;

  // The edit's text when the prompt last hid (whatever closed it), as typed.
  QString Password;
  // The same in the form the boot manager stores (code page 850).
  std::string StoredPassword() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::unique_ptr<Ui::PasswordDialog> ui_;
};

extern TFPassword* FPassword;
