/*
 * Keeps the process-wide state: program path and folder, the two file names derived from them, the
 * restart request and the installed hooks. InitGlobals has to run first, because until then path
 * and folder are empty and both file names are relative. A value in RebootMode has no effect until
 * PerformRebootMode acts on it.
 */
#include "engine/common/system_services.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/common/messages.h"
#include "platform/process_launch.h"

std::string IniFile = "DV.INI";
std::string FreeDOSFile = "FreeDOS.bin";
std::uint8_t RebootMode = 0;
int ExitCode = 0;

namespace {

namespace fs = std::filesystem;

std::string programPath;
std::string programFolder;
PrintTextHook printHook;
ProcessMessagesHook processHook;
EndRequestHook endRequestHook;

// The program file: a path given with a folder is taken as it is (links resolved); a bare name
// (found through PATH) or none at all is asked of the system.
fs::path ResolveProgram(const std::string& given) {
  std::error_code ec;
  // A relative path is completed with the current folder, so InitGlobals must run before the
  // program changes it. If resolving links fails, the path is only tidied as text.
  if (given.find('/') != std::string::npos) {
    fs::path resolved = fs::weakly_canonical(fs::absolute(given, ec), ec);
    if (!ec) return resolved;
    return fs::absolute(given, ec).lexically_normal();
  }
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return fs::absolute(given, ec);
}

// Restart and power-off are only written down while DVWIN_SHUTDOWN_LOG is set.
int RequestSystemAction(const char* action) {
  // A set variable keeps the machine running in any case: an empty value returns 1, a file name
  // gets the action appended as one line. Only an unset variable leads to systemctl.
  if (const char* log = std::getenv("DVWIN_SHUTDOWN_LOG")) {
    if (!*log) return 1;
    std::ofstream out(log, std::ios::app);
    out << action << '\n';
    return out ? 0 : 1;
  }
  return RunProgramAndWait({"systemctl", action});
}

}  // namespace

void InitGlobals(const std::string& path) {
  const fs::path program = ResolveProgram(path);
  programPath = program.string();
  programFolder = program.parent_path().string();
  // "/opt/dv/dvwin" gives "/opt/dv/"; a program directly in "/" already has its slash and gets no
  // second one.
  if (programFolder.empty() || programFolder.back() != '/') programFolder += '/';
  IniFile = programFolder + "DV.INI";
  FreeDOSFile = programFolder + "FreeDOS.bin";
}

void DoneGlobals() {
  IniFile.clear();
  FreeDOSFile.clear();
}

const std::string& ProgramPath() { return programPath; }
const std::string& ProgramFolder() { return programFolder; }

int RebootSystem() { return RequestSystemAction("reboot"); }
int ShutdownSystem() { return RequestSystemAction("poweroff"); }

void PerformRebootMode() {
  // Other values do nothing, and the result of the request is dropped.
  if (RebootMode == 1) RebootSystem();
  else if (RebootMode == 2) ShutdownSystem();
}

void SetPrintTextHook(PrintTextHook hook) { printHook = std::move(hook); }

int PrintText(const std::string& text) { return printHook ? printHook(text) : 0; }

void SetProcessMessagesHook(ProcessMessagesHook hook) { processHook = std::move(hook); }

void ProcessMessages() {
  if (processHook) processHook();
}

void SetEndRequestHook(EndRequestHook hook) { endRequestHook = std::move(hook); }

// The first test is needed because calling an empty std::function throws.
bool EndRequested() { return endRequestHook && endRequestHook(); }

void WaitForKey() {
  ShowPlainMessage("Runtime error 211");
  std::exit(211);
}
