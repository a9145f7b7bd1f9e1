// Step 4 of the program block: the interactive program (main window and dialogs).
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "ui/main/main_window.h"

using TSavedStartCommands = std::array<std::int16_t, 10>;

class TFRescueDisk;
class TFSearchPartParam;
class TFPartition;
class TFSelectID;
class TFPassword;
class TFAbout;
class TFReboot;
class TFCopy;
class TFPartitionDialog;
class TFFormat;

// The forms of the interactive program, one each for the whole run, created in the program's
// order (main window first) and freed in reverse.
class TInteractiveForms {
 public:
  explicit TInteractiveForms(TBootstrapFactory factory = {});
  ~TInteractiveForms();
  TInteractiveForms(const TInteractiveForms&) = delete;
  TInteractiveForms& operator=(const TInteractiveForms&) = delete;

  std::unique_ptr<TFMain> Main;
  std::unique_ptr<TFRescueDisk> RescueDisk;
  std::unique_ptr<TFSearchPartParam> SearchPartParam;
  std::unique_ptr<TFPartition> Partition;
  std::unique_ptr<TFSelectID> SelectID;
  std::unique_ptr<TFPassword> Password;
  std::unique_ptr<TFAbout> About;
  std::unique_ptr<TFReboot> Reboot;
  std::unique_ptr<TFCopy> Copy;
  std::unique_ptr<TFPartitionDialog> PartitionDialog;
  std::unique_ptr<TFFormat> Format;
};

// Creates the main window and the dialogs, hands them the start commands, runs the start-up step
// and, when it succeeds, the message loop until the main window closes.
void RunInteractiveProgram(const TSavedStartCommands& startCommands);
