#include "ui/start/program_block.h"

#include <QApplication>
#include <QEventLoop>
#include <memory>

#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"
#include "ui/start/command_line_window.h"
#include "ui/start/interactive_program.h"
#include "ui/start/program_end.h"
#include "ui/start/single_instance.h"
#include "ui/start/win_command_line.h"

namespace {

TSavedStartCommands SavedStartCommands{};

// Runs the output window's message loop until it is closed; returns at once when it already is.
void RunOutputWindow(TFCommandLine& window) {
  if (window.Closed() || !window.isVisible()) return;
  QEventLoop loop;
  QObject::connect(&window, &TFCommandLine::closed, &loop, &QEventLoop::quit);
  loop.exec();
}

// Command-line mode; returns whether the interactive program may follow.
bool RunCommandLine(const std::vector<std::string>& params) {
  // The output window is the only window for now; closing it must not end the application's
  // loop, which the interactive program runs later.
  const bool quitOnClose = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);

  auto commandLine = std::make_unique<TWinCommandLine>(params);
  std::unique_ptr<TFCommandLine> window;
  if (!commandLine->Hidden) {
    window = std::make_unique<TFCommandLine>();
    window->show();
    SetWindowToRaise(window.get());
    commandLine->SetOutputWindow(window.get());
  }
  if (commandLine->CreateResult == rc::Ok) commandLine->Execute();
  else commandLine->ReportError(commandLine->CreateResult);

  if (window && !commandLine->Hidden && RebootMode == 0 && !ProgramEndSignal()) {
    window->SetButtonCaption(Oem("Schließen"));
    RunOutputWindow(*window);
  }
  commandLine->OutputWindow = nullptr;
  window.reset();
  QApplication::setQuitOnLastWindowClosed(quitOnClose);

  // Acted on (whatever ran) before the command line's boot-manager object goes, which may write.
  const bool ending = ProgramEndSignal() != 0;
  const bool runGui = commandLine->RunGui && !ending;
  SavedStartCommands = commandLine->StartCommands;
  commandLine.reset();
  return runGui;
}

}  // namespace

int RunProgramBlock(const std::vector<std::string>& params) {
  ExitCode = 0;
  TSingleInstance instance;
  if (!instance.IsFirst()) {
    instance.RaiseFirstCopy();
    return 0;
  }

  SetApplicationTitle("Dorvane");
  bool runGui = true;
  SavedStartCommands.fill(0);
  if (!params.empty()) runGui = RunCommandLine(params);
  if (runGui && !ProgramEndSignal()) RunInteractiveProgram(SavedStartCommands);
  return ExitCode;
}
