/*
 * Lists the keys of one settings section, copies selected ones into the main dialog's fields or
 * deletes them from the settings. ShowSection fills the list and stores the section name in the
 * window title, from which the buttons' handlers read it back. Every close goes through
 * closeEvent, which hands control back to the main dialog.
 */
#include "losmark/app/entries_window.h"

#include "ui_main_dialog.h"
#include "ui_entries_window.h"

#include "losmark/app/dialog_frame.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/main_dialog.h"
#include "losmark/core/settings_state.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace losmark {

TForm7::TForm7(AppContext& ctx, QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm7>()), ctx_(ctx) {
  ui->setupUi(this);
  UseDialogFrame(this);
  // The filter lets Return and Enter in the list act like Button3; a double click takes the same
  // path below.
  ui->ListBox1->installEventFilter(this);
  connect(ui->Button1, &QPushButton::clicked, this, &QWidget::close);
  connect(ui->Button3, &QPushButton::clicked, this, &TForm7::Button3Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm7::Button2Click);
  connect(ui->ListBox1, &QListWidget::itemDoubleClicked, this, &TForm7::Button3Click);
}

TForm7::~TForm7() = default;

void TForm7::ShowSection(const QString& section) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  StayAbove(this, ctx_.Form2);
  show();
  // The caption doubles as the section key: rewording it would make Button3Click match no field
  // and Button2Click delete from the wrong section.
  setWindowTitle(section);
  ui->ListBox1->clear();
  ui->ListBox1->addItems(ReadKeys(section));
  ui->ListBox1->setFocus();
}

void TForm7::setDeleteEnabled(bool enabled) { ui->Button2->setEnabled(enabled); }

bool TForm7::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->ListBox1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Button3Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm7::Button3Click() {
  if (!ctx_.Form2) return;
  QList<int> rows;
  for (const QListWidgetItem* item : ui->ListBox1->selectedItems()) rows.append(ui->ListBox1->row(item));
  if (rows.isEmpty()) return;
  // The selection may arrive in another order than the rows. Rows 4, 1, 2 become 1, 2, 4 and are
  // applied as 4, 2, 1, so the text of row 1 remains.
  std::sort(rows.begin(), rows.end());
  Ui::TForm2& main = *ctx_.Form2->ui;
  const QString section = windowTitle();
  // From the last to the first: the topmost selected entry is the one that stays.
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
    const QString entry = ui->ListBox1->item(*it)->text();
    if (section == kUserNames) {
      main.ComboBox1->setEditText(entry);
    } else if (section == kTemplates) {
      main.ComboBox2->setEditText(entry);
    } else if (section == kInfoTexts) {
      // Setting the text from code runs no look-up of the main dialog: done here.
      if (main.CheckBox13->isChecked()) ctx_.Form2->LinkedLookUp(entry, main.ComboBox1);
      main.ComboBox3->setEditText(entry);
    }
  }
  close();
}

void TForm7::Button2Click() {
  const QString section = windowTitle();
  for (const QListWidgetItem* item : ui->ListBox1->selectedItems()) {
    SettingsIni.DeleteKey(Bytes(section), Bytes(item->text()));
  }
  // Filled anew from the settings, so the list shows what is really left there.
  ui->ListBox1->clear();
  ui->ListBox1->addItems(ReadKeys(section));
}

void TForm7::closeEvent(QCloseEvent* event) {
  // The main dialog was disabled while this window was open.
  if (ctx_.Form2) {
    // Must come before the activation, which a disabled window would not accept.
    ctx_.Form2->setEnabled(true);
    ShowNormalAndActive(ctx_.Form2);
    ctx_.Form2->ReloadEntryLists();
  }
  event->accept();
}

}  // namespace losmark
