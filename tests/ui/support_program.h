// The interactive program's windows for one test: a configuration folder of its own, the disks,
// the doubles, the main window over a fake boot-manager object, and the three prompts.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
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

// Runs `step` on the modal dialog once it is shown (the test never waits on a dialog).
inline void WhenModal(std::function<void(QWidget*)> step) {
  QTimer::singleShot(0, [step] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      WhenModal(step);
      return;
    }
    step(modal);
  });
}

}  // namespace dvtest
