/*
 * Turns "open this" requests into detached processes or a disk check window and answers with a
 * shellresult code. Execute offers each request to the log first and then tries its cases from the
 * most special to the most general: a drive letter's root folder, the ScanDisk program, a web
 * address, an executable file and finally whatever else exists. Started means that something was
 * launched or logged, not that it succeeded.
 */
#include "ui/standins/shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include "platform/letter_volume.h"
#include "ui/standins/scan_disk_window.h"

namespace {

IShell* current = nullptr;

// "C:/x" parses as an address with the scheme "c", so a scheme needs at least two letters to
// count. Any longer scheme passes, such as "mailto".
bool IsWebAddress(const QString& file) {
  const QUrl url(file, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1;
}

// A bare name is looked up in PATH. If that finds nothing, the name is tried as a path as it
// stands, and a launch that fails gives the same code as a missing file.
int StartDetached(const QString& program, const QStringList& args) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty() && !QFileInfo(program).isExecutable()) return shellresult::FileNotFound;
  return QProcess::startDetached(path.isEmpty() ? program : path, args) ? shellresult::Started
                                                                       : shellresult::FileNotFound;
}

// The letter of a drive ("L:") or of its root folder ("L:" and a backslash); 0 for anything else.
char LetterOf(const QString& text, bool withRoot) {
  // The patterns match the whole text: "c:" fits only the first and "c:\" only the second, both
  // giving 'C'. "C:\x" fits neither and gives 0, which callers test as false.
  static const QRegularExpression drive("^[A-Za-z]:$"), root("^[A-Za-z]:\\\\$");
  return (withRoot ? root : drive).match(text).hasMatch() ? text[0].toUpper().toLatin1() : 0;
}

int ExploreLetter(char letter) {
  const std::optional<win::LetterVolume> volume = win::FindLetterVolume(letter);
  if (!volume) return shellresult::FileNotFound;
  const std::string mountPoint = win::MountPointOf(volume->DeviceName);
  if (mountPoint.empty()) return shellresult::FileNotFound;
  return StartDetached("xdg-open", {QString::fromStdString(mountPoint)});
}

// The check window belongs to the program's window, so it ends with the program.
QWidget* Owner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
  return nullptr;
}

int ScanDiskLetter(char letter) {
  const std::optional<win::LetterVolume> volume = win::FindLetterVolume(letter);
  if (!volume) return shellresult::FileNotFound;
  return TScanDiskWindow::Start(*volume, Owner()) ? shellresult::Started : shellresult::FileNotFound;
}

}  // namespace

QString WindowsDirectory() { return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()); }

bool AppendShellLog(const QStringList& fields) {
  const QString log = qEnvironmentVariable("DVWIN_SHELL_LOG");
  if (log.isEmpty()) return false;
  QFile file(log);
  // The answer depends on the variable alone: even if the file cannot be opened, the caller is
  // told the request was logged and starts nothing.
  if (file.open(QIODevice::Append | QIODevice::Text)) file.write((fields.join('\t') + '\n').toUtf8());
  return true;
}

int TProcessShell::Execute(const QString& verb, const QString& file, const QString& parameters) {
  if (AppendShellLog({"shell", verb, file, parameters})) return shellresult::Started;
  // A leading "-" would reach the opener as an option of its own.
  if (file.isEmpty() || file.startsWith('-')) return shellresult::FileNotFound;
  if (verb.compare("Explore", Qt::CaseInsensitive) == 0 && LetterOf(file, true))
    return ExploreLetter(LetterOf(file, true));
  // No such file needs to exist, so this case must come before the existence test, which would
  // answer FileNotFound. Parameters other than a bare letter such as "L:" are refused.
  if (verb.compare("Open", Qt::CaseInsensitive) == 0 &&
      file.compare(WindowsDirectory() + "\\ScanDskW.exe", Qt::CaseInsensitive) == 0)
    return LetterOf(parameters, false) ? ScanDiskLetter(LetterOf(parameters, false)) : shellresult::FileNotFound;
  if (IsWebAddress(file)) return StartDetached("xdg-open", {file});
  const QFileInfo info(file);
  if (!info.exists()) return shellresult::FileNotFound;
  // Folders usually carry the execute permission too, so isFile is what sends them on to xdg-open.
  if (info.isFile() && info.isExecutable() && verb.compare("Open", Qt::CaseInsensitive) == 0) {
    // splitCommand only honours double quotes: a "b c" becomes the two arguments a and b c, and no
    // wildcard or variable is expanded.
    return StartDetached(info.absoluteFilePath(),
                         parameters.isEmpty() ? QStringList{} : QProcess::splitCommand(parameters));
  }
  return StartDetached("xdg-open", {info.absoluteFilePath()});
}

IShell& Shell() {
  static TProcessShell fallback;
  return current ? *current : fallback;
}

// The object is not owned and must outlive its use here. nullptr brings back the built-in shell.
void SetShell(IShell* shell) { current = shell; }
