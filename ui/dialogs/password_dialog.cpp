/*
 * Asks for a password, turning a-z into capitals during input. The field is emptied on each show
 * and copied to Password on each hide, from where StoredPassword() converts it.
 */
#include "ui/dialogs/password_dialog.h"

#include "engine/common/text_convert.h"
#include "ui/dialog_frame.h"
#include "ui/window_text.h"
#include "ui_password_dialog.h"

TFPassword* FPassword = nullptr;

// Rewrites the input in place and accepts it, so no character is refused: "aä1" becomes "Aä1".
QValidator::State TUpperCaseValidator::validate(QString& input, int&) const {
  fixup(input);
  return Acceptable;
}

void TUpperCaseValidator::fixup(QString& input) const {
  for (QChar& c : input)
    if (c >= QChar('a') && c <= QChar('z')) c = QChar(c.unicode() - 'a' + 'A');
}

TFPassword::TFPassword(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::PasswordDialog>()) {
  ui_->setupUi(this);
  UseFixedDialogFrame(this);
  setWindowTitle(UiText("Wendrake Kennwort"));
  ui_->FLPassword->setText(UiText("~K~ennwort:"));
  ui_->FBOk->setText(UiText("OK"));
  ui_->FBCancel->setText(UiText("Abbruch"));
  ui_->FImage->setPixmap(QPixmap(":/pictures/key"));
  ui_->FImage->adjustSize();
  ui_->FPassword->setValidator(new TUpperCaseValidator(ui_->FPassword));
  // 42 is the character code of the asterisk.
  ui_->FPassword->setStyleSheet("lineedit-password-character: 42");
  connect(ui_->FBOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->FBCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFPassword::~TFPassword() = default;

// Goes from UTF-8 through code page 1252, since the last step expects ANSI text.
std::string TFPassword::StoredPassword() const { return AnsiToOemText(Utf8ToCp1252(Password.toStdString())); }

void TFPassword::showEvent(QShowEvent* event) {
  ui_->FPassword->clear();
  ui_->FPassword->setFocus();
  QDialog::showEvent(event);
}

// Runs after Cancel too, so a filled Password doesn't mean that the user confirmed.
void TFPassword::hideEvent(QHideEvent* event) {
  Password = ui_->FPassword->text();
  QDialog::hideEvent(event);
}
