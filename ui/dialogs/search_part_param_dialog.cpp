/*
 * Measures how far one partition may shrink or grow while a small application-modal box is on
 * screen. The caller sets TableRef and Index and calls ShowModal, which runs Analyse on the same
 * thread and returns its result; after Accepted the answers stand in Entry, the two limits and the
 * two sizes. The box is shown with show() and not exec(), so no event loop of its own waits for
 * the user.
 */
#include "ui/dialogs/search_part_param_dialog.h"

#include <QApplication>

#include "engine/tables/partition_table.h"
#include "ui/busy_animation.h"
#include "ui/window_text.h"
#include "ui_search_part_param_dialog.h"

TFSearchPartParam* FSearchPartParam = nullptr;

TFSearchPartParam::TFSearchPartParam(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SearchPartParamDialog>()) {
  ui_->setupUi(this);
  // On top, without system menu or close box: it closes by itself.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setFixedSize(size());
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(UiText("Eigenschaften von Partition"));
  ui_->FLabel->setText(UiText("Partition wird untersucht") + "...");
  ui_->FAnimate->SetFrames(1, 8);
}

TFSearchPartParam::~TFSearchPartParam() = default;

TBusyAnimation* TFSearchPartParam::Animation() const { return ui_->FAnimate; }

int TFSearchPartParam::ShowModal() {
  show();
  ui_->FAnimate->Start();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents();  // the box paints before the analysis holds the thread
  const int result = Analyse();
  QApplication::restoreOverrideCursor();
  ui_->FAnimate->Stop();
  hide();
  setResult(result);
  return result;
}

int TFSearchPartParam::Analyse() {
  auto* table = dynamic_cast<TPartitionTable*>(TableOf(TableRef));
  // Both refusals leave the limits and sizes as they were, so after Rejected they may still hold
  // an earlier run's values.
  if (!table) return QDialog::Rejected;
  if (table->GetEntry(Index, Entry) != rc::Ok) return QDialog::Rejected;
  LowLimit = table->FirstSector;
  HighLimit = table->LastSector;
  std::uint32_t minSize = 0, maxSize = 0;
  if (table->GetSizeLimits(Index, minSize, maxSize) == rc::Ok) {
    MinSize = minSize;
    MaxSize = maxSize;
  } else {
    // Without an analysis the partition may only grow.
    MinSize = Entry.Last - Entry.First + 1;
    // Both limits are inclusive, hence the + 1: sectors 63 to 1062 make 1000.
    MaxSize = HighLimit - LowLimit + 1;
  }
  return QDialog::Accepted;
}
