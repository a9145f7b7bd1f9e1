#pragma once

#include <QString>

namespace losmark {

namespace platform {
class Browser;
class HotKeys;
class KeyTyper;
class Launcher;
class Registry;
class SingleInstance;
class TrayIcon;
}  // namespace platform

class Dialogs;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

class TRandomSource;

// What the windows of one program run share besides the settings (SettingsIni and
// SaveSettings of the core): the system services and the windows (each created once).
struct AppContext {
  QString programPath;    // full path of the program file
  QString programFolder;  // its folder; the settings file lies there
  QString desktopFolder;  // the user's desktop; empty when there is none

  platform::SingleInstance* singleInstance = nullptr;
  platform::Registry* registry = nullptr;
  platform::Browser* browser = nullptr;
  platform::TrayIcon* tray = nullptr;
  platform::HotKeys* hotKeys = nullptr;   // null without an X server
  platform::KeyTyper* keyTyper = nullptr; // null without an X server
  platform::Launcher* launcher = nullptr;  // the uninstall script and the immediate end
  Dialogs* dialogs = nullptr;
  TRandomSource* random = nullptr;

  TForm1* Form1 = nullptr;
  TForm2* Form2 = nullptr;
  TForm3* Form3 = nullptr;
  TForm4* Form4 = nullptr;
  TForm5* Form5 = nullptr;
  TForm6* Form6 = nullptr;
  TForm7* Form7 = nullptr;
};

}  // namespace losmark
