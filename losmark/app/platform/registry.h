#pragma once

#include <QString>

namespace losmark::platform {

// The few values of the current user's registry that the program reads and writes.
// Keys are given as on Windows, e.g. "SOFTWARE\Microsoft\Windows\CurrentVersion\Run".
class Registry {
 public:
  virtual ~Registry() = default;
  virtual bool writeString(const QString& key, const QString& name, const QString& data) = 0;
  // Missing values read as an empty text.
  virtual QString readString(const QString& key, const QString& name) = 0;
  virtual bool deleteValue(const QString& key, const QString& name) = 0;
};

inline constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char16_t kRunOnceKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Runonce";

// Values kept in "registry.ini" under $XDG_CONFIG_HOME/losmark. Values of the "Run" key
// also become XDG autostart entries, so that they start the program with the desktop.
class FileRegistry : public Registry {
 public:
  FileRegistry();  // folders from the environment
  FileRegistry(const QString& storeFile, const QString& autostartFolder);

  bool writeString(const QString& key, const QString& name, const QString& data) override;
  QString readString(const QString& key, const QString& name) override;
  bool deleteValue(const QString& key, const QString& name) override;

  // $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
  static QString configHome();
  QString storeFile() const { return storeFile_; }
  QString autostartFolder() const { return autostartFolder_; }

 private:
  QString storeFile_;
  QString autostartFolder_;
};

}  // namespace losmark::platform
