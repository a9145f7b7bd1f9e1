// The copy's progress window: runs the partition copy through the tables and shows the progress,
// the remaining time and a Cancel button.
#pragma once
#include <QDialog>
#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/common/result_codes.h"
#include "engine/tables/table_entry.h"

namespace Ui {
class CopyProgressDialog;
}
class QLabel;
class QProgressBar;
class QPushButton;

class TFCopy : public QDialog {
  Q_OBJECT

 public:
  explicit TFCopy(QWidget* parent = nullptr);  // FormCreate
  ~TFCopy() override;

  // Shows the window with the main window disabled and copies: QDialog::Accepted when the copy
  // ended with code 0, else QDialog::Rejected.
  int ShowModal();

  QProgressBar* ProgressBar() const;
  QLabel* RestTime() const;
  QLabel* FromTo() const;
  QPushButton* CancelButton() const;
  bool CancelPressed() const { return cancelled_; }

  std::uint8_t Status = 0;
  ::TableRef SourceRef = nullptr;
  ::TableRef DestRef = nullptr;
  std::uint8_t SourceIndex = 0;
  std::uint8_t DestIndex = 0;
  // The copy writes the target's table itself (no open window holds it for its save), right
  // before the copied volume's boot record.
  bool WriteTable = false;
  // The elapsed time counts from here (a steady clock: a copy may run past midnight).
  std::chrono::steady_clock::time_point CopyStart;

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void hideEvent(QHideEvent* event) override;  // FormHide
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  std::unique_ptr<Ui::CopyProgressDialog> ui_;
  bool cancelled_ = false;
};

// The copy's progress callback; userData points to a variable that holds the form.
std::uint8_t CopyProgress(void* userData, std::uint32_t done, std::uint32_t total, double startTime);
// The remaining-time text for an elapsed time in seconds; empty when none is to be shown.
QString RemainingTimeText(std::uint32_t done, std::uint32_t total, std::int64_t elapsedSeconds);
// Done x 100 / Total without overflow.
int CopyPerCent(std::uint32_t done, std::uint32_t total);

extern TFCopy* FCopy;
