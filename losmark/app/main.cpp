// The program block: one instance of each window, the splash and tray window first.

#include "losmark/app/app_context.h"
#include "losmark/app/desktop_link.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/platform/launcher.h"
#include "losmark/app/platform/browser.h"
#include "losmark/app/platform/registry.h"
#include "losmark/app/platform/session_end.h"
#include "losmark/app/platform/single_instance.h"
#include "losmark/app/platform/tray_icon.h"
#include "losmark/app/platform/x11_keyboard.h"
#include "losmark/app/qt_translation.h"
#include "losmark/app/tray_window.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/password_list_window.h"
#include "losmark/app/update_window.h"
#include "losmark/app/info_window.h"
#include "losmark/app/random_password_window.h"
#include "losmark/app/entries_window.h"
#include "losmark/core/random_source.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>

int main(int argc, char* argv[]) {
  using namespace losmark;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Losmark"));
  // Hiding the last window (the splash, the main dialog) leaves the program running.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQtTranslation(app, QtTranslationFolder());

  AppContext ctx;
  const QFileInfo program(QApplication::applicationFilePath());
  ctx.programPath = program.absoluteFilePath();
  ctx.programFolder = program.absolutePath();

  platform::FileLockSingleInstance singleInstance(QStringLiteral("PROGRAM_NAME"));
  platform::FileRegistry registry;
  platform::XdgOpenBrowser browser;
  platform::SystemTrayIcon tray;
  platform::ProcessLauncher launcher;
  QtDialogs dialogs;
  ctx.singleInstance = &singleInstance;
  ctx.registry = &registry;
  ctx.browser = &browser;
  ctx.tray = &tray;
  ctx.launcher = &launcher;
  ctx.desktopFolder = DesktopFolder();
  ctx.dialogs = &dialogs;
  ctx.random = &SystemRandomSource();

  // Hot keys and typing need an X server; without one they simply do not work.
  std::unique_ptr<platform::X11HotKeys> hotKeys;
  std::unique_ptr<platform::X11KeyTyper> keyTyper;
  if (auto connection = platform::X11Connection::open()) {
    hotKeys = std::make_unique<platform::X11HotKeys>(connection);
    keyTyper = std::make_unique<platform::X11KeyTyper>(connection, hotKeys.get());
    ctx.hotKeys = hotKeys.get();
    ctx.keyTyper = keyTyper.get();
  }

  auto form1 = std::make_unique<TForm1>(ctx);
  if (form1->isSecondCopy()) return 0;
  ctx.Form1 = form1.get();
  auto form2 = std::make_unique<TForm2>(ctx);
  ctx.Form2 = form2.get();
  auto form3 = std::make_unique<TForm3>(ctx);
  ctx.Form3 = form3.get();
  auto form4 = std::make_unique<TForm4>(ctx);
  ctx.Form4 = form4.get();
  auto form5 = std::make_unique<TForm5>(ctx);
  ctx.Form5 = form5.get();
  auto form7 = std::make_unique<TForm7>(ctx);
  ctx.Form7 = form7.get();
  auto form6 = std::make_unique<TForm6>(ctx);
  ctx.Form6 = form6.get();

  // Showing a window can already dispatch events (a session-end signal among them), so Form1 may
  // close before the event loop runs; quit() would then be lost and the program never end.
  bool form1Closed = false;
  QObject::connect(form1.get(), &TForm1::closed, &app, [&form1Closed] {
    form1Closed = true;
    QCoreApplication::quit();
  });
  platform::SessionEnd sessionEnd;
  QObject::connect(&sessionEnd, &platform::SessionEnd::ending, form1.get(), &QWidget::close);

  form1->show();
  if (form1Closed) return 0;
  return app.exec();
}
