// A command line that records its lines (UTF-8), help calls and questions, for tests over images.
#pragma once
#include <string>
#include <vector>

#include "engine/cmdline/command_line.h"
#include "engine/common/messages.h"
#include "engine/common/text_convert.h"

namespace dvtest {

// Answers the questions in order from a list (Yes when it runs out) and records their texts.
class QuestionRecorder : public IMessageHandler {
 public:
  QuestionRecorder() { SetMessageHandler(this); }
  ~QuestionRecorder() override { SetMessageHandler(nullptr); }
  int Show(const TMessageBox& box) override {
    Questions.push_back(Cp1252ToUtf8(box.Text));
    if (next_ < Answers.size()) return Answers[next_++];
    return idbtn::Yes;
  }
  void ShowPlain(const std::string& text) override { Questions.push_back(text); }
  std::vector<int> Answers;
  std::vector<std::string> Questions;

 private:
  std::size_t next_ = 0;
};

// Records every line written, with the hidden state at that moment: whether a line reaches the
// user is the command line's business, so the recorder drops nothing.
class RecordingCommandLine : public TCommandLine {
 public:
  explicit RecordingCommandLine(std::vector<std::string> params) : TCommandLine(std::move(params)) {}
  void WriteLine(const std::string& text) override {
    (Hidden ? HiddenLines : Lines).push_back(Cp850ToUtf8(text));
  }
  void ShowHelp() override { ++HelpCalls; }
  // Written while not hidden, and while hidden; hiding is never undone, so the second follow
  // the first.
  std::vector<std::string> Lines;
  std::vector<std::string> HiddenLines;
  int HelpCalls = 0;
};

}  // namespace dvtest
