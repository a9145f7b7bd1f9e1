// The command line of the windowed program: its lines go into the output window, its help into
// the help viewer.
#pragma once
#include <QPointer>
#include <string>
#include <vector>

#include "engine/cmdline/command_line.h"
#include "ui/start/command_line_window.h"

class TWinCommandLine : public TCommandLine {
 public:
  // Runs the construction walk (Create) at once; its code is CreateResult.
  explicit TWinCommandLine(std::vector<std::string> params);
  ~TWinCommandLine() override;

  // Connects the output window and writes the lines of the password check kept until then.
  void SetOutputWindow(TFCommandLine* window);

  void WriteBanner() override;
  void ShowHelp() override;
  void WriteLine(const std::string& text) override;

  QPointer<TFCommandLine> OutputWindow;
  TResult CreateResult = rc::Ok;

  // Lines wrap at this many characters.
  static constexpr std::size_t kLineWidth = 80;
  static constexpr int kHelpTopic = 230;

 private:
  std::vector<std::string> keptLines_;  // written by the password check before the window existed
};
