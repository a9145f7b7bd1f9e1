// The Windows shell's "open this" (ShellExecuteA): a program started detached with its
// arguments, a document or web address handed to xdg-open. Never through a command shell.
// Two requests of the table window stand for what Windows has and Linux has not:
// "Explore" of a letter's root folder opens the mount point of the letter's partition with
// xdg-open; "Open" of ScanDskW.exe in the Windows directory with "L:" checks the letter with
// fsck.fat -n (read-only) and shows what it says. A letter that is not mounted (Explore) or
// that cannot be checked answers FileNotFound.
//
// DVWIN_SHELL_LOG: when set, every request is appended to that file as one line
// ("shell" TAB verb TAB file TAB parameters, or "help" TAB file TAB context) and nothing starts.
#pragma once
#include <QString>

// Results as ShellExecuteA gives them: above 32 for success.
namespace shellresult {
inline constexpr int Started = 42;
inline constexpr int FileNotFound = 2;
}  // namespace shellresult

class IShell {
 public:
  virtual ~IShell() = default;
  virtual int Execute(const QString& verb, const QString& file, const QString& parameters) = 0;
};

class TProcessShell : public IShell {
 public:
  int Execute(const QString& verb, const QString& file, const QString& parameters) override;
};

// GetWindowsDirectoryA's stand-in: the program's folder, in the form Windows gives it.
QString WindowsDirectory();

// The shell the windows use; the program installs TProcessShell, tests a double.
IShell& Shell();
void SetShell(IShell* shell);

// Appends one line to DVWIN_SHELL_LOG; false when the variable is not set.
bool AppendShellLog(const QStringList& fields);
