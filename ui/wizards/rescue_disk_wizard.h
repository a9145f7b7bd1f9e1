// The rescue-floppy wizard: formats a floppy in A: or B:, makes it start FreeDOS, copies the DOS
// edition of the program and saves every hard disk's first track and table onto it.
#pragma once
#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "ui/bootstrap_ref.h"

namespace Ui {
class RescueDiskWizard;
}
class QLabel;

class TFRescueDisk : public QDialog {
  Q_OBJECT

 public:
  explicit TFRescueDisk(QWidget* parent = nullptr);  // FormCreate
  ~TFRescueDisk() override;

  void ShowInsertDiskPage();
  void BuildDisk();
  // Reports a failed step of the build; the code the build goes on with (0 lets it go on).
  static TResult ReportRescueStep(std::int16_t context, TResult code, const std::string& name);

  ::BootstrapRef BootstrapRef = nullptr;
  bool Building() const { return building_; }

 public slots:
  void reject() override;  // Esc and the window's close box act as the Cancel button

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void closeEvent(QCloseEvent* event) override;

 private:
  void FBHelpClick();
  void FBCancelClick();
  void ForwardClick();
  bool ChoiceEnabled(DriveNum floppy) const;
  // Processes pending messages; 80 when Cancel was pressed meanwhile, else `code`.
  TResult CancelCheck(TResult code);
  void StartStage(QLabel* label);
  void ShowStatus(QLabel* picture, bool done);
  TResult StageFileSystem(DriveNum drive, const std::string& root, TDriveInfo& info);
  TResult StageFreeDOS(const std::string& root, const TDriveInfo& info);
  TResult StageProgram(const std::string& root);
  TResult StageTracks(const std::string& root);
  TResult StageTables(const std::string& root);
  TResult StageProfiles(const std::string& root);
  void NextFrame();

  std::unique_ptr<Ui::RescueDiskWizard> ui_;
  QTimer animation_;
  int frame_ = 1;
  bool building_ = false;
  bool cancelPressed_ = false;          // Cancel while the build runs (the form's result mrCancel)
  int closeResult_ = QDialog::Rejected; // what the Cancel button ends the wizard with
  bool forwardBuilds_ = false;
};

extern TFRescueDisk* FRescueDisk;
