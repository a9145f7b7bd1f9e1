/*
 * Tells the user that the changes take effect only after a restart and offers to restart now or
 * close. It restarts nothing itself: the choice is just the dialog result, accepted for FBOk and
 * rejected for FBClose.
 */
#include "ui/dialogs/reboot_dialog.h"

#include "ui/dialog_frame.h"
#include "ui/window_text.h"
#include "ui_reboot_dialog.h"

TFReboot* FReboot = nullptr;

TFReboot::TFReboot(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::RebootDialog>()) {
  ui_->setupUi(this);
  UseFixedDialogFrame(this);
  setWindowTitle(UiText("Bestätigung"));
  ui_->FText->setText(UiText("Die Änderungen werden erst nach dem Neustart des Rechners wirksam!"));
  ui_->FBOk->setText(UiText("~N~eustart"));
  ui_->FBClose->setText(UiText("Schließen"));
  ui_->Image1->setPixmap(QPixmap(":/pictures/restart"));
  connect(ui_->FBOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->FBClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFReboot::~TFReboot() = default;
