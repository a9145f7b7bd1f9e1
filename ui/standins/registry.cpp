/*
 * Integers are kept under a key and a name, either in an INI file or in a map in memory. Both
 * readers pass the stored value through the same conversion, so text that is no number reads as
 * missing whichever store is used. The INI store opens its settings anew in each call and itself
 * holds nothing but the file name.
 */
#include "ui/standins/registry.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

IRegistry* MainRegistry = nullptr;

QString regkey::Harddisk(int diskNumber) {
  return QStringLiteral("Software/Halvoreth/Dorvane/Windows/Harddisk%1").arg(diskNumber);
}

namespace {
// The value goes through its text form, so a stored " 12 " gives 12. "12x", an empty text or a
// number too large for an int gives nothing, which callers can tell apart from a stored 0.
std::optional<int> ToInteger(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  const int n = value.toString().trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}
}  // namespace

QString TIniRegistry::DefaultFileName() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.config";
  return base + "/Halvoreth/Dorvane.ini";
}

TIniRegistry::TIniRegistry() : TIniRegistry(DefaultFileName()) {}
TIniRegistry::TIniRegistry(QString fileName) : file_(std::move(fileName)) {}

std::optional<int> TIniRegistry::ReadInteger(const QString& key, const QString& name) {
  QSettings settings(file_, QSettings::IniFormat);
  return ToInteger(settings.value(key + "/" + name));
}

void TIniRegistry::WriteInteger(const QString& key, const QString& name, int value) {
  QDir().mkpath(QFileInfo(file_).absolutePath());
  QSettings settings(file_, QSettings::IniFormat);
  settings.setValue(key + "/" + name, value);
  settings.sync();
}

std::optional<int> TMemoryRegistry::ReadInteger(const QString& key, const QString& name) {
  const auto it = values_.find({key, name});
  if (it == values_.end()) return std::nullopt;
  return ToInteger(it->second);
}

void TMemoryRegistry::WriteInteger(const QString& key, const QString& name, int value) {
  values_[{key, name}] = QString::number(value);
}
