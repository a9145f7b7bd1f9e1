/*
 * Hands the engine its print function and a function that runs Qt's pending events.
 */
#include "ui/qt_hooks.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "engine/common/system_services.h"
#include "ui/start/program_end.h"
#include "ui/text_printer.h"

void ProcessEventsInsideEngineCall() {
  // Lives until the function returns and so spans the whole event run.
  TEndSignalHold hold;
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

void InstallQtHooks() {
  SetPrintTextHook(&PrintTextWithQt);
  SetProcessMessagesHook(&ProcessEventsInsideEngineCall);
}
