// Program paths, the restart request, restart/power-off, printing and the message-loop hook.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Globals
extern std::string IniFile;      // "DV.INI", absolute after InitGlobals
extern std::string FreeDOSFile;  // "FreeDOS.bin", absolute after InitGlobals
extern std::uint8_t RebootMode;  // 0 nothing, 1 restart, 2 power off
extern int ExitCode;             // the process exit code; 0 until an operation sets one

// Program file and folder (folder with trailing '/'), from /proc/self/exe or argv[0].
void InitGlobals(const std::string& programPath);
void DoneGlobals();
const std::string& ProgramPath();
const std::string& ProgramFolder();

// Restart / power-off. With DVWIN_SHUTDOWN_LOG set the request is only appended to that file.
int RebootSystem();
int ShutdownSystem();
// Runs the request that RebootMode names (the program's very last step).
void PerformRebootMode();

// Plain-text printing; the windowed program installs the Qt printer. The hook returns 0 or the
// code of a print job that could not be started; without a hook nothing is printed and the
// result is 0.
using PrintTextHook = std::function<int(const std::string& text)>;
void SetPrintTextHook(PrintTextHook hook);
int PrintText(const std::string& text);

// Lets the application's message loop run once (between blocks of 100 sectors).
using ProcessMessagesHook = std::function<void()>;
void SetProcessMessagesHook(ProcessMessagesHook hook);
void ProcessMessages();

// Whether the program is to end now (a signal came); the command line asks before each operation
// and starts none after True, a running copy takes it as its cancel. Only asks: acting on it is
// left to the program, once the running operation has ended in order. Without a hook: False.
using EndRequestHook = std::function<bool()>;
void SetEndRequestHook(EndRequestHook hook);
bool EndRequested();

// There is no console to wait on: ends the program with run-time error 211.
[[noreturn]] void WaitForKey();
