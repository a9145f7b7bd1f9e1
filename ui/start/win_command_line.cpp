/*
 * Routes command-line output into a window that may not exist yet: lines from the password check
 * wait in a buffer, other lines written before then are dropped.
 */
#include "ui/start/win_command_line.h"

#include "engine/common/messages.h"
#include "engine/common/text_convert.h"

TWinCommandLine::TWinCommandLine(std::vector<std::string> params) : TCommandLine(std::move(params)) {
  CreateResult = Create();
}

TWinCommandLine::~TWinCommandLine() = default;

void TWinCommandLine::SetOutputWindow(TFCommandLine* window) {
  OutputWindow = window;
  std::vector<std::string> kept;
  // Taken out first, because WriteLine appends to keptLines_ again while the window is null.
  kept.swap(keptLines_);
  for (const std::string& line : kept) WriteLine(line);
}

void TWinCommandLine::WriteBanner() {}

void TWinCommandLine::ShowHelp() { MessageBoxHelpCallback(kHelpTopic); }

void TWinCommandLine::WriteLine(const std::string& text) {
  if (Hidden) return;
  if (!OutputWindow) {
    // Without these a wrong password would leave an empty window.
    if (InPasswordCheck) keptLines_.push_back(text);
    return;
  }
  const std::string shown = OemToAnsiText(text);
  // A text of 170 converted characters becomes 80, 80 and 10.
  for (std::size_t pos = 0; pos < shown.size(); pos += kLineWidth) OutputWindow->AppendLine(shown.substr(pos, kLineWidth));
}
