// The copy target: every hard disk with its used partitions as a tree; OK only on a partition.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

#include "engine/disk/drive_types.h"
#include "engine/tables/table_entry.h"
#include "ui/bootstrap_ref.h"

namespace Ui {
class PartitionTargetDialog;
}
class QTreeWidget;
class QTreeWidgetItem;

// Images of the tree's nodes (the dialog's image list).
namespace nodeimage {
inline constexpr int Disk = 1;
inline constexpr int Partition = 2;
}  // namespace nodeimage

class TFPartitionDialog : public QDialog {
  Q_OBJECT

 public:
  void done(int result) override;              // FormHide
  explicit TFPartitionDialog(QWidget* parent = nullptr);  // FormCreate
  ~TFPartitionDialog() override;

  // Shows the dialog modally; true after OK (then Disk and Index name the target).
  bool Execute();
  QTreeWidget* Tree() const;
  static int ImageOf(const QTreeWidgetItem* node);

  std::array<std::array<QTreeWidgetItem*, kMaxTableEntries>, 8> Nodes{};
  ::BootstrapRef BootstrapRef = nullptr;
  DriveNum Disk = drv::None;
  std::uint8_t Index = 0;

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow

 private:
  void FillTree();
  void SelectionChanged();
  std::unique_ptr<Ui::PartitionTargetDialog> ui_;
};

extern TFPartitionDialog* FPartitionDialog;
