// ScanDisk's stand-in: fsck.fat -n (it never repairs) on a drive letter, its output shown
// read-only. A letter without a block device of its own (over an image) is checked on a private
// copy of its sectors, made in steps so that the program's windows go on answering meanwhile.
#pragma once
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/letter_volume.h"

namespace Ui {
class TScanDiskWindow;
}
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTemporaryDir;

class TScanDiskWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows the window and starts the check; nullptr when it cannot run (no fsck.fat, no room
  // for the copy). The window belongs to `owner` and deletes itself when closed.
  static TScanDiskWindow* Start(const win::LetterVolume& volume, QWidget* owner);
  ~TScanDiskWindow() override;

  bool Finished() const { return finished_; }

  QLabel* FStatus = nullptr;
  QPlainTextEdit* FOutput = nullptr;
  QPushButton* FBClose = nullptr;

 signals:
  void finished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TScanDiskWindow(const win::LetterVolume& volume, const QString& checker, QWidget* owner);
  bool Prepare();
  void CopyStep();
  void RunCheck(const QString& target);
  void Finish(const QString& status);

  std::unique_ptr<Ui::TScanDiskWindow> ui_;
  win::LetterVolume volume_;
  QString checker_;
  QString letter_;
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<win::TRangeCopy> copy_;
  QString copyFile_;
  QTimer copyTimer_;
  QProcess process_;
  bool finished_ = false;
};
