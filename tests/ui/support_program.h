// The interactive program's windows for one test: a configuration folder of its own, the disks,
// the doubles, the main window over a fake boot-manager object, and the three prompts.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "support/temp_disks.h"
#include "support/ui_doubles.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/dialogs/reboot_dialog.h"
#include "ui/main/main_window.h"
#include "ui/start/interactive_program.h"
#include "ui/table/table_window.h"

namespace dvtest {

// A configuration folder (XDG_CONFIG_HOME) that outlives the windows of several starts.
struct ConfigFolder {
  ConfigFolder() { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
  QString IniFile() const { return dir.path() + "/Halvoreth/Dorvane.ini"; }
  QTemporaryDir dir;
};

class Program {
 public:
  explicit Program(FakeBootstrap::Setup setup)
      : forms(FakeBootstrap::Factory(setup, &bootstrap)), main(forms.Main) {
    main->show();
  }
  bool Startup() {
    bool ok = false;
    main->Startup(ok);
    return ok;
  }
  // The setup of disks as the temp images describe them.
  static FakeBootstrap::Setup SetupFor(const TempDisks& disks, int count, std::vector<bool> bootManager = {}) {
    FakeBootstrap::Setup setup;
    for (int i = 0; i < count; ++i) setup.Disks.push_back(disks.Info(i));
    setup.BootManager = std::move(bootManager);
    return setup;
  }

  FakeBootstrap* bootstrap = nullptr;
  TInteractiveForms forms;
  std::unique_ptr<TFMain>& main;
};

// A step armed for a modal dialog; the test checks Ran() after the action that shows the dialog.
class ModalStep {
 public:
  explicit ModalStep(std::shared_ptr<const bool> ran) : ran_(std::move(ran)) {}
  bool Ran() const { return *ran_; }

 private:
  std::shared_ptr<const bool> ran_;
};

namespace detail {

// How long an armed step waits for its dialog, as time on the clock: a loaded machine runs
// through any count of zero-delay timers before a slow dialog shows.
constexpr qint64 kModalWaitMs = 10000;

struct ModalWait {
  std::function<void(QWidget*)> step;
  std::function<bool(QWidget*)> accept;
  std::shared_ptr<bool> ran;
  QElapsedTimer clock;
  QByteArray testFunction;
  QByteArray dataTag;
};

inline void PollModal(std::shared_ptr<ModalWait> wait) {
  QTimer::singleShot(0, [wait] {
    // Given up, so that a dialog that never opened cannot hand the step to another one.
    if (wait->clock.hasExpired(kModalWaitMs) || wait->testFunction != QTest::currentTestFunction() ||
        wait->dataTag != QTest::currentDataTag())
      return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || (wait->accept && !wait->accept(modal))) {
      PollModal(wait);
      return;
    }
    *wait->ran = true;
    wait->step(modal);
  });
}

}  // namespace detail

// Runs `step` on the modal dialog once it is shown (the test never waits on a dialog); with
// `accept`, on the first one it accepts. Gives up after some seconds or when the test function
// that armed it ends.
inline ModalStep WhenModal(std::function<void(QWidget*)> step, std::function<bool(QWidget*)> accept = {}) {
  auto wait = std::make_shared<detail::ModalWait>();
  wait->step = std::move(step);
  wait->accept = std::move(accept);
  wait->ran = std::make_shared<bool>(false);
  wait->clock.start();
  wait->testFunction = QTest::currentTestFunction();
  wait->dataTag = QTest::currentDataTag();
  detail::PollModal(wait);
  return ModalStep(wait->ran);
}

}  // namespace dvtest
