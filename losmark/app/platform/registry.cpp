/*
 * Keeps registry values in an INI file through QSettings and mirrors those of the Run key as
 * desktop entries in autostartFolder_. writeString and deleteValue change the store first and the
 * entry second; readString looks at the store alone. Each call opens its own QSettings, so the
 * object holds only the two paths.
 */
#include "losmark/app/platform/registry.h"

#include "losmark/app/platform/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace losmark::platform {

namespace {

// QSettings separates groups with "/"; registry keys use "\".
QString settingsKey(const QString& key, const QString& name) {
  // The Run key with the name "A/B" becomes "SOFTWARE/Microsoft/Windows/CurrentVersion/Run/A|B"; a
  // slash left in the name would open one more group.
  QString path = key;
  path.replace(u'\\', u'/');
  QString value = name;
  value.replace(u'/', u'|').replace(u'\\', u'|');
  return path + u'/' + value;
}

bool isRunKey(const QString& key) { return key.compare(QString::fromUtf16(kRunKey), Qt::CaseInsensitive) == 0; }

}  // namespace

QString FileRegistry::configHome() {
  const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  return QDir::homePath() + QStringLiteral("/.config");
}

FileRegistry::FileRegistry()
    : FileRegistry(configHome() + QStringLiteral("/losmark/registry.ini"), configHome() + QStringLiteral("/autostart")) {}

FileRegistry::FileRegistry(const QString& storeFile, const QString& autostartFolder)
    : storeFile_(storeFile), autostartFolder_(autostartFolder) {}

bool FileRegistry::writeString(const QString& key, const QString& name, const QString& data) {
  QDir().mkpath(QFileInfo(storeFile_).absolutePath());
  {
    QSettings store(storeFile_, QSettings::IniFormat);
    store.setValue(settingsKey(key, name), data);
    // setValue only changes memory; sync writes the file, so that status can report a failure.
    store.sync();
    if (store.status() != QSettings::NoError) return false;
  }
  if (!isRunKey(key)) return true;
  const QString entry = autostartEntryText(name, data);
  if (entry.isEmpty()) return false;
  QDir().mkpath(autostartFolder_);
  // QSaveFile replaces the entry only in commit, which also returns false after a failed write, so
  // a half-written entry does not appear.
  QSaveFile file(autostartFolder_ + u'/' + autostartFileName(name));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(entry.toUtf8());
  return file.commit();
}

QString FileRegistry::readString(const QString& key, const QString& name) {
  QSettings store(storeFile_, QSettings::IniFormat);
  return store.value(settingsKey(key, name)).toString();
}

bool FileRegistry::deleteValue(const QString& key, const QString& name) {
  {
    QSettings store(storeFile_, QSettings::IniFormat);
    store.remove(settingsKey(key, name));
  }
  // The file name is formed as in writeString, so this finds the entry written there.
  if (isRunKey(key)) QFile::remove(autostartFolder_ + u'/' + autostartFileName(name));
  return true;
}

}  // namespace losmark::platform
