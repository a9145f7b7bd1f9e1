// The program's help (WinHelp with a context number, or the contents). The help pages are not
// part of the program: the viewer opens help/<context>.html (contents: help/index.html) beside
// the program and says so when the page is missing.
#pragma once
#include <QString>

namespace helpcontext {
inline constexpr int Contents = 0;  // the help finder
inline constexpr int Main = 1;
inline constexpr int TableWindow = 570;
inline constexpr int LogicalDriveWindow = 480;
inline constexpr int OpenTrack = 400;
inline constexpr int SaveTrack = 410;
}  // namespace helpcontext

class IHelpViewer {
 public:
  virtual ~IHelpViewer() = default;
  virtual void ShowContext(int context) = 0;
  void ShowContents() { ShowContext(helpcontext::Contents); }
};

// Opens the page through the shell; DVWIN_SHELL_LOG records the request instead (see shell.h).
class TPageHelpViewer : public IHelpViewer {
 public:
  void ShowContext(int context) override;
  static QString PageOf(int context);
};

IHelpViewer& HelpViewer();
void SetHelpViewer(IHelpViewer* viewer);

// The help key: F1 anywhere in the program opens the help at the context of the focused window
// (the nearest widget with the "helpContext" property); installs the stand-ins as the message
// boxes' help hook too.
void InstallHelp();
void SetHelpContext(class QWidget* widget, int context);
