#include "ui/qt_hooks.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "engine/common/system_services.h"
#include "ui/start/program_end.h"
#include "ui/text_printer.h"

void InstallQtHooks() {
  SetPrintTextHook(&PrintTextWithQt);
  // Between blocks of a running engine call: an ending signal waits until the call has finished.
  SetProcessMessagesHook([] {
    TEndSignalHold hold;
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  });
}
