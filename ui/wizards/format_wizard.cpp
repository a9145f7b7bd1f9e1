/*
 * Leads the user through formatting one table entry: a warning, the choice of a file system, then
 * the run and its result. TableRef and Index must be set before the dialog is shown, because
 * showing it fills the list from them. Each page step sets the button states and stores what
 * Forward and Back do next, so the sequence lives in those two stored functions. The format runs
 * synchronously inside the button click, and formatting_ blocks the ways of closing the dialog
 * until it returns.
 */
#include "ui/wizards/format_wizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include "engine/common/messages.h"
#include "engine/fs/fs_dispatch.h"
#include "engine/tables/partition_table.h"
#include "ui/dialog_frame.h"
#include "ui/busy_animation.h"
#include "ui/window_text.h"
#include "ui_format_wizard.h"

TFFormat* FFormat = nullptr;

namespace {

// The two status pictures: a green tick and a red cross, drawn here.
QPixmap StatusPicture(bool done) {
  QPixmap pixmap(40, 40);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(done ? QColor(0, 128, 0) : QColor(192, 0, 0));
  p.setPen(Qt::NoPen);
  p.drawEllipse(2, 2, 36, 36);
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (done) {
    p.drawPolyline(QPolygon({QPoint(11, 21), QPoint(18, 28), QPoint(29, 13)}));
  } else {
    p.drawLine(13, 13, 27, 27);
    p.drawLine(27, 13, 13, 27);
  }
  return pixmap;
}

}  // namespace

TFFormat::TFFormat(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::FormatWizard>()) {
  ui_->setupUi(this);
  UseFixedDialogFrame(this);
  setWindowTitle(UiText("Partition formatieren"));
  ui_->FLWarning->setText(UiText("Warnung:"));
  ui_->FWarning->setText(UiText("Wenn Sie die Partition formatieren werden alle vorhandenen Daten unwiderruflich zerstört! Formatieren?"));
  ui_->FLFileSystem->setTitle(UiText("Datei~s~ystem"));
  ui_->FLFormat->setText(UiText("Partition formatieren") + " ...");
  ui_->FBBack->setText("< " + UiText("~Z~urück"));
  ui_->FIWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
  ui_->Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
  ui_->FAnimate->SetFrames(1, 4);
  // Connected once for the life of the dialog; the pages exchange the stored function instead of
  // reconnecting. An empty function makes the click do nothing.
  connect(ui_->FBForward, &QPushButton::clicked, this, [this] {
    if (forward_) forward_();
  });
  connect(ui_->FBBack, &QPushButton::clicked, this, [this] {
    if (back_) back_();
  });
  connect(ui_->FBCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFFormat::~TFFormat() = default;

// Counts from 1, while the stacked pages count from 0.
int TFFormat::Page() const { return ui_->FPages->currentIndex() + 1; }
QListWidget* TFFormat::FileSystems() const { return ui_->FFileSystem; }
// Looks the button up by object name; nullptr when no button has that name.
QPushButton* TFFormat::Button(const char* name) const { return findChild<QPushButton*>(name); }
QWidget* TFFormat::StatusPicture() const { return ui_->FIFormat; }
TBusyAnimation* TFFormat::Animation() const { return ui_->FAnimate; }

void TFFormat::SetForward(std::function<void()> action) { forward_ = std::move(action); }
void TFFormat::SetBack(std::function<void()> action) { back_ = std::move(action); }

// Runs at each showing, so the list matches the current entry and the wizard starts again at the
// warning. Without a partition table or with Index out of range the list stays empty, which later
// keeps Forward disabled on the selection page.
void TFFormat::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  auto* table = dynamic_cast<TPartitionTable*>(TableOf(TableRef));
  ui_->FFileSystem->clear();
  if (table && Index < kMaxTableEntries) {
    const TTableEntry& entry = table->Entries[Index];
    TFileSystem preselected = TFileSystem::UNKNOWN;
    TFileSystem mapped = TFileSystem::UNKNOWN;
    // The preselection is found in three steps: the entry's partition ID, then the data on the
    // disk, then FAT16 as the default.
    if (PartitionIdToFileSystem(entry.ID, mapped) == rc::Ok) preselected = mapped;
    // The volume is read only for entries whose New is 0, and the file system found there counts
    // only if it is a FAT type.
    if (preselected == TFileSystem::UNKNOWN && entry.New == 0) {
      TFSData data;
      if (GetFSData(*table->Drive, TVolumeStart{entry.First, entry.First}, data) == rc::Ok && IsFATType(data.FileSystem))
        preselected = data.FileSystem;
    }
    if (preselected == TFileSystem::UNKNOWN) preselected = TFileSystem::FAT16;
    for (const TFormatChoice& choice : FormatChoices) {
      bool possible = false;
      // Offers just what the table reports as possible for this entry; a failed query drops the
      // choice like a "no".
      if (table->CanFormat(Index, choice.FileSystem, possible) == rc::Ok && possible)
        ui_->FFileSystem->addItem(QString::fromLatin1(choice.Name));
    }
    if (ui_->FFileSystem->count() > 0) {
      // Row 0 stays selected when the preselected file system is not among those offered, so a
      // list with items always has a current one.
      ui_->FFileSystem->setCurrentRow(0);
      for (int i = 0; i < ui_->FFileSystem->count(); ++i)
        for (const TFormatChoice& choice : FormatChoices)
          if (choice.FileSystem == preselected && ui_->FFileSystem->item(i)->text() == QLatin1String(choice.Name))
            ui_->FFileSystem->setCurrentRow(i);
    }
  }
  ShowWarningPage();
}

// Sets up every control it depends on, since it is reached both from a fresh showing and through
// Back. After an earlier run this turns "Schließen" into "Abbruch" again and re-enables Forward.
void TFFormat::ShowWarningPage() {
  ui_->FAnimate->hide();
  ui_->FAnimate->Stop();
  ui_->FBBack->setEnabled(false);
  SetBack(nullptr);
  ui_->FBForward->setEnabled(true);
  ui_->FBForward->setText(UiText("~W~eiter") + " >");
  SetForward([this] { ShowFileSystemPage(); });
  ui_->FBForward->setDefault(true);
  ui_->FBCancel->setText(UiText("Abbruch"));
  ui_->FBCancel->setDefault(false);
  ui_->FPages->setCurrentWidget(ui_->PWarning);
  ui_->FBForward->setFocus();
}

// Reached from the warning and, through Back, from the result page. The list is not refilled here,
// so the earlier selection is kept.
void TFFormat::ShowFileSystemPage() {
  ui_->FAnimate->hide();
  ui_->FAnimate->Stop();
  ui_->FBBack->setEnabled(true);
  SetBack([this] { ShowWarningPage(); });
  // With nothing to choose from, the format cannot be started.
  ui_->FBForward->setEnabled(ui_->FFileSystem->count() > 0);
  ui_->FBForward->setText(UiText("~F~ertig stellen"));
  SetForward([this] { FormatNow(); });
  ui_->FBForward->setDefault(true);
  ui_->FBCancel->setText(UiText("Abbruch"));
  ui_->FBCancel->setDefault(false);
  ui_->FPages->setCurrentWidget(ui_->PSelectFS);
  ui_->FFileSystem->setFocus();
}

// Formats the entry and turns the same page into the result page. The table is looked up again
// through TableRef; if it is no partition table, nothing has been changed yet when the method
// returns.
void TFFormat::FormatNow() {
  auto* table = dynamic_cast<TPartitionTable*>(TableOf(TableRef));
  if (!table) return;
  ui_->FAnimate->show();
  ui_->FAnimate->Start();
  ui_->FIFormat->hide();
  // Takes effect only after the run, when Back is enabled again.
  SetBack([this] { ShowFileSystemPage(); });
  ui_->FBCancel->setText(UiText("Abbruch"));
  // All three buttons are locked before the format starts, because events are still handled while
  // it runs.
  ui_->FBBack->setEnabled(false);
  ui_->FBForward->setEnabled(false);
  ui_->FBCancel->setEnabled(false);
  // Override cursors stack in Qt, so this needs exactly one restore; no return lies between the
  // two calls.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ui_->FPages->setCurrentWidget(ui_->PFormatFS);
  // Paints the page at once; a merely scheduled update would wait until events are next processed.
  repaint();

  // List items hold only the name, so it is translated back through FormatChoices. Without a
  // current item fs stays UNKNOWN and is passed on as such.
  TFileSystem fs = TFileSystem::UNKNOWN;
  if (const QListWidgetItem* item = ui_->FFileSystem->currentItem())
    for (const TFormatChoice& choice : FormatChoices)
      if (item->text() == QLatin1String(choice.Name)) fs = choice.FileSystem;
  // The flag encloses just the Format call: set any longer, it would also block closing from the
  // result page.
  formatting_ = true;
  const TResult result = table->Format(Index, fs);
  formatting_ = false;

  status_ = result == rc::Ok ? "StatusDone" : "StatusFail";
  // The :: is needed because the member StatusPicture hides the drawing function of the same name.
  ui_->FIFormat->setPixmap(::StatusPicture(result == rc::Ok));
  ui_->FIFormat->show();
  ui_->FAnimate->hide();
  ui_->FAnimate->Stop();
  QApplication::restoreOverrideCursor();
  ui_->FBBack->setEnabled(true);
  // Forward stays off after success and failure alike; another run has to go through Back and the
  // selection page, which enables it again.
  ui_->FBForward->setEnabled(false);
  ui_->FBForward->setDefault(false);
  ui_->FBCancel->setEnabled(true);
  ui_->FBCancel->setText(UiText("Schließen"));
  ui_->FBCancel->setDefault(true);
  ui_->FBCancel->setFocus();
  std::string name, text;
  table->GetName(name);
  table->GetEntryText(Index, text);
  // Called with the result on success too, together with the table's name and the entry's text.
  ShowError(1, result, name + ", " + text);
}

// While the format runs, the event processing between sector blocks must not let Esc or the
// close box hide the wizard and hand the windows behind it back to the user.
void TFFormat::keyPressEvent(QKeyEvent* event) {
  if (formatting_ && event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFFormat::closeEvent(QCloseEvent* event) {
  if (formatting_) {
    // An ignored close event leaves the window open.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Covers the Cancel button's signal and direct calls, which pass neither the key nor the close
// handler.
void TFFormat::reject() {
  if (formatting_) return;
  QDialog::reject();
}
