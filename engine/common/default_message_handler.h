// The message handler used when the program has installed none: for runs without a person.
//
// With DVWIN_MESSAGE_LOG naming a file, every box appends one line there and is answered at once:
//   kind=<0..4 or "simple"> TAB caption=<c> TAB buttons=<OK,Cancel,...[,Help]> TAB
//   help=<context> TAB answer=<button> TAB text=<text>
// Values are UTF-8, with "\\", TAB, CR and LF written as \\, \t, \r and \n. "help" appears only
// for boxes with a Help button; kind "simple" is a start-up box (ShowPlainMessage). The answer is
// the box's first button, or the next entry of DVWIN_MESSAGE_ANSWERS (a comma-separated list of
// OK, Cancel, Yes, No; one entry per box, in order) when the box offers that button.
// Without DVWIN_MESSAGE_LOG, boxes are written to standard error; a box that offers Cancel is
// answered Cancel, else one that offers No is answered No, else with its first button.
#pragma once
#include <string>

#include "engine/common/messages.h"

class TDefaultMessageHandler : public IMessageHandler {
 public:
  int Show(const TMessageBox& box) override;
  void ShowPlain(const std::string& text) override;

 private:
  int PickAnswer(const TMessageBox& box);
  std::size_t answered_ = 0;  // boxes answered from DVWIN_MESSAGE_ANSWERS so far
};
