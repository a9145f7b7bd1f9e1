/*
 * Derives passwords through Form2 and gathers them in PrintListIni, which lives from FormShow to
 * closeEvent. Showing hides Form2, loads the list file and empties the fields; closing drops the
 * list and brings Form2 back. Button1Click and Button4Click share one derivation path, told apart
 * by DeriveOnly. The program fills RichEdit1 from PrintListIni, while copying and printing read
 * RichEdit1, the user's own edits included.
 */
#include "losmark/app/password_list_window.h"

#include "ui_main_dialog.h"
#include "ui_password_list_window.h"

#include "losmark/app/dialog_frame.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/print_list.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/version.h"
#include "losmark/core/errors.h"
#include "losmark/core/password_list.h"
#include "losmark/core/settings_file.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace losmark {

namespace {

QStringList itemsOf(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

}  // namespace

TForm3::TForm3(AppContext& ctx, QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm3>()), ctx_(ctx) {
  ui->setupUi(this);
  UseDialogFrame(this);
  for (QComboBox* box : {ui->ComboBox1, ui->ComboBox3}) box->lineEdit()->setMaxLength(255);
  // The derived password is set by the program only and may be longer than any limit.
  ui->Edit1->setMaxLength(std::numeric_limits<int>::max());
  ui->RichEdit1->setReadOnly(false);

  // Keys reach the window before its controls.
  installEventFilter(this);
  // findChildren sees only widgets that exist now, so this must follow setupUi.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  connect(ui->Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  connect(ui->Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &QWidget::close);
  // Both signals come from user input only, so setEditText in FormShow starts no look-up.
  connect(ui->ComboBox3->lineEdit(), &QLineEdit::textEdited, this, &TForm3::ComboBox3Change);
  connect(ui->ComboBox3, &QComboBox::textActivated, this, &TForm3::ComboBox3Change);
}

TForm3::~TForm3() = default;

void TForm3::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, as when a minimized window is restored;
  // running FormShow then would throw away the collected list.
  if (!event->spontaneous()) FormShow();
}

void TForm3::FormShow() {
  setWindowTitle(BuildCaption());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the window: with a free area of 1920x1080 and a window of 400x300, (959,539) -
    // (199,149) puts the corner at (760,390).
    move(screen->availableGeometry().center() - rect().center());
  }
  StayAbove(this, ctx_.Form2);
  if (ctx_.Form2) ctx_.Form2->hide();
  PrintListIni = std::make_unique<TSettingsIni>();
  std::string text;
  LoadFileToString(QFile::encodeName(ctx_.programFolder + u'/' + QLatin1String(PasswordListFileName)).toStdString(),
                   text);
  ParsePasswordList(text, *PrintListIni);
  // What was parsed stays out of sight until the first added password makes showList write the
  // whole list.
  ui->RichEdit1->clear();
  CopyEntryListsToListForm();
  ui->ComboBox3->setEditText(QString());
  ui->ComboBox1->setEditText(QString());
  ui->Edit1->clear();
  ui->Edit2->clear();
  ui->CheckBox3->setChecked(false);
}

void TForm3::closeEvent(QCloseEvent* event) {
  // Without PrintListIni, Button4Click returns at once until the next show.
  PrintListIni.reset();
  ui->RichEdit1->clear();
  if (ctx_.Form2) ShowNormalAndActive(ctx_.Form2);
  event->accept();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  // A disabled window takes no keys.
  if (event->type() == QEvent::KeyPress && isEnabled()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf is false for a widget in another window, such as an open drop-down list, so
    // Enter there keeps its usual effect. Elsewhere Enter acts as Button4 and the control does not
    // see the key.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && widget && (widget == this || isAncestorOf(widget))) {
      ui->Button4->setFocus();
      Button4Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm3::CopyEntryListsToListForm() {
  if (!ctx_.Form2) return;
  setItemsKeepingText(ui->ComboBox1, itemsOf(ctx_.Form2->ui->ComboBox1));
  setItemsKeepingText(ui->ComboBox3, itemsOf(ctx_.Form2->ui->ComboBox3));
}

void TForm3::Button1Click() {
  // Makes Button4Click show the password in Edit1 but leave the list alone.
  DeriveOnly = 1;
  Button4Click();
}

void TForm3::Button4Click() {
  if (!ctx_.Form2 || !PrintListIni) return;
  const std::optional<QString> password = ctx_.Form2->DeriveFromFields(
      {this, ui->ComboBox3, ui->ComboBox1, ui->Edit2, ui->Edit1, [this] { CopyEntryListsToListForm(); }});
  if (!password) {
    DeriveOnly = 0;  // the failed check adds nothing; the next derivation adds again
    return;
  }
  ui->Edit1->setText(*password);
  if (DeriveOnly != 1) {
    // Stays unset when CheckBox3 is off, which differs from a ticked box with an empty Edit2: that
    // passes an empty string.
    std::optional<std::string> general;
    if (ui->CheckBox3->isChecked()) general = Bytes(ui->Edit2->text());
    AddPasswordListEntry(*PrintListIni, Bytes(ui->ComboBox3->currentText()), Bytes(ui->ComboBox1->currentText()),
                         Bytes(*password), general);
    showList();
  }
  DeriveOnly = 0;
}

// Rebuilds the whole text, so anything typed into RichEdit1 since the last call is replaced.
void TForm3::showList() { ui->RichEdit1->setPlainText(Text(PasswordListText(*PrintListIni))); }

void TForm3::ComboBox3Change() {
  if (ctx_.Form2 && ctx_.Form2->ui->CheckBox13->isChecked()) {
    ctx_.Form2->LinkedLookUp(ui->ComboBox3->currentText(), ui->ComboBox1);
  }
}

void TForm3::Button5Click() { QGuiApplication::clipboard()->setText(ui->RichEdit1->toPlainText()); }

void TForm3::Button2Click() {
  QStringList lines = ui->RichEdit1->toPlainText().split(u'\n');
  // An exception must not leave a Qt slot, so a failed print ends in a message here.
  try {
    PrintPasswordList(lines);
  } catch (const std::exception& error) {
    ShowException(*ctx_.dialogs, this, error);
  }
}

}  // namespace losmark
