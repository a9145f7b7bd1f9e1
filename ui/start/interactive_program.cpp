/*
 * Builds the main window and its dialogs, runs the start-up step and the event loop, and takes the
 * forms down again. The forms live for one call of RunInteractiveProgram, owned by a local
 * TInteractiveForms, while global pointers give access to them. The main window comes first and
 * goes last because the dialogs are constructed with a pointer to it.
 */
#include "ui/start/interactive_program.h"

#include <QApplication>
#include <algorithm>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/copy_progress_dialog.h"
#include "ui/dialogs/partition_dialog.h"
#include "ui/dialogs/partition_target_dialog.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/dialogs/reboot_dialog.h"
#include "ui/dialogs/search_part_param_dialog.h"
#include "ui/dialogs/select_id_dialog.h"
#include "ui/start/program_end.h"
#include "ui/start/single_instance.h"
#include "ui/table/table_window.h"
#include "ui/wizards/rescue_disk_wizard.h"
#include "ui/wizards/format_wizard.h"

TInteractiveForms::TInteractiveForms(TBootstrapFactory factory)
    : Main(std::make_unique<TFMain>(std::move(factory))) {
  // Each global is set as soon as its form exists, so the constructors that follow can already
  // reach the earlier forms.
  FMain = Main.get();
  RescueDisk = std::make_unique<TFRescueDisk>(Main.get());
  FRescueDisk = RescueDisk.get();
  SearchPartParam = std::make_unique<TFSearchPartParam>(Main.get());
  FSearchPartParam = SearchPartParam.get();
  Partition = std::make_unique<TFPartition>(Main.get());
  FPartition = Partition.get();
  SelectID = std::make_unique<TFSelectID>(Main.get());
  FSelectID = SelectID.get();
  Password = std::make_unique<TFPassword>(Main.get());
  FPassword = Password.get();
  About = std::make_unique<TFAbout>(Main.get());
  FAbout = About.get();
  Reboot = std::make_unique<TFReboot>(Main.get());
  FReboot = Reboot.get();
  Copy = std::make_unique<TFCopy>(Main.get());
  FCopy = Copy.get();
  PartitionDialog = std::make_unique<TFPartitionDialog>(Main.get());
  FPartitionDialog = PartitionDialog.get();
  Format = std::make_unique<TFFormat>(Main.get());
  FFormat = Format.get();
}

TInteractiveForms::~TInteractiveForms() {
  Format.reset();
  PartitionDialog.reset();
  Copy.reset();
  Reboot.reset();
  About.reset();
  Password.reset();
  SelectID.reset();
  Partition.reset();
  SearchPartParam.reset();
  RescueDisk.reset();
  Main.reset();
  FFormat = nullptr;
  FPartitionDialog = nullptr;
  FCopy = nullptr;
  FSelectID = nullptr;
  FPartition = nullptr;
  FSearchPartParam = nullptr;
  FPassword = nullptr;
  FAbout = nullptr;
  FReboot = nullptr;
  FRescueDisk = nullptr;
  // A new set of forms in the same process then starts with no table window marked as open.
  TableWindowOpen.fill(false);
}

void RunInteractiveProgram(const TSavedStartCommands& startCommands) {
  TInteractiveForms forms;
  // Copied before the window is shown and started, so the commands are in place by the time
  // Startup runs.
  std::copy(startCommands.begin(), startCommands.end(), forms.Main->StartCommands.begin());
  forms.Main->show();
  SetWindowToRaise(forms.Main.get());  // a later copy brings the main window to the front
  // Unless Startup sets this to true, the loop is skipped. It is also skipped when the main window
  // was closed or hidden during the start, since the loop could then wait for a closing that has
  // already happened.
  bool ok = false;
  forms.Main->Startup(ok);
  // The application's loop would forget an ending signal acted on during the start.
  if (ok && !ProgramEndSignal() && !forms.Main->ClosedDuringStartup() && forms.Main->isVisible()) QApplication::exec();
  // The forms are destroyed on return, after this line, so a request from a later copy finds no
  // window that is going away.
  SetWindowToRaise(nullptr);
}
