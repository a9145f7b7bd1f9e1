/*
 * Answers message boxes without a person and leaves a trace of each one. Show and ShowPlain look
 * up the log path on each call: with a path they append one escaped line to that file, without one
 * they write to standard error. Scripted answers are used up in order through answered_, and only
 * while logging; without a log UnseenAnswer decides.
 */
#include "engine/common/default_message_handler.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "engine/common/text_convert.h"

namespace {

// A variable that is set but empty counts as not set.
const char* EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Tabs separate the fields of a log line and LF ends it, so neither may appear raw in a value. The
// backslash is doubled to keep the result reversible.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // "<=" lets a trailing comma yield one last empty item: "Yes," gives "Yes" and "". Empty items
  // are kept because an entry's position decides which box it answers.
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string item(list.substr(start, end - start));
    const auto first = item.find_first_not_of(' ');
    const auto last = item.find_last_not_of(' ');
    items.push_back(first == std::string::npos ? std::string() : item.substr(first, last - first + 1));
    start = end + 1;
  }
  return items;
}

std::string ButtonList(const TMessageBox& box) {
  std::string list;
  for (int id : box.Buttons) list += std::string(list.empty() ? "" : ",") + ButtonName(id);
  if (box.HasHelp) list += list.empty() ? "Help" : ",Help";
  return list;
}

// Nobody can see the box: a question is declined rather than answered with its first button
// (Yes), which could clear a disk unasked.
int UnseenAnswer(const TMessageBox& box) {
  // The outer loop runs over the wanted buttons, so Cancel wins over No wherever the two stand in
  // the box.
  for (int wanted : {idbtn::Cancel, idbtn::No})
    for (int id : box.Buttons)
      if (id == wanted) return id;
  return box.Buttons.empty() ? idbtn::OK : box.Buttons.front();
}

void AppendLogLine(const char* path, const std::string& line) {
  // The file is opened for each line and closed on return, so earlier lines are already written
  // out if the program stops later.
  std::ofstream log(path, std::ios::app | std::ios::binary);
  log << line << '\n';
}

}  // namespace

int TDefaultMessageHandler::PickAnswer(const TMessageBox& box) {
  const int first = box.Buttons.empty() ? idbtn::OK : box.Buttons.front();
  const char* answers = EnvText("DVWIN_MESSAGE_ANSWERS");
  if (!answers) return first;
  const std::vector<std::string> list = SplitList(answers);
  if (answered_ >= list.size()) return first;
  // The entry is used up even if this box lacks that button, which keeps the later entries in step
  // with their boxes.
  const int wanted = ButtonFromName(list[answered_++]);
  for (int id : box.Buttons)
    if (id == wanted) return id;
  return first;
}

int TDefaultMessageHandler::Show(const TMessageBox& box) {
  const std::string caption = Cp1252ToUtf8(box.Caption);
  const std::string text = Cp1252ToUtf8(box.Text);
  const char* logPath = EnvText("DVWIN_MESSAGE_LOG");
  if (!logPath) {
    std::cerr << "[" << caption << "] " << text << " (" << ButtonList(box) << ")\n";
    return UnseenAnswer(box);
  }
  const int answer = PickAnswer(box);
  std::string line = "kind=" + std::to_string(box.Kind) + "\tcaption=" + Escape(caption) +
                     "\tbuttons=" + ButtonList(box);
  if (box.HasHelp) line += "\thelp=" + std::to_string(box.HelpContext);
  line += std::string("\tanswer=") + ButtonName(answer) + "\ttext=" + Escape(text);
  AppendLogLine(logPath, line);
  return answer;
}

void TDefaultMessageHandler::ShowPlain(const std::string& text) {
  const char* logPath = EnvText("DVWIN_MESSAGE_LOG");
  if (!logPath) {
    std::cerr << text << '\n';
    return;
  }
  // Only the caption is converted from Windows 1252; the text goes out as it came, so it has to be
  // UTF-8 already.
  AppendLogLine(logPath, "kind=simple\tcaption=" + Escape(Cp1252ToUtf8(ApplicationTitle())) +
                             "\tbuttons=OK\tanswer=OK\ttext=" + Escape(text));
}
