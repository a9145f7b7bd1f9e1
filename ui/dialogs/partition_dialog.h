// The partition dialog: creates a partition in a free entry or changes a used one (name, type,
// start and end, size in MB/GB and percent), with the disk drawn as a bar. It changes nothing in
// the table: the caller stores Entry after OK.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

#include "engine/common/result_codes.h"
#include "engine/tables/table_entry.h"

namespace Ui {
class PartitionDialog;
}
class QLabel;
class QLineEdit;
class TPartitionTable;
class TUpDownEdit;

class TFPartition : public QDialog {
  Q_OBJECT

 public:
  void done(int result) override;              // FormCloseQuery, then FormHide
  explicit TFPartition(QWidget* parent = nullptr);  // FormCreate
  ~TFPartition() override;

  virtual void ShowOtherPartitions(std::uint8_t first, std::uint8_t last);
  virtual void ShowCurrentPartition(std::uint32_t first, std::uint32_t last);

  TUpDownEdit* Field(const char* name) const;
  QLineEdit* NameField() const;
  QLineEdit* IdField() const;
  QLabel* SizeUnit() const;
  QWidget* Bar() const;

  std::array<QLabel*, kMaxTableEntries> BarPanels{};
  ::TableRef TableRef = nullptr;
  std::uint8_t Index = 0;
  TTableEntry Entry;
  std::uint8_t Mode = 0;  // 0 new, 1 existing, 2 existing that may be resized
  std::uint32_t LowLimit = 0;
  std::uint32_t HighLimit = 0;
  std::uint32_t MinSize = 0;
  std::uint32_t MaxSize = 0;

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow

 private:
  TPartitionTable* Table() const;
  std::array<TUpDownEdit*, 6> ChsFields() const;  // start and end: cylinder, head, sector
  void FormShow();
  bool FormCloseQuery(int& result);
  void FormHide();
  void SelectID();
  void ParamChange(TUpDownEdit* edit);
  void SizeChange();
  void SizePerCentChange();
  bool UpdateSizeFields();
  void ConversionFailed(std::int16_t context, TResult code);
  void SetEnd(std::uint32_t cylinder);
  void AttachReactions(bool attach);
  QLabel* Panel(std::uint8_t index);
  void PlacePanel(QLabel* panel, std::uint32_t first, std::uint32_t last);
  void FreePanels();
  int UnitShift() const { return gigabytes_ ? 21 : 11; }
  int PerCent(double count, bool maximum) const;
  void Focus(QWidget* widget);
  bool GetStart(TCHS& chs) const;
  TCHS StartFields() const;
  TCHS EndFields() const;

  std::unique_ptr<Ui::PartitionDialog> ui_;
  bool gigabytes_ = false;
  bool reacting_ = false;
};

extern TFPartition* FPartition;
