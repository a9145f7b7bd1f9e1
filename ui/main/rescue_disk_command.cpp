#include "ui/main/main_window.h"
#include "ui/wizards/rescue_disk_wizard.h"

// "Notfalldiskette erstellen...": the wizard works on this window's boot-manager object.
void TFMain::MFRescueDiskClick() {
  if (!FRescueDisk) return;
  FRescueDisk->BootstrapRef = BootstrapRef;
  FRescueDisk->exec();
}
