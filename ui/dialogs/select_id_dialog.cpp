/*
 * Lets the user pick a partition type from a list whose rows begin with the ID as two hex digits.
 * SelectedID carries the value both ways: showEvent turns it into the current row, and done reads
 * it back from that row before the dialog closes.
 */
#include "ui/dialogs/select_id_dialog.h"

#include <QShowEvent>

#include "engine/tables/partition_types.h"
#include "engine/tables/table_text.h"
#include "ui/dialog_frame.h"
#include "ui/standins/help_viewer.h"
#include "ui/window_text.h"
#include "ui_select_id_dialog.h"

TFSelectID* FSelectID = nullptr;

namespace {
constexpr int kHelpContext = 430;
}

TFSelectID::TFSelectID(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::SelectIdDialog>()) {
  ui_->setupUi(this);
  UseFixedDialogFrame(this);
  SetHelpContext(this, kHelpContext);
  setWindowTitle(UiText("Partitionstyp auswählen"));
  ui_->FLListBox->setTitle(UiText("Partitions~t~yp"));
  ui_->FBOk->setText(UiText("OK"));
  ui_->FBCancel->setText(UiText("Abbruch"));
  ui_->FBHelp->setText(UiText("~H~ilfe"));
  // The first two characters of a row must stay the hex ID, since showEvent and done both cut it
  // out with left(2).
  for (const char* row : PartitionTypeNames) ui_->FListBox->addItem(QString::fromLatin1(row));
  connect(ui_->FBOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->FBCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->FBHelp, &QPushButton::clicked, this, [] { HelpViewer().ShowContext(kHelpContext); });
  connect(ui_->FListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

TFSelectID::~TFSelectID() = default;

QListWidget* TFSelectID::ListBox() const { return ui_->FListBox; }

void TFSelectID::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, such as a restore after minimising, and must
  // not move the box.
  if (!event->spontaneous()) CentreOnScreen(this);  // on the screen, not over the partition dialog
  // The last matching row wins: E4h names two types.
  const QString id = QString::fromStdString(HexByte(SelectedID));
  // An ID without a row of its own selects the first row.
  int row = 0;
  for (int i = 0; i < ui_->FListBox->count(); ++i)
    if (ui_->FListBox->item(i)->text().left(2) == id) row = i;
  ui_->FListBox->setCurrentRow(row);
  ui_->FListBox->setFocus();
}

// Accept and reject both end here, so SelectedID changes on Cancel too and callers must look at
// the result first.
void TFSelectID::done(int result) {
  if (const QListWidgetItem* item = ui_->FListBox->currentItem())
    SelectedID = static_cast<std::uint8_t>(HexToWord(item->text().left(2).toStdString()) & 0xFF);
  QDialog::done(result);
}
