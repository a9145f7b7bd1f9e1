// The format wizard: a warning, the file systems the table accepts for the entry, then the
// format itself with a status picture.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/fs/fs_types.h"
#include "engine/tables/table_entry.h"

namespace Ui {
class FormatWizard;
}
class QListWidget;
class QPushButton;
class QStackedWidget;
class TBusyAnimation;

struct TFormatChoice {
  const char* Name;
  TFileSystem FileSystem;
};
inline constexpr std::array<TFormatChoice, 3> FormatChoices = {
    {{"FAT 12", TFileSystem::FAT12}, {"FAT 16", TFileSystem::FAT16}, {"FAT 32", TFileSystem::FAT32}}};

class TFFormat : public QDialog {
  Q_OBJECT

 public:
  explicit TFFormat(QWidget* parent = nullptr);  // FormCreate
  ~TFFormat() override;

  void ShowWarningPage();
  void ShowFileSystemPage();
  void FormatNow();

  int Page() const;  // 1..3
  bool Formatting() const { return formatting_; }
  QListWidget* FileSystems() const;
  QPushButton* Button(const char* name) const;
  QWidget* StatusPicture() const;
  TBusyAnimation* Animation() const;
  // The picture shown after the format: "StatusDone" or "StatusFail".
  QString StatusName() const { return status_; }

  ::TableRef TableRef = nullptr;
  std::uint8_t Index = 0;

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void SetForward(std::function<void()> action);
  void SetBack(std::function<void()> action);

  std::unique_ptr<Ui::FormatWizard> ui_;
  std::function<void()> forward_, back_;
  bool formatting_ = false;
  QString status_;
};

extern TFFormat* FFormat;
