/*
 * Builds a tree of hard disks and their used table entries and lets the user accept one entry as
 * the target. Each show refills the tree from the bootstrap's tables and notes each entry's node
 * in Nodes. The selection decides whether OK is enabled, and done() looks the selected node up in
 * Nodes to get Disk and Index. Both are input as well: the entry they name when the dialog opens
 * is left out of the tree.
 */
#include "ui/dialogs/partition_target_dialog.h"

#include <QStyle>
#include <optional>
#include <QTreeWidget>

#include "engine/disk/disk.h"
#include "engine/tables/partition_table.h"
#include "ui/dialog_frame.h"
#include "ui/standins/help_viewer.h"
#include "ui/standins/registry.h"
#include "ui/window_text.h"
#include "ui_partition_target_dialog.h"

TFPartitionDialog* FPartitionDialog = nullptr;

namespace {
constexpr int kHelpContext = 395;
constexpr int kImageRole = Qt::UserRole + 1;
}  // namespace

TFPartitionDialog::TFPartitionDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PartitionTargetDialog>()) {
  ui_->setupUi(this);
  UseFixedDialogFrame(this);
  SetHelpContext(this, kHelpContext);
  setWindowTitle(UiText("Partition kopieren"));
  ui_->FLPartitions->setText(UiText("Ziel-Partition") + ":");
  ui_->FBOk->setText(UiText("OK"));
  ui_->FBCancel->setText(UiText("Abbruch"));
  ui_->FBHelp->setText(UiText("~H~ilfe"));
  ui_->FTreeView->setToolTipDuration(0);
  connect(ui_->FBOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->FBCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->FBHelp, &QPushButton::clicked, this, [] { HelpViewer().ShowContext(kHelpContext); });
  connect(ui_->FTreeView, &QTreeWidget::currentItemChanged, this, &TFPartitionDialog::SelectionChanged);
  connect(ui_->FTreeView, &QTreeWidget::itemDoubleClicked, this, [this] {
    // Double clicks arrive for the root and the disks too; the state of OK keeps those from
    // closing the dialog.
    if (ui_->FBOk->isEnabled()) ui_->FBOk->click();
  });
}

TFPartitionDialog::~TFPartitionDialog() = default;

QTreeWidget* TFPartitionDialog::Tree() const { return ui_->FTreeView; }
// The root has no image stored and so gives 0, as a null node does; neither value enables OK.
int TFPartitionDialog::ImageOf(const QTreeWidgetItem* node) { return node ? node->data(0, kImageRole).toInt() : 0; }

bool TFPartitionDialog::Execute() { return exec() == QDialog::Accepted; }

void TFPartitionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FillTree();
}

void TFPartitionDialog::FillTree() {
  QTreeWidget* tree = ui_->FTreeView;
  tree->clear();
  // clear() has deleted the items, so the old pointers must go before done() could compare against
  // them.
  for (auto& disk : Nodes) disk.fill(nullptr);
  std::optional<QString> name;
  // Windows keeps the display name of its computer icon under this class ID; "Computer" stands in
  // when no name comes back.
  if (MainRegistry) name = MainRegistry->ReadClassesRoot("\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "");
  auto* root = new QTreeWidgetItem(tree, QStringList{name.value_or(QStringLiteral("Computer"))});
  root->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
  TBootstrap* bootstrap = BootstrapOf(BootstrapRef);
  if (bootstrap) {
    const DriveNum lastDisk = GetLastHardDisk();
    // Nodes has eight rows, for drives 0x80 to 0x87, so the loop must not go past 0x87 even if
    // more disks exist.
    for (int d = 0x80; d <= lastDisk && d <= 0x87; ++d) {
      const int n = d - 0x80;
      TTable* table = TableOf(bootstrap->BMOnDisk[n] ? bootstrap->BMTables[n] : bootstrap->MBRTables[n]);
      // A table that could not be read holds none of the disk's partitions.
      if (!table || ShownTableReadResult(bootstrap, static_cast<DriveNum>(d)) != rc::Ok) continue;
      auto* partitionTable = dynamic_cast<TPartitionTable*>(table);
      std::string text;
      table->GetName(text);
      auto* diskNode = new QTreeWidgetItem(root, QStringList{StoredText(text)});
      diskNode->setData(0, kImageRole, nodeimage::Disk);
      diskNode->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
      for (int i = 0; i < EntriesPerKind[table->Kind]; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        // After OK, Disk and Index name the target, so a caller has to set them again before the
        // next show or that entry is the one left out.
        if (!table->IsUsed(index) || (d == Disk && index == Index)) continue;
        // A partition holding logical drives (ours or another system's) is no copy target: it would
        // become a second extended entry, or lose its drives.
        if (partitionTable && partitionTable->HoldsLogicalDrives(index)) continue;
        table->GetEntryText(index, text);
        auto* node = new QTreeWidgetItem(diskNode, QStringList{StoredText(text)});
        node->setData(0, kImageRole, nodeimage::Partition);
        node->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        Nodes[n][i] = node;
      }
      diskNode->setExpanded(true);
    }
  }
  root->setExpanded(true);
  // With no current item OK stays off until the user picks a partition. SelectionChanged() is
  // called directly because Qt sends no signal if the current item was already null.
  tree->setCurrentItem(nullptr);
  SelectionChanged();
  tree->setFocus();
}

void TFPartitionDialog::SelectionChanged() {
  ui_->FBOk->setEnabled(ImageOf(ui_->FTreeView->currentItem()) == nodeimage::Partition);
}

// Only OK changes Disk and Index; after Cancel they keep their values. A selection found at
// Nodes[1][2] gives Disk 0x81 and Index 2, and one found nowhere leaves drv::None and 0.
void TFPartitionDialog::done(int result) {
  if (result == QDialog::Accepted) {
    Disk = drv::None;
    Index = 0;
    const QTreeWidgetItem* selected = ui_->FTreeView->currentItem();
    for (int n = 0; n < 8; ++n)
      for (int i = 0; i < static_cast<int>(kMaxTableEntries); ++i)
        if (selected && Nodes[n][i] == selected) {
          Disk = static_cast<DriveNum>(0x80 + n);
          Index = static_cast<std::uint8_t>(i);
        }
  }
  QDialog::done(result);
}
