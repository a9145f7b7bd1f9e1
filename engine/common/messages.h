// Message boxes, error boxes, ordinals and disk messages. The engine talks to the user only
// through IMessageHandler; the windowed program installs a Qt one, tests install their own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/result_codes.h"

// Message box kinds.
namespace mbkind {
inline constexpr std::uint8_t Warning = 0;
inline constexpr std::uint8_t Error = 1;
inline constexpr std::uint8_t Information = 2;
inline constexpr std::uint8_t Confirmation = 3;
inline constexpr std::uint8_t Plain = 4;
}  // namespace mbkind

// Button flags (combinable).
namespace mbbtn {
inline constexpr std::uint16_t Yes = 1;
inline constexpr std::uint16_t No = 2;
inline constexpr std::uint16_t OK = 4;
inline constexpr std::uint16_t Cancel = 8;
inline constexpr std::uint16_t Help = 0x400;
}  // namespace mbbtn

// Windows button identifiers returned by ShowMessageBox.
namespace idbtn {
inline constexpr int OK = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace idbtn

// The button set a box really shows (after the reduction rules), in display order.
struct TMessageBox {
  std::string Caption;           // CP1252 (display form)
  std::string Text;              // CP1252 (display form)
  std::uint8_t Kind = 0;
  std::vector<int> Buttons;      // idbtn values in display order, without Help
  bool HasHelp = false;
  std::int32_t HelpContext = 0;
};

class IMessageHandler {
 public:
  virtual ~IMessageHandler() = default;
  // Shows the box modally; returns the idbtn value pressed.
  virtual int Show(const TMessageBox& box) = 0;
  // A plain box without buttons of choice, used before any window exists (start-up failures).
  // The text is UTF-8 (English texts with file paths of this system).
  virtual void ShowPlain(const std::string& text) = 0;
};

// Installs the handler; nullptr restores the default (DVWIN_MESSAGE_LOG, else standard error).
void SetMessageHandler(IMessageHandler* handler);
IMessageHandler& CurrentMessageHandler();

// Caption of kind 4 boxes and of print jobs: the set title, else the program file's name
// without its extension.
void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();

// The Help button of a box: opens the program's help at the box's context number. The box
// stays open. The program installs its help viewer; without one nothing happens.
using HelpHook = std::function<void(std::int32_t helpContext)>;
void SetHelpHook(HelpHook hook);
void MessageBoxHelpCallback(std::int32_t helpContext);

// "OK", "Cancel", "Yes", "No" (message log and DVWIN_MESSAGE_ANSWERS); 0 for an unknown name.
const char* ButtonName(int id);
int ButtonFromName(std::string_view name);

// Builds the box that ShowMessageBox would show (caption, reduced button set).
TMessageBox BuildMessageBox(std::string_view text, std::uint8_t kind, std::uint16_t buttons,
                            std::int32_t helpContext);
// Text is shown unchanged (display form). Returns the idbtn value pressed.
int ShowMessageBox(std::string_view text, std::uint8_t kind, std::uint16_t buttons,
                   std::int32_t helpContext = 0);
// Plain start-up box ("Runtime Error ...", "The file ... was written!").
void ShowPlainMessage(const std::string& text);

// The text ShowError would show for a code (display form), empty for code 0.
std::string ErrorText(std::int16_t context, TResult code, std::string_view name);
void ShowError(std::int16_t context, TResult code, std::string_view name = {});

extern const char* const OrdinalSuffix[8];
std::string OrdinalText(std::uint8_t n);

// A sentence that names a hard disk by its ordinal when more than one hard disk exists.
// All pieces are CP850.
struct TDiskMessage {
  std::string Text;
  std::string Article;
  std::string DiskWord;
  std::string Tail;
};
void FormatDiskMessage(const TDiskMessage& msg, std::uint8_t disk, std::string& result);
// FormatDiskMessage asks the disk layer whether a second hard disk (81h) is present; the disk
// layer (or the program) installs its presence test here. Without one, one hard disk is assumed.
using DrivePresenceTest = bool (*)(std::uint8_t drive);
void SetDrivePresenceTest(DrivePresenceTest test);
