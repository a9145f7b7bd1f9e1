/*
 * Builds the dialog once in the constructor and reloads it from the settings whenever the program
 * shows it. The check boxes drive much of the state: a changed box runs its toggled handler,
 * whether a click or code changed it. Those handlers share SaveSettings, which decides whether
 * options and entries are written, so FormShow must load the saving switch before the other boxes.
 * A derivation runs from the input fields through DeriveFromFields, which remembers entries and
 * checks the input, into Edit1, and may start a countdown that empties the fields again. While
 * another window waits above, the dialog is disabled, and its key and close handling depend on
 * that.
 */
#include "losmark/app/main_dialog.h"

#include "ui_main_dialog.h"

#include "losmark/app/dialog_frame.h"
#include "losmark/app/autostart.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/tray_window.h"
#include "losmark/app/random_password_window.h"
#include "losmark/app/entries_window.h"
#include "losmark/app/version.h"
#include "losmark/core/derivation.h"
#include "losmark/core/directives.h"
#include "losmark/core/errors.h"
#include "losmark/core/number_text.h"
#include "losmark/core/random_password.h"
#include "losmark/core/settings_state.h"

#include <QCloseEvent>
#include <QCollator>
#include <QFileInfo>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLocale>

#include <QGuiApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QTabBar>
#include <QValidator>

#include <algorithm>
#include <limits>

namespace losmark {

namespace {

// %1 takes the seconds left: Button4Click fills in 60, Timer1Timer one less than CountdownSeconds.
const QString kCountdownText = QStringLiteral("Alle Felder werden in %1 Sekunden gelöscht!");

// The class library's alphabetical order: letter case ignored.
void sortLikeAnsi(QStringList& items) {
  // German is asked for by name, so the order does not follow the language of the desktop.
  QCollator collator(QLocale(QLocale::German, QLocale::Germany));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Entries that compare equal, such as "Anna" and "anna", keep the order in which ReadKeys gave
  // them.
  std::stable_sort(items.begin(), items.end(),
                   [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

// LengthChange calls this inside its try block, so a ConversionError from either length field ends
// in the same message.
int wholeNumber(const QLineEdit* edit) { return StrToInt(Bytes(edit->text())); }

// A typing limit that leaves text set by the program whole (setText is not validated):
// the field's own maximum would cut a long derived password.
class TypingLimit : public QValidator {
 public:
  TypingLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  // With a limit of 255, a text of 255 passes and one of 256 is refused. QString counts UTF-16
  // units, so a character outside the basic plane counts as two.
  State validate(QString& input, int&) const override { return input.size() > limit_ ? Invalid : Acceptable; }

 private:
  int limit_;
};

// Tabs with half the style's space beside their captions, so the row needs a less
// drastic font cut to fit.
class TightTabs : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    // Only the space beside a tab's caption changes, 24 becoming 12; the other metrics pass
    // through as the base style gives them.
    return metric == PM_TabBarTabHSpace ? value / 2 : value;
  }
};

}  // namespace

void setItemsKeepingText(QComboBox* box, const QStringList& items) {
  // clear() also empties the edit line and addItems() may select the first item, so the typed text
  // is saved here and put back afterwards.
  const QString typed = box->currentText();
  // The former state is kept and restored instead of a plain false, so a caller that has already
  // blocked the box finds it still blocked.
  const bool blocked = box->blockSignals(true);
  box->clear();
  box->addItems(items);
  box->setEditText(typed);
  box->blockSignals(blocked);
}

// Timer1 is a child of the dialog, so Qt deletes it. The defaults are set before the option and
// generator handlers are connected, which keeps the set-up from running them.
TForm2::TForm2(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm2>()), Timer1(new QTimer(this)), ctx_(ctx) {
  ui->setupUi(this);
  UseDialogFrame(this);
  for (QComboBox* box : {ui->ComboBox1, ui->ComboBox2, ui->ComboBox3}) box->lineEdit()->setMaxLength(255);
  fitTabCaptions();
  // Lifts the length limit itself, because a QLineEdit maximum also cuts text set by setText;
  // typing is limited by the validator alone.
  ui->Edit1->setMaxLength(std::numeric_limits<int>::max());
  ui->Edit1->setValidator(new TypingLimit(255, ui->Edit1));
  ui->Button11->hide();
  ui->UpDown1->setRange(1, 255);
  ui->UpDown1->setPosition(4);
  ui->UpDown2->setRange(1, 255);
  ui->UpDown2->setPosition(12);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);

  // Keys reach the window before its controls.
  installEventFilter(this);
  // findChildren searches all levels, so controls inside the tab pages are covered as well. A
  // widget created after this line would need the filter installed separately.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  connect(ui->Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
  connect(ui->Button11, &QPushButton::clicked, this, &TForm2::Button11Click);
  connect(ui->Button1, &QPushButton::clicked, this, [this] { HideBehindTrayIcon(ctx_, this); });
  // Ending the program means closing Form1: main quits the event loop on its closed signal.
  connect(ui->Button8, &QPushButton::clicked, this, [this] {
    if (ctx_.Form1) ctx_.Form1->close();
  });
  connect(ui->Button2, &QPushButton::clicked, this, [this] { openEntries(kUserNames); });
  connect(ui->Button3, &QPushButton::clicked, this, [this] { openEntries(kInfoTexts); });
  connect(ui->Button7, &QPushButton::clicked, this, [this] { openEntries(kTemplates); });
  // Typing and choosing an item change the info text; setting it from code does not.
  connect(ui->ComboBox3->lineEdit(), &QLineEdit::textEdited, this, &TForm2::ComboBox3Change);
  connect(ui->ComboBox3, &QComboBox::textActivated, this, &TForm2::ComboBox3Change);
  connectOptionBoxes();
  connectGeneratorTab();
  connectCommands();
}

// Defined here because unique_ptr needs the complete Ui::TForm2 to delete it, and the header only
// declares that class.
TForm2::~TForm2() = default;

// The layout was made for a smaller font than the desktop's default, so the dialog takes
// that size. The tab row must show all four captions in full at the window's fixed width
// (no scroll arrows, nothing elided): its font shrinks until the row fits.
void TForm2::fitTabCaptions() {
  QFont smaller = font();
  // QFontInfo gives a point size even for a font set in pixels, where QFont itself returns -1.
  // qMin only ever shrinks: 10 becomes 8, while 7 stays 7.
  smaller.setPointSizeF(qMin(QFontInfo(smaller).pointSizeF(), 8.0));
  setFont(smaller);
  QTabBar* bar = ui->PageControl1->tabBar();
  // Owned by the dialog, so it outlives the bar.
  auto* style = new TightTabs(QStyleFactory::create(bar->style()->name()));
  style->setParent(this);
  bar->setStyle(style);
  bar->setUsesScrollButtons(false);
  bar->setElideMode(Qt::ElideNone);
  // Forces the pending layout now, so that the width read on the next line is the one the tab row
  // really gets.
  layout()->activate();
  const int room = ui->PageControl1->width();
  QFont tabFont = smaller;
  // size is the font size already in effect. Starting at 8.0, the first pass sets 7.5 and the last
  // possible one, at 6.5, sets 6.0; there the loop ends even if the row is still too wide.
  for (qreal size = smaller.pointSizeF(); size > 6.0 && bar->sizeHint().width() > room; size -= 0.5) {
    tabFont.setPointSizeF(size - 0.5);
    bar->setFont(tabFont);
  }
}

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, for instance on restoring a minimised window.
  // Reloading then would replace what the user has set but not saved.
  if (event->spontaneous()) return;
  if (!centred_) {
    // Centred at the first show only, so a place the user has moved the dialog to is kept later.
    centred_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      // On a free area of 1920 x 1040 at the origin, a dialog of 600 x 400 goes to (959, 519) -
      // (299, 199) = (660, 320).
      move(screen->availableGeometry().center() - rect().center());
    }
  }
  FormShow();
}

// The frame's close button only hides the dialog, as "Minimieren" does; while a side
// window keeps the dialog disabled it does nothing. A close by the program itself goes
// through: the end of the program closes every window and would stop at a refusal.
void TForm2::closeEvent(QCloseEvent* event) {
  // A close event arrives accepted, so returning without touching it lets the window close.
  if (!event->spontaneous()) return;
  event->ignore();
  if (isEnabled()) HideBehindTrayIcon(ctx_, this);
}

// While a window waits above the greyed dialog (a side window, a question), a click on the dialog
// still makes the window manager activate it; the activation goes back to the waiting window, so
// that typing reaches it and not the disabled dialog.
void TForm2::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || isEnabled() || !isActiveWindow()) return;
  if (QWidget* waiting = WindowWaitingAbove(this)) {
    // Waits until the current activation has been handled. The waiting window is the timer's
    // context, so nothing runs if it is destroyed first, and one hidden in the meantime is left
    // alone.
    QTimer::singleShot(0, waiting, [waiting] {
      if (waiting->isVisible()) waiting->activateWindow();
    });
  }
}

void TForm2::FormShow() {
  setWindowTitle(BuildCaption());
  ui->Label14->setText(QStringLiteral("Losmark ") + ShortVersion());
  ui->Button14->setText(QFileInfo::exists(ctx_.programFolder + QStringLiteral("/hilfe.htm"))
                            ? QStringLiteral("Hilfe [offline verfügbar]")
                            : QStringLiteral("Hilfe [online verfügbar]"));

  setBoxFromOption(ui->CheckBox9, QStringLiteral("Speichern"));
  // The handler of CheckBox9 runs only if the box changes, so SaveSettings is set here as well,
  // before the handlers below read it.
  SaveSettings = ui->CheckBox9->isChecked() ? 1 : 0;
  setBoxFromOption(ui->CheckBox3, QStringLiteral("Codiert"));
  // Called directly too, because no handler runs when the box already had the stored state.
  showOutputHidden(ui->CheckBox3->isChecked());
  setBoxFromOption(ui->CheckBox4, QStringLiteral("Name-Eintrag"));
  setBoxFromOption(ui->CheckBox5, QStringLiteral("Info-Eintrag"));
  setBoxFromOption(ui->CheckBox1, QStringLiteral("Name/Kennwort-Eintrag"));
  if (SaveSettings == 1) setSavingControls(true);
  setBoxFromOption(ui->CheckBox2, QStringLiteral("Zufall-Gross"));
  setBoxFromOption(ui->CheckBox6, QStringLiteral("Zufall-Klein"));
  setBoxFromOption(ui->CheckBox7, QStringLiteral("Zufall-Zahl"));
  setBoxFromOption(ui->CheckBox8, QStringLiteral("Zufall-Sonder"));
  setBoxFromOption(ui->CheckBox10, QStringLiteral("Zufall-Zeichen"));
  ui->Edit3->setEnabled(ui->CheckBox10->isChecked());
  setBoxFromOption(ui->CheckBox11, QStringLiteral("Countdown"));
  // If the stored option ticks a clear box, the handler also writes the autostart entry again.
  setBoxFromOption(ui->CheckBox12, QStringLiteral("Autostart"));
  // Loaded after CheckBox4 and CheckBox5: if it changes while saving is on, its handler gives both
  // boxes its own state, whatever was loaded into them above.
  setBoxFromOption(ui->CheckBox13, QStringLiteral("Zusammenhang"));

  ui->Edit3->setText(ReadText(kOptions, QStringLiteral("Eigener-String"), QString()));
  // Each setText runs LengthChange against the other field. Loading 20 and 30 over 4 and 12 first
  // lifts the maximum to 20 along with the minimum, then the next line sets it to 30.
  ui->Edit5->setText(ReadText(kOptions, QStringLiteral("Min-Laenge"), QStringLiteral("4")));
  ui->Edit6->setText(ReadText(kOptions, QStringLiteral("Max-Laenge"), QStringLiteral("12")));

  ReloadEntryLists();
  ui->Button1->setFocus();
}

// A box set to another state runs its handler, as a click would.
void TForm2::setBoxFromOption(QCheckBox* box, const QString& key) { box->setChecked(OptionOn(key)); }

void TForm2::writeOptionWhileSaving(const QString& key, bool on) {
  // With saving off the box still takes effect, but only until FormShow loads the stored option
  // again.
  if (SaveSettings == 1) WriteText(kOptions, key, BoolText(on));
}

void TForm2::setSavingControls(bool savingOn) {
  for (QWidget* w : std::initializer_list<QWidget*>{ui->CheckBox1, ui->CheckBox4, ui->CheckBox5, ui->CheckBox12}) {
    w->setEnabled(savingOn);
  }
  // main creates Form7 after this dialog, hence the check.
  if (ctx_.Form7) ctx_.Form7->setDeleteEnabled(savingOn);
  // The reverse of the boxes above: deleting everything is offered only while saving is off.
  ui->Button10->setEnabled(!savingOn);
}

void TForm2::showOutputHidden(bool hidden) {
  if (hidden) {
    // Shown as blanks: the field's length stays visible, the password does not.
    ui->Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 32;"));
    // Only the display changes; text() still returns the real password.
    ui->Edit1->setEchoMode(QLineEdit::Password);
  } else {
    ui->Edit1->setEchoMode(QLineEdit::Normal);
    ui->Edit1->setStyleSheet(QString());
  }
  ui->Edit1->setEnabled(!hidden);
}

void TForm2::ReloadEntryLists() {
  QStringList users = ReadKeys(kUserNames);
  sortLikeAnsi(users);
  setItemsKeepingText(ui->ComboBox1, users);
  // The templates are not sorted; they stay in the order ReadKeys returns.
  setItemsKeepingText(ui->ComboBox2, ReadKeys(kTemplates));
  QStringList infos = ReadKeys(kInfoTexts);
  sortLikeAnsi(infos);
  setItemsKeepingText(ui->ComboBox3, infos);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  // A QLabel has no clicked signal, so releasing the mouse over it stands in for one.
  if (watched == ui->Label20 && event->type() == QEvent::MouseButtonRelease) {
    Label20Click();
    return true;
  }
  // A disabled dialog takes no keys: a side window is open over it.
  if (event->type() == QEvent::KeyPress && isEnabled()) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf is true only within the same window, so keys of a separate window parented to
    // the dialog are left alone. Returning true ends the event here; otherwise it would climb to
    // the parent widgets and be handled again.
    if (widget && (widget == this || isAncestorOf(widget)) && FormKeyPress(static_cast<QKeyEvent*>(event)->key())) {
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TForm2::FormKeyPress(int key) {
  if (key == Qt::Key_Escape) {
    HideBehindTrayIcon(ctx_, this);
    return true;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  QWidget* current = ui->PageControl1->currentWidget();
  if (current == ui->TabSheet1) {
    // The focus moves before the derivation, because a failed check puts it on the field to fill
    // in, and that must be the last word.
    ui->Button4->setFocus();
    Button4Click();
    return true;
  }
  if (current == ui->TabSheet2) {
    // This tab holds two generators, and the focus decides which one Enter starts: the name
    // transformer from its own controls, Form6 from anywhere else. The combo box and its edit line
    // are both tested, as either may hold the focus.
    QWidget* focus = focusWidget();
    const bool transformer = focus == ui->ComboBox2 || focus == ui->ComboBox2->lineEdit() || focus == ui->Button7 ||
                             focus == ui->CheckBox1 || focus == ui->Edit4;
    if (transformer) {
      ui->Button6->setFocus();
      Button6Click();
    } else {
      ui->Button5->setFocus();
      if (ctx_.Form6) ctx_.Form6->show();
    }
    return true;
  }
  return false;
}

std::optional<QString> TForm2::DeriveFromFields(const DerivationFields& fields) {
  const std::string info = Bytes(fields.info->currentText());
  // Character set and length come from the raw info text; only afterwards does StripDirectives
  // take the directives out of what enters the derivation.
  const std::string charset = GetDirectiveCharset(info, DerivationAlphabet);
  // Cleared before any check, so that a failed one leaves no older password beside the new inputs.
  fields.output->clear();
  const QString user = fields.user->currentText();
  const std::string u = Bytes(user);
  const std::string g = Bytes(fields.general->text());
  int len = 0;
  // A length that cannot be converted ends the derivation before any entry is remembered.
  try {
    len = GetDirectiveLength(info);
  } catch (const ConversionError& error) {
    ShowException(*ctx_.dialogs, fields.window, error);
    return std::nullopt;
  }
  const std::string i = StripDirectives(info);

  // Entries are remembered before the checks below, so a user name is kept even if the general
  // password is missing.
  if (SaveSettings == 1) {
    if (!i.empty() && ui->CheckBox5->isChecked()) {
      const bool linked = ui->CheckBox4->isChecked() && ui->CheckBox13->isChecked();
      // The key is the full info text with its directives, so choosing it later brings them back.
      // In linked mode "shop" is stored with the user name "anna" as its value for LinkedLookUp to
      // find, otherwise with an empty value.
      WriteText(kInfoTexts, fields.info->currentText(), linked ? user : QString());
    }
    if (!u.empty() && ui->CheckBox4->isChecked()) WriteText(kUserNames, user, QString());
  }
  ReloadEntryLists();
  if (fields.afterReload) fields.afterReload();

  const auto refuse = [&](const QString& text, QWidget* field) {
    ShowAchtung(*ctx_.dialogs, fields.window, text);
    field->setFocus();
    return std::nullopt;
  };
  // Tests the stripped text, so an info made up of directives alone counts as empty. Only the
  // first missing field is reported.
  if (i.empty()) return refuse(QStringLiteral("Bitte geben Sie die Zusatzinfos ein."), fields.info);
  if (u.empty()) return refuse(QStringLiteral("Bitte geben Sie den Benutzernamen ein."), fields.user);
  if (g.empty()) return refuse(QStringLiteral("Bitte geben Sie das allgemeine Kennwort ein."), fields.general);

  // Lengths in bytes after conversion, without the directives: "anna", "geheim" and "shop" give 4
  // + 6 + 4 = 14.
  const int n = int(u.size() + g.size() + i.size());
  return Text(DerivePassword(u, g, i, charset, n, len));
}

void TForm2::Button4Click() {
  // The last member is an empty function, since this dialog's own lists need nothing more after
  // the reload.
  const std::optional<QString> password = DeriveFromFields({this, ui->ComboBox3, ui->ComboBox1, ui->Edit2, ui->Edit1, {}});
  if (!password) return;
  ui->Edit1->setText(*password);

  // A ticked box means no countdown; a clear one starts it.
  if (!ui->CheckBox11->isChecked()) {
    // A further derivation during a countdown gives the fields the full minute again.
    Timer1->stop();
    Timer1->start();
    CountdownSeconds = 60;
    ui->Label13->setText(kCountdownText.arg(60));
    ui->Button11->show();
  }
}

void TForm2::Timer1Timer() {
  // The count is shown as it will be after this tick: the first one finds 60 and shows 59. On the
  // tick that finds 0 the text is cleared again just below, before it can be painted.
  ui->Label13->setText(kCountdownText.arg(CountdownSeconds - 1));
  if (CountdownSeconds == 0) {
    ui->Label13->clear();
    ui->ComboBox1->setEditText(QString());
    ui->Edit1->clear();
    ui->Edit2->clear();
    ui->ComboBox3->setEditText(QString());
    Timer1->stop();
    // The decrement below makes this 59; Button4Click sets 60 again before the next countdown.
    CountdownSeconds = 60;
    ui->Button11->hide();
  }
  --CountdownSeconds;
}

void TForm2::Button11Click() {
  // Ends the countdown without emptying the fields, so the password stays until something else
  // clears it.
  Timer1->stop();
  ui->Label13->clear();
  ui->Button11->hide();
}

void TForm2::ComboBox3Change() {
  if (ui->CheckBox13->isChecked()) LinkedLookUp(ui->ComboBox3->currentText(), ui->ComboBox1);
}

void TForm2::LinkedLookUp(const QString& info, QComboBox* userBox) {
  const QString user = ReadText(kInfoTexts, info, userBox->currentText());
  userBox->setEditText(user);
  // The linked look-up remembers the name whatever the saving switch says.
  if (!user.isEmpty() && ReadText(kOptions, QStringLiteral("Name-Eintrag"), QStringLiteral("1")) != QStringLiteral("0")) {
    WriteText(kUserNames, user, QString());
  }
  QStringList users = ReadKeys(kUserNames);
  sortLikeAnsi(users);
  setItemsKeepingText(ui->ComboBox1, users);
}

void TForm2::connectOptionBoxes() {
  connect(ui->CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
    showOutputHidden(on);
    writeOptionWhileSaving(QStringLiteral("Codiert"), on);
  });
  connect(ui->CheckBox4, &QCheckBox::toggled, this,
          [this](bool on) { writeOptionWhileSaving(QStringLiteral("Name-Eintrag"), on); });
  connect(ui->CheckBox5, &QCheckBox::toggled, this,
          [this](bool on) { writeOptionWhileSaving(QStringLiteral("Info-Eintrag"), on); });
  connect(ui->CheckBox11, &QCheckBox::toggled, this,
          [this](bool on) { writeOptionWhileSaving(QStringLiteral("Countdown"), on); });
  connect(ui->CheckBox13, &QCheckBox::toggled, this, [this](bool on) {
    // With saving off, linking leaves the two entry boxes as they are.
    if (SaveSettings != 1) return;
    WriteText(kOptions, QStringLiteral("Zusammenhang"), BoolText(on));
    // Both calls run the boxes' own handlers, which store the two options.
    ui->CheckBox4->setChecked(on);
    ui->CheckBox5->setChecked(on);
  });
  connect(ui->CheckBox12, &QCheckBox::toggled, this, [this](bool on) {
    // The autostart entry follows the box at once; only the option that records it depends on
    // saving.
    if (on) {
      WriteRunValue(ctx_);
    } else {
      DeleteRunValue(ctx_);
    }
    writeOptionWhileSaving(QStringLiteral("Autostart"), on);
  });
  connect(ui->CheckBox9, &QCheckBox::toggled, this, [this](bool on) {
    // Written directly, because writeOptionWhileSaving would drop the change on switching on, when
    // SaveSettings is still 0.
    WriteText(kOptions, QStringLiteral("Speichern"), BoolText(on));
    SaveSettings = on ? 1 : 0;
    setSavingControls(on);
  });
}

void TForm2::connectGeneratorTab() {
  const std::initializer_list<std::pair<QCheckBox*, QString>> classes = {
      {ui->CheckBox2, QStringLiteral("Zufall-Gross")},
      {ui->CheckBox6, QStringLiteral("Zufall-Klein")},
      {ui->CheckBox7, QStringLiteral("Zufall-Zahl")},
      {ui->CheckBox8, QStringLiteral("Zufall-Sonder")},
      {ui->CheckBox1, QStringLiteral("Name/Kennwort-Eintrag")},
  };
  for (const auto& [box, key] : classes) {
    // The key is copied into the handler, which outlives the list of this function.
    connect(box, &QCheckBox::toggled, this, [this, key = key](bool on) { writeOptionWhileSaving(key, on); });
  }
  connect(ui->CheckBox10, &QCheckBox::toggled, this, [this](bool on) {
    writeOptionWhileSaving(QStringLiteral("Zufall-Zeichen"), on);
    ui->Edit3->setEnabled(on);
  });
  // The arrows only write the field; its textChanged signal then runs LengthChange, so arrows and
  // typing pass the same checks.
  connect(ui->UpDown1, &UpDown::clicked, this, [this] { ui->Edit5->setText(QString::number(ui->UpDown1->position())); });
  connect(ui->UpDown2, &UpDown::clicked, this, [this] { ui->Edit6->setText(QString::number(ui->UpDown2->position())); });
  connect(ui->Edit5, &QLineEdit::textChanged, this, [this] { LengthChange(ui->Edit5, ui->UpDown1, ui->Edit6, ui->UpDown2); });
  connect(ui->Edit6, &QLineEdit::textChanged, this, [this] { LengthChange(ui->Edit6, ui->UpDown2, ui->Edit5, ui->UpDown1); });
  connect(ui->Button6, &QPushButton::clicked, this, &TForm2::Button6Click);
  connect(ui->Button5, &QPushButton::clicked, this, [this] {
    if (ctx_.Form6) ctx_.Form6->show();
  });
}

// Minimum and maximum stay within 1..255 and in order; the other field yields.
void TForm2::LengthChange(QLineEdit* edit, UpDown* upDown, QLineEdit* other, UpDown* otherUpDown) {
  try {
    const int value = DigitsToInt(Bytes(edit->text()));
    upDown->setPosition(value);
    if (value >= 256) {
      // setText enters this method again through textChanged. When it returns, 300 has become 255
      // in the field but not in value, so the comparison below reads the fields afresh.
      edit->setText(QStringLiteral("255"));
      upDown->setPosition(255);
    }
    // With 4 and 12, typing 20 as the minimum lifts the maximum to 20; typing 3 as the maximum
    // lowers the minimum to 3.
    if (wholeNumber(ui->Edit6) < wholeNumber(ui->Edit5)) {
      otherUpDown->setPosition(wholeNumber(edit));
      // This enters the method once more for the other field, but the two are equal now, so the
      // comparison fails and the exchange ends.
      other->setText(edit->text());
    }
  } catch (const ConversionError& error) {
    ShowException(*ctx_.dialogs, this, error);
  }
}

void TForm2::Button6Click() {
  const QString pattern = ui->ComboBox2->currentText();
  // The pattern itself is the key and its value is empty; ReadKeys lists it again for the box.
  if (SaveSettings == 1 && !pattern.isEmpty() && ui->CheckBox1->isChecked()) WriteText(kTemplates, pattern, QString());
  ReloadEntryLists();
  if (pattern.isEmpty()) {
    ShowAchtung(*ctx_.dialogs, this, QStringLiteral("Geben Sie die SyntaxInformationen ein."));
    ui->ComboBox2->setFocus();
    return;
  }
  ui->Edit4->setText(Text(TransformPattern(Bytes(pattern), *ctx_.random)));
}

QString TForm2::GenerateRandomPassword() {
  // No change handler stores these three fields, so they are saved when they are used.
  if (SaveSettings == 1) {
    WriteText(kOptions, QStringLiteral("Eigener-String"), ui->Edit3->text());
    WriteText(kOptions, QStringLiteral("Min-Laenge"), ui->Edit5->text());
    WriteText(kOptions, QStringLiteral("Max-Laenge"), ui->Edit6->text());
  }
  TRandomPasswordSettings settings;
  settings.upperCase = ui->CheckBox2->isChecked();
  settings.lowerCase = ui->CheckBox6->isChecked();
  settings.digits = ui->CheckBox7->isChecked();
  settings.special = ui->CheckBox8->isChecked();
  settings.ownCharacters = ui->CheckBox10->isChecked();
  settings.ownText = Bytes(ui->Edit3->text());
  // Both lengths are passed on as text, so converting them is left to the core function.
  settings.minLength = Bytes(ui->Edit5->text());
  settings.maxLength = Bytes(ui->Edit6->text());
  // The qualified name is needed: inside the class, the plain name would find this method instead.
  return Text(::losmark::GenerateRandomPassword(settings, *ctx_.random));
}

void TForm2::openEntries(const QString& section) {
  // Checked before disabling, as without Form7 nothing would enable the dialog again.
  if (!ctx_.Form7) return;
  setEnabled(false);
  ctx_.Form7->ShowSection(section);
}

}  // namespace losmark
