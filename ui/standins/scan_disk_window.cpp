/*
 * Runs fsck.fat on a drive letter and shows its output as it arrives. Start finds the checker,
 * builds the window and calls Prepare, which either schedules the check on the volume's own device
 * or opens a copy that a timer fills step by step. When the copy is done, the check runs on that
 * file instead. A read error, a failed start and the end of the process all lead to Finish, which
 * reports the first result only.
 */
#include "ui/standins/scan_disk_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ui_scan_disk_window.h"

namespace {

// Bytes copied between two turns of the event loop.
constexpr std::size_t kCopyStep = 16 * 1024 * 1024;

// fsck.fat lives in sbin, which a user's PATH often leaves out.
QString FindChecker() {
  const QString inPath = QStandardPaths::findExecutable("fsck.fat");
  return inPath.isEmpty() ? QStandardPaths::findExecutable("fsck.fat", {"/usr/sbin", "/sbin"}) : inPath;
}

}  // namespace

TScanDiskWindow::TScanDiskWindow(const win::LetterVolume& volume, const QString& checker, QWidget* owner)
    : QWidget(owner, Qt::Window),
      ui_(std::make_unique<Ui::TScanDiskWindow>()),
      volume_(volume),
      checker_(checker),
      letter_(QString(QChar(volume.Letter)) + ':') {
  ui_->setupUi(this);
  FStatus = ui_->FStatus;
  FOutput = ui_->FOutput;
  FBClose = ui_->FBClose;
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("ScanDisk - " + letter_);
  FOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  connect(FBClose, &QPushButton::clicked, this, &QWidget::close);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  connect(&copyTimer_, &QTimer::timeout, this, &TScanDiskWindow::CopyStep);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // With the null device as input, a question from the checker meets the end of the file instead
  // of waiting for an answer nobody can type.
  process_.setStandardInputFile(QProcess::nullDevice());
  connect(&process_, &QProcess::readyRead, this, [this] {
    // insertPlainText writes at the cursor, which a click in the text may have moved, so it goes
    // to the end first. Output arrives in arbitrary pieces, and inserting joins a line split over
    // two of them where appending would break it.
    FOutput->moveCursor(QTextCursor::End);
    FOutput->insertPlainText(QString::fromLocal8Bit(process_.readAll()));
  });
  connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    Finish(status == QProcess::NormalExit ? QString("Prüfung von %1 beendet (Code %2).").arg(letter_).arg(code)
                                          : QString("fsck.fat wurde abgebrochen."));
  });
  // A process that never started emits no finished signal, so that case ends here. A crash emits
  // both signals and is left to the handler above.
  connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) Finish("fsck.fat kann nicht gestartet werden.");
  });
}

TScanDiskWindow::~TScanDiskWindow() {
  copyTimer_.stop();
  // Killing and waiting below can emit finished, and its handler would then write to a window that
  // is being destroyed. The connections therefore go first.
  QObject::disconnect(&process_, nullptr, this, nullptr);
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

TScanDiskWindow* TScanDiskWindow::Start(const win::LetterVolume& volume, QWidget* owner) {
  const QString checker = FindChecker();
  if (checker.isEmpty()) return nullptr;
  auto* window = new TScanDiskWindow(volume, checker, owner);
  if (!window->Prepare()) {
    delete window;
    return nullptr;
  }
  // Placed over the program's window here rather than by a window manager, which may not exist.
  if (owner) window->move(owner->frameGeometry().center() - window->rect().center());
  window->show();
  window->activateWindow();
  return window;
}

bool TScanDiskWindow::Prepare() {
  const QString device = "/dev/" + QString::fromStdString(volume_.DeviceName);
  // An empty name would give "/dev/", which exists as a folder, so the name itself is tested
  // before the path.
  if (!volume_.DeviceName.empty() && QFileInfo(device).exists()) {
    // Deferred to the event loop, so Start has shown and returned the window before a failed start
    // can be reported. With the window as context, the call is dropped if the window is deleted
    // first.
    QTimer::singleShot(0, this, [this, device] { RunCheck(device); });
    return true;
  }
  // No device of its own: fsck.fat cannot start at an offset, so it gets a copy of the sectors.
  folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/dvwin-scandisk-XXXXXX");
  if (!folder_->isValid()) return false;
  copyFile_ = QString(QChar(volume_.Letter)) + ".img";
  copy_ = std::make_unique<win::TRangeCopy>(volume_);
  std::string error;
  if (!copy_->Open(folder_->filePath(copyFile_).toStdString(), error)) return false;
  // fsck.fat names the file it checks: the copy's plain name reads better than its folder.
  process_.setWorkingDirectory(folder_->path());
  FStatus->setText(QString("%1 wird gelesen ...").arg(letter_));
  // An interval of 0 fires once per turn of the event loop, so waiting events are handled between
  // two steps of the copy.
  copyTimer_.start(0);
  return true;
}

void TScanDiskWindow::CopyStep() {
  std::string error;
  if (!copy_->Step(kCopyStep, error)) {
    copyTimer_.stop();
    Finish(QString("%1 kann nicht gelesen werden: %2").arg(letter_, QString::fromStdString(error)));
    return;
  }
  FStatus->setText(QString("%1 wird gelesen ... %2 %").arg(letter_).arg(copy_->Percent()));
  if (!copy_->Done()) return;
  copyTimer_.stop();
  copy_.reset();
  // The plain file name is enough because Prepare made the copy's folder the process's working
  // directory.
  RunCheck(copyFile_);
}

void TScanDiskWindow::RunCheck(const QString& target) {
  FStatus->setText(QString("fsck.fat -n prüft %1 ...").arg(letter_));
  process_.start(checker_, {"-n", target});
}

void TScanDiskWindow::Finish(const QString& status) {
  // Several signals can end one check. The first status stays, and finished() is emitted once.
  if (finished_) return;
  finished_ = true;
  FStatus->setText(status);
  // Deletes the temporary folder together with the copy in it. The pointer is null when a device
  // was checked directly.
  folder_.reset();
  emit finished();
}

void TScanDiskWindow::closeEvent(QCloseEvent* event) {
  // The timer stops first so that no further copy step starts a check while the window closes. The
  // process handlers are still connected here, so killing a running check passes through Finish.
  copyTimer_.stop();
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(3000);
  }
  QWidget::closeEvent(event);
}
