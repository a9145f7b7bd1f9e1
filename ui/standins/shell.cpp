#include "ui/standins/shell.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

IShell* current = nullptr;

bool IsWebAddress(const QString& file) {
  const QUrl url(file, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1;
}

int StartDetached(const QString& program, const QStringList& args) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty() && !QFileInfo(program).isExecutable()) return shellresult::FileNotFound;
  return QProcess::startDetached(path.isEmpty() ? program : path, args) ? shellresult::Started
                                                                       : shellresult::FileNotFound;
}

}  // namespace

bool AppendShellLog(const QStringList& fields) {
  const QString log = qEnvironmentVariable("DVWIN_SHELL_LOG");
  if (log.isEmpty()) return false;
  QFile file(log);
  if (file.open(QIODevice::Append | QIODevice::Text)) file.write((fields.join('\t') + '\n').toUtf8());
  return true;
}

int TProcessShell::Execute(const QString& verb, const QString& file, const QString& parameters) {
  if (AppendShellLog({"shell", verb, file, parameters})) return shellresult::Started;
  // A leading "-" would reach the opener as an option of its own.
  if (file.isEmpty() || file.startsWith('-')) return shellresult::FileNotFound;
  if (IsWebAddress(file)) return StartDetached("xdg-open", {file});
  const QFileInfo info(file);
  if (!info.exists()) return shellresult::FileNotFound;
  if (info.isFile() && info.isExecutable() && verb.compare("Open", Qt::CaseInsensitive) == 0) {
    return StartDetached(info.absoluteFilePath(),
                         parameters.isEmpty() ? QStringList{} : QProcess::splitCommand(parameters));
  }
  return StartDetached("xdg-open", {info.absoluteFilePath()});
}

IShell& Shell() {
  static TProcessShell fallback;
  return current ? *current : fallback;
}

void SetShell(IShell* shell) { current = shell; }
