/*
 * Carries the program from start to exit: a splash that counts timer ticks until it hides, then a
 * tray icon with its menu and three global keys that type texts read from the main dialog. The
 * constructor claims the single instance first; a second copy gets no keys and no timer. The first
 * show loads the settings, the last tick swaps the splash for the icon, and closing must save the
 * settings before the closed signal goes out. The services come through the shared AppContext,
 * whose pointers are tested for null before use here.
 */
#include "losmark/app/tray_window.h"

#include "ui_tray_window.h"
#include "ui_main_dialog.h"

#include "losmark/app/artwork.h"
#include "losmark/app/autostart.h"
#include "losmark/app/dialog_frame.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/maker.h"
#include "losmark/app/open_in_browser.h"
#include "losmark/app/platform/hot_keys.h"
#include "losmark/app/platform/single_instance.h"
#include "losmark/app/platform/tray_icon.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/password_list_window.h"
#include "losmark/app/update_window.h"
#include "losmark/app/info_window.h"
#include "losmark/app/random_password_window.h"
#include "losmark/app/entries_window.h"
#include "losmark/app/version.h"
#include "losmark/core/directives.h"
#include "losmark/core/errors.h"
#include "losmark/core/settings_file.h"
#include "losmark/core/settings_state.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace losmark {

namespace {

// Ids of the info and user-name keys (on Windows the global atoms of "Hotkey1" and
// "Hotkey2"); the password key keeps 0.
constexpr int kHotkey1Atom = 0xC001;
constexpr int kHotkey2Atom = 0xC002;
// Counted in ticks of the 100 ms timer, so 40 ticks make 4 seconds.
constexpr int kSplashTicks = 40;

}  // namespace

bool HasNotificationArea(const AppContext& ctx) { return ctx.tray && ctx.tray->available(); }

void HideBehindTrayIcon(const AppContext& ctx, QWidget* window) {
  if (HasNotificationArea(ctx)) {
    window->hide();
  } else {
    window->showMinimized();
  }
}

TForm1::TForm1(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), PopupMenu1(new QMenu(this)), Timer1(new QTimer(this)),
      ctx_(ctx) {
  ui->setupUi(this);
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  ui->Image1->setPixmap(SplashPicture());
  // The picture's mouse events pass through eventFilter, which turns a button release into a click
  // on the maker's address.
  ui->Image1->installEventFilter(this);
  ui->Image2->setPixmap(ProgramIcon().pixmap(32, 32));
  ui->Image2->hide();

  Anzeigen = PopupMenu1->addAction(QStringLiteral("Anzeigen"), this, &TForm1::AnzeigenClick);
  PopupMenu1->setDefaultAction(Anzeigen);
  PopupMenu1->addSeparator();
  // Goes through closeEvent, so leaving by the menu saves the settings first and can be refused
  // when that fails.
  Beenden = PopupMenu1->addAction(QStringLiteral("Beenden"), this, &QWidget::close);

  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  FormCreate();
  // Without the timer a second copy never reaches the tick that adds a tray icon and may open the
  // main dialog.
  if (!secondCopy_) Timer1->start();
}

TForm1::~TForm1() {
  // A second copy left FormCreate before registering, so it has no keys to give back.
  if (ctx_.hotKeys && !secondCopy_) {
    for (const int id : {HotKeyInfoId, HotKeyUserId, HotKeyPasswordId}) ctx_.hotKeys->unregisterHotKey(id);
  }
  RemoveTrayIcon();
}

void TForm1::FormCreate() {
  // Must come before the keys and the tray are touched. A failed claim returns with the three ids
  // still 0 and nothing connected.
  if (ctx_.singleInstance && !ctx_.singleInstance->claim()) {
    secondCopy_ = true;
    return;
  }
  HotKeyInfoId = kHotkey1Atom;
  HotKeyUserId = kHotkey2Atom;
  HotKeyPasswordId = 0;
  if (ctx_.hotKeys) {
    connect(ctx_.hotKeys, &platform::HotKeys::activated, this, &TForm1::WMHotKey);
    // A key that another program holds simply does not work.
    ctx_.hotKeys->registerHotKey(HotKeyInfoId, Qt::ControlModifier | Qt::AltModifier, Qt::Key_F8);
    ctx_.hotKeys->registerHotKey(HotKeyUserId, Qt::ControlModifier | Qt::AltModifier, Qt::Key_F9);
    ctx_.hotKeys->registerHotKey(HotKeyPasswordId, Qt::ControlModifier | Qt::AltModifier, Qt::Key_F10);
  }
  if (ctx_.tray) connect(ctx_.tray, &platform::TrayIcon::doubleClicked, this, &TForm1::showMainDialog);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the window reappears; a second pass would load the settings
  // file over the settings in memory and move the window back to the centre.
  if (shown_) return;
  shown_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
  FormShow();
}

void TForm1::FormShow() {
  setWindowTitle(QStringLiteral("Losmark ") + ShortVersion());
  LoadSettingsFile(QFile::encodeName(ctx_.programFolder).toStdString(), SettingsIni);
  // Asked only after the load, so that the answer reflects the file. The counterpart,
  // WriteRunValue, is called when the program closes.
  if (OptionOn(QStringLiteral("Autostart"))) WriteRunOnceValue(ctx_);
}

// The window stays on top by its window flag; the timer only counts the splash time.
void TForm1::Timer1Timer() {
  ++SplashTicks;
  // Equality makes this branch run a single time; the timer is stopped inside it as well.
  if (SplashTicks == kSplashTicks) {
    hide();
    Timer1->stop();
    AddTrayIcon();
    // Without a notification area there is no icon to reach the program by.
    if (!HasNotificationArea(ctx_)) showMainDialog();
  }
}

void TForm1::AddTrayIcon() {
  if (ctx_.tray) ctx_.tray->add(ProgramIcon(), QStringLiteral("Losmark ") + ShortVersion(), PopupMenu1);
}

void TForm1::RemoveTrayIcon() {
  if (ctx_.tray) ctx_.tray->remove();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Any mouse button counts. Returning true ends the handling of the release here; other events go
  // on to the base class.
  if (watched == ui->Image1 && event->type() == QEvent::MouseButtonRelease) {
    OpenInBrowser(ctx_, MakerAddress());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::showMainDialog() {
  if (ctx_.Form2) ShowNormalAndActive(ctx_.Form2);
}

void TForm1::AnzeigenClick() {
  showMainDialog();
  // The main dialog comes forward first, so a subordinate window raised afterwards lies above it.
  // The first visible one in this order wins: with Form6 and Form4 both open, Form6 is activated.
  for (QWidget* window : std::initializer_list<QWidget*>{ctx_.Form7, ctx_.Form6, ctx_.Form5, ctx_.Form4, ctx_.Form3}) {
    if (window && window->isVisible()) {
      window->raise();
      window->activateWindow();
      break;
    }
  }
}

void TForm1::WMHotKey(int id) {
  // The texts are read from the main dialog at the moment of the key press, so without the dialog
  // or a typer there is nothing to do.
  if (!ctx_.Form2 || !ctx_.keyTyper) return;
  const Ui::TForm2& form = *ctx_.Form2->ui;
  std::string text;
  if (id == HotKeyPasswordId) {
    text = Bytes(form.Edit1->text());  // also while "Nicht anzeigen" hides it
  } else if (id == HotKeyUserId) {
    text = Bytes(form.ComboBox1->currentText());
  } else if (id == HotKeyInfoId) {
    // Brace groups are removed first and directives from what remains, so neither is typed into
    // the other program.
    text = StripDirectives(StripBraceGroups(Bytes(form.ComboBox3->currentText())));
  } else {
    return;
  }
  try {
    // A typing failure is reported and ends here; the keys stay registered for the next press.
    ctx_.keyTyper->typeText(Text(text));
  } catch (const platform::TypingError& error) {
    if (ctx_.dialogs) ShowException(*ctx_.dialogs, this, error);
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The order matters: for a second copy FormClose is not called, so it never writes the settings
  // file. An ignored event keeps the window and holds back the closed signal.
  if (secondCopy_ || !FormClose()) {
    event->ignore();
    return;
  }
  event->accept();
  emit closed();
}

// Returns false only when saving throws InOutError; closeEvent then refuses to close.
bool TForm1::FormClose() {
  if (OptionOn(QStringLiteral("Autostart"))) WriteRunValue(ctx_);
  try {
    SaveSettingsFile(SettingsIni, QFile::encodeName(ctx_.programFolder).toStdString());
  } catch (const InOutError& error) {
    // The exit is not completed; a later one tries again.
    if (ctx_.dialogs) ShowException(*ctx_.dialogs, this, error);
    return false;
  }
  return true;
}

}  // namespace losmark
