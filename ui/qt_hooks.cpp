#include "ui/qt_hooks.h"

#include <QCoreApplication>

#include "engine/common/system_services.h"
#include "ui/text_printer.h"

void InstallQtHooks() {
  SetPrintTextHook(&PrintTextWithQt);
  SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
}
