// The registry of the windows: integer values under keys of HKEY_CURRENT_USER ("Software/
// Halvoreth/Dorvane/Windows/Main"). The program keeps them in an INI file; tests use a map.
#pragma once
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class IRegistry {
 public:
  virtual ~IRegistry() = default;
  // A missing value, or one that is not an integer, gives nothing.
  virtual std::optional<int> ReadInteger(const QString& key, const QString& name) = 0;
  virtual void WriteInteger(const QString& key, const QString& name, int value) = 0;
  // The one look-up under HKEY_CLASSES_ROOT: there is no such tree here, so it is always missing.
  virtual std::optional<QString> ReadClassesRoot(const QString&, const QString&) { return std::nullopt; }
};

// $XDG_CONFIG_HOME/Halvoreth/Dorvane.ini (or the given file), written at every change.
class TIniRegistry : public IRegistry {
 public:
  TIniRegistry();
  explicit TIniRegistry(QString fileName);
  std::optional<int> ReadInteger(const QString& key, const QString& name) override;
  void WriteInteger(const QString& key, const QString& name, int value) override;
  const QString& FileName() const { return file_; }

  static QString DefaultFileName();

 private:
  QString file_;
};

class TMemoryRegistry : public IRegistry {
 public:
  std::optional<int> ReadInteger(const QString& key, const QString& name) override;
  void WriteInteger(const QString& key, const QString& name, int value) override;
  // Stores a text (tests: a value that is not an integer).
  void WriteText(const QString& key, const QString& name, const QString& value) { values_[{key, name}] = value; }
  bool Has(const QString& key, const QString& name) const { return values_.count({key, name}) > 0; }

 private:
  std::map<std::pair<QString, QString>, QString> values_;
};

// The registry object the main window creates (MainRegistry); nullptr while there is none.
extern IRegistry* MainRegistry;

namespace regkey {
inline const QString Main = QStringLiteral("Software/Halvoreth/Dorvane/Windows/Main");
// Key of a hard disk's table window: Harddisk1 for 80h.
QString Harddisk(int diskNumber);
}  // namespace regkey
