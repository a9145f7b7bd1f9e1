// DVWin: start of the engine, the disk layer and (in later steps) the windows.
#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "engine/bootmgr/boot_track.h"
#include "engine/disk/hdisk.h"
#include "engine/disk/qt_thunk.h"
#include "engine/tables/geometry_adjust.h"
#include "ui/qt_hooks.h"
#include "ui/qt_message_handler.h"
#include "ui/qt_translation.h"
#include "ui/standins/help_viewer.h"
#include "ui/start/program_block.h"
#include "ui/start/program_end.h"

namespace {

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Without any display the program still runs (for "/DEBUG" and printing into a file); its boxes
// then go to standard error, as they do on a screen-less platform, where nobody could answer them.
bool PrepareDisplay() {
  if (!EnvSet("QT_QPA_PLATFORM") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  return !platform.startsWith("offscreen") && !platform.startsWith("minimal");
}

// Exit code of a start that one of the Windows 95/98 binding's exceptions ended.
constexpr int kStartAborted = 1;

}  // namespace

int main(int argc, char* argv[]) {
  InitGlobals(argc > 0 ? argv[0] : "");
  const bool canShowBoxes = PrepareDisplay();
  QApplication app(argc, argv);
  InstallQtTranslation();

  TQtMessageHandler boxes;
  if (canShowBoxes && !EnvSet("DVWIN_MESSAGE_LOG")) SetMessageHandler(&boxes);
  InstallQtHooks();
  // The help viewer and the shell stand in for WinHelp and ShellExecute from here on, so the
  // Help button of a box and the command line's help work before any window exists.
  InstallHelp();
  SetDrivePresenceTest(&IsDrivePresent);
  // Before the disk layer writes the 16-bit library's file, which an ending signal must not leave.
  InstallProgramEnd();

  const std::vector<std::string> args(argv, argv + argc);
  bool ended = false;
  int code = 0;
  try {
    QTThunkStart();
    code = HDiskStart(args, ended);
  } catch (const std::runtime_error& e) {
    // A missing thunk entry, a library that cannot be loaded or one of its functions missing:
    // the start cannot go on.
    ShowPlainMessage(e.what());
    ended = true;
    code = kStartAborted;
  }
  if (!ended) {
    // The engine's units start in dependency order after the disk layer: the MBR unit may enlarge
    // a disk by one cylinder, then the boot manager's recorded geometry is adopted.
    MbrUnitStart();
    BootManagerUnitStart();
    code = RunProgramBlock(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    // Ended by a signal: no restart either, and the shell's code for it.
    if (const int signal = ProgramEndSignal()) code = 128 + signal;
    else PerformRebootMode();
  }
  HDiskStop();
  SetMessageHandler(nullptr);
  DoneGlobals();
  return code;
}
