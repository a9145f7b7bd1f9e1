#include "ui/dialogs/copy_progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <cmath>

#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "engine/tables/partition_table.h"
#include "ui/dialog_frame.h"
#include "ui/busy_animation.h"
#include "ui/main/main_window.h"
#include "ui/qt_hooks.h"
#include "ui/standins/help_viewer.h"
#include "ui/window_text.h"
#include "ui_copy_progress_dialog.h"

TFCopy* FCopy = nullptr;

namespace {
constexpr int kHelpContext = 395;

QString EntryText(TableRef ref, std::uint8_t index) {
  std::string text;
  if (TTable* table = TableOf(ref)) table->GetEntryText(index, text);
  return StoredText(text);
}
}  // namespace

int CopyPerCent(std::uint32_t done, std::uint32_t total) {
  return total == 0 ? 0 : static_cast<int>(static_cast<std::uint64_t>(done) * 100 / total);
}

QString RemainingTimeText(std::uint32_t done, std::uint32_t total, std::int64_t elapsedSeconds) {
  if (done == 0 || elapsedSeconds < 10) return {};
  const auto rest = static_cast<std::int64_t>(
      std::llround(static_cast<double>(elapsedSeconds) / done * (static_cast<double>(total) - done)));
  if (rest <= 0) return {};
  const std::int64_t h = rest / 3600, m = rest % 3600 / 60, s = rest % 60;
  const QString amount = h > 0   ? QString::number(h) + " " + UiText("Stunden")
                         : m > 0 ? QString::number(m) + " " + UiText("Minuten")
                                 : QString::number(s) + " " + UiText("Sekunden");
  return UiText("Verbleibende Zeit") + ": " + amount;
}

std::uint8_t CopyProgress(void* userData, std::uint32_t done, std::uint32_t total, double) {
  TFCopy* f = *static_cast<TFCopy**>(userData);
  if (f->Status != rc::Ok) return f->Status;
  f->ProgressBar()->setValue(CopyPerCent(done, total));
  if (done > 0) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - f->CopyStart).count();
    const QString text = RemainingTimeText(done, total, elapsed);
    if (!text.isEmpty()) f->RestTime()->setText(text);
  }
  f->ProgressBar()->repaint();
  // Cancel can be pressed now; an ending signal cancels the copy, which then ends as a cancelled one.
  ProcessEventsInsideEngineCall();
  if (f->CancelPressed() || EndRequested()) f->Status = rc::Cancelled;
  return f->Status;
}

TFCopy::TFCopy(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CopyProgressDialog>()) {
  ui_->setupUi(this);
  UseFixedDialogFrame(this);
  // Application-modal while shown, without a loop of its own (the copy runs inside ShowModal):
  // Qt then refuses input and close requests to every other window of the program, and the window
  // manager keeps this window, transient for the main window, above it with the focus.
  setWindowModality(Qt::ApplicationModal);
  SetHelpContext(this, kHelpContext);
  setWindowTitle(UiText("Fortschritt"));
  ui_->FBCancel->setText(UiText("Abbruch"));
  ui_->FAnimate->SetFrames(21, 26);
  connect(ui_->FBCancel, &QPushButton::clicked, this, &TFCopy::reject);
}

TFCopy::~TFCopy() = default;

QProgressBar* TFCopy::ProgressBar() const { return ui_->FProgressBar; }
QLabel* TFCopy::RestTime() const { return ui_->FRestTime; }
QLabel* TFCopy::FromTo() const { return ui_->FLFromTo; }
QPushButton* TFCopy::CancelButton() const { return ui_->FBCancel; }

void TFCopy::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Status = rc::Ok;
  cancelled_ = false;
  setResult(0);
  ui_->FAnimate->Start();
  ui_->FProgressBar->setValue(0);
  ui_->FLTransferType->setText(UiText("Die Partition wird kopiert..."));
  ui_->FLFromTo->setText(UiText("Von") + " '" + EntryText(SourceRef, SourceIndex) + "' " + UiText("nach") + " '" +
                         EntryText(DestRef, DestIndex) + "'");
  ui_->FRestTime->clear();
}

void TFCopy::hideEvent(QHideEvent* event) {
  ui_->FAnimate->Stop();
  QDialog::hideEvent(event);
}

// Cancel, Esc and the close box all ask the copy to stop; the window hides when it has.
void TFCopy::reject() { cancelled_ = true; }

void TFCopy::closeEvent(QCloseEvent* event) {
  cancelled_ = true;
  event->ignore();
}

int TFCopy::ShowModal() {
  show();
  if (FMain) FMain->setEnabled(false);
  // Disabling the main window disables its child windows too, this one with Abbruch and Esc; a
  // window can be enabled again under a disabled parent.
  setEnabled(true);
  raise();
  activateWindow();
  QApplication::processEvents();
  Status = rc::Ok;
  auto* source = dynamic_cast<TPartitionTable*>(TableOf(SourceRef));
  TFCopy* self = this;
  std::uint32_t count = 0;
  CopyStart = std::chrono::steady_clock::now();
  Status = source ? source->CopyBegin(SourceIndex, DestRef, DestIndex, &self, CopyProgress, count) : rc::GeneralFailure;
  if (Status == rc::Ok) Status = source->CopyStep(count);
  if (Status == rc::Cancelled) {
    source->CopyEnd(SourceIndex, DestRef, DestIndex);
  } else if (Status == rc::Ok) {
    Status = source->CopyEnd(SourceIndex, DestRef, DestIndex, WriteTable);
  }
  if (Status != rc::Ok && Status != rc::Cancelled) ShowError(55, Status);
  const int result = Status == rc::Ok ? QDialog::Accepted : QDialog::Rejected;
  setResult(result);
  hide();
  if (FMain) FMain->setEnabled(true);
  return result;
}
