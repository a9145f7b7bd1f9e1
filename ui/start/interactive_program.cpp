#include "ui/start/interactive_program.h"

#include <QApplication>
#include <algorithm>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/dialogs/reboot_dialog.h"
#include "ui/start/single_instance.h"
#include "ui/table/table_window.h"

TInteractiveForms::TInteractiveForms(TBootstrapFactory factory)
    : Main(std::make_unique<TFMain>(std::move(factory))) {
  FMain = Main.get();
  Password = std::make_unique<TFPassword>(Main.get());
  FPassword = Password.get();
  About = std::make_unique<TFAbout>(Main.get());
  FAbout = About.get();
  Reboot = std::make_unique<TFReboot>(Main.get());
  FReboot = Reboot.get();
}

TInteractiveForms::~TInteractiveForms() {
  Reboot.reset();
  About.reset();
  Password.reset();
  Main.reset();
  FPassword = nullptr;
  FAbout = nullptr;
  FReboot = nullptr;
  TableWindowOpen.fill(false);
}

void RunInteractiveProgram(const TSavedStartCommands& startCommands) {
  TInteractiveForms forms;
  std::copy(startCommands.begin(), startCommands.end(), forms.Main->StartCommands.begin());
  forms.Main->show();
  SetWindowToRaise(forms.Main.get());  // a later copy brings the main window to the front
  bool ok = false;
  forms.Main->Startup(ok);
  if (ok && !forms.Main->ClosedDuringStartup() && forms.Main->isVisible()) QApplication::exec();
  SetWindowToRaise(nullptr);
}
