/*
 * Turns a request for a message into a finished box description and hands it to the handler
 * installed at that moment. ShowMessageBox lets BuildMessageBox settle caption and buttons, then
 * returns what the current handler's Show returns; ShowPlainMessage skips the building. Handler,
 * title and help hook are shared by all callers and read at each call, so a change takes effect
 * with the next box.
 */
#include "engine/common/messages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/common/default_message_handler.h"
#include "engine/common/system_services.h"
#include "engine/common/text_convert.h"

namespace {

TDefaultMessageHandler defaultHandler;
// Not owned: an installed handler must stay alive until another one, or nullptr for the default,
// replaces it.
IMessageHandler* installedHandler = nullptr;
std::string applicationTitle;
HelpHook helpHook;

constexpr std::size_t kMaxCaption = 255;

std::string KindCaption(std::uint8_t kind) {
  switch (kind) {
    case mbkind::Warning: return OemToAnsiText(Oem("Warnung"));
    case mbkind::Error: return OemToAnsiText(Oem("Fehler"));
    case mbkind::Information: return OemToAnsiText(Oem("Information"));
    // The UTF-8 "ä" (C3h A4h) becomes 84h in CP850 and E4h in the CP1252 caption.
    case mbkind::Confirmation: return OemToAnsiText(Oem("Bestätigung"));
    default: return ApplicationTitle();
  }
}

// The fullest combination is tested first, otherwise Cancel would be lost from Yes, No and Cancel.
// Sets without a rule shrink to OK: Yes + Cancel (9) gives only OK, and so does 0. Help is ignored
// here because it travels in HasHelp.
std::vector<int> ButtonSet(std::uint16_t buttons) {
  const bool yes = buttons & mbbtn::Yes, no = buttons & mbbtn::No;
  const bool ok = buttons & mbbtn::OK, cancel = buttons & mbbtn::Cancel;
  if (yes && no && cancel) return {idbtn::Yes, idbtn::No, idbtn::Cancel};
  if (yes && no) return {idbtn::Yes, idbtn::No};
  if (ok && cancel) return {idbtn::OK, idbtn::Cancel};
  return {idbtn::OK};
}

}  // namespace

void SetMessageHandler(IMessageHandler* handler) { installedHandler = handler; }

IMessageHandler& CurrentMessageHandler() {
  return installedHandler ? *installedHandler : static_cast<IMessageHandler&>(defaultHandler);
}

void SetApplicationTitle(const std::string& title) { applicationTitle = title; }

std::string ApplicationTitle() {
  if (!applicationTitle.empty()) return applicationTitle;
  // Before InitGlobals the program path is empty, which leads to the fixed name below.
  const std::string stem = std::filesystem::path(ProgramPath()).stem().string();
  return stem.empty() ? "dvwin" : stem;
}

void SetHelpHook(HelpHook hook) { helpHook = std::move(hook); }

void MessageBoxHelpCallback(std::int32_t helpContext) {
  if (helpHook) helpHook(helpContext);
}

const char* ButtonName(int id) {
  switch (id) {
    case idbtn::OK: return "OK";
    case idbtn::Cancel: return "Cancel";
    case idbtn::Yes: return "Yes";
    case idbtn::No: return "No";
    default: return "?";
  }
}

int ButtonFromName(std::string_view name) {
  const auto sameLetters = [](std::string_view a, std::string_view b) {
    // Comparing both ranges to their ends rejects prefixes such as "Ye". The unsigned char
    // parameters matter because toupper is undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
      return std::toupper(x) == std::toupper(y);
    });
  };
  for (int id : {idbtn::OK, idbtn::Cancel, idbtn::Yes, idbtn::No})
    if (sameLetters(name, ButtonName(id))) return id;
  return 0;
}

TMessageBox BuildMessageBox(std::string_view text, std::uint8_t kind, std::uint16_t buttons,
                            std::int32_t helpContext) {
  TMessageBox box;
  box.Caption = KindCaption(kind).substr(0, kMaxCaption);
  box.Text = std::string(text);
  box.Kind = kind;
  box.Buttons = ButtonSet(buttons);
  box.HasHelp = (buttons & mbbtn::Help) != 0;
  box.HelpContext = helpContext;
  return box;
}

int ShowMessageBox(std::string_view text, std::uint8_t kind, std::uint16_t buttons,
                   std::int32_t helpContext) {
  return CurrentMessageHandler().Show(BuildMessageBox(text, kind, buttons, helpContext));
}

void ShowPlainMessage(const std::string& text) { CurrentMessageHandler().ShowPlain(text); }
