// A table window: one table (MBR table, boot manager's list or logical drives) as rows, with the
// disk bar below; an MDI child of the main window.
#pragma once
#include <QMdiSubWindow>
#include <QPointer>
#include <array>
#include <memory>

#include "engine/tables/bootstrap.h"
#include "engine/tables/table_entry.h"
#include "ui/bootstrap_ref.h"

namespace Ui {
class TableForm;
}
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TPartitionTable;
class TFPartitionTable;

// Close results (ModalResult).
namespace closeresult {
inline constexpr int Open = 0;
inline constexpr int Written = 1;
inline constexpr int Discarded = 2;
}  // namespace closeresult

// Popup items of a table window, in menu order (separators included).
namespace popupitem {
enum : int {
  PMOpenPartition, PMSavePartition, PMCopyPartition, PMSTransferPartition, PMCopyHarddisk, PMSHarddisk,
  PMExplorer, PMScanDisk, PMSExplorer, PMInsert, PMDestroy, PMDelete, PMSFormat, PMActive, PMFormat,
  PMSMove, PMMoveUp, PMMoveDown, PMSTransfer, PMOpen, PMSave, PMSEdit, PMEdit, PMSClose, PMClose,
  Count
};
}  // namespace popupitem

class TFTable : public QMdiSubWindow {
  Q_OBJECT

 public:
  ~TFTable() override;  // FormDestroy: stores the placement

  // The window's kind: always that of the table in TableRef.
  std::uint8_t Kind() const;
  TTable* Table() const { return TableOf(TableRef); }
  TPartitionTable* PartitionTable() const;

  // Asked before every close, also by the main window for each open table window.
  bool FormCloseQuery();
  virtual void FormActivate() {}    // binds the main window's items (table commands)
  virtual void FormDeactivate() {}  // releases them
  virtual void ChangeMenuEnabled() {}
  virtual void ShowTableError(TResult code);

  // Commands bound by the menu binding; empty here.
  virtual void OpenTable() {}
  virtual void SaveTable() {}
  virtual void OpenPartitionFile() {}
  virtual void SavePartitionFile() {}
  virtual void CopyPartition() {}
  virtual void CopyHarddisk() {}
  virtual void PrintTable() {}
  virtual void NewEntry() {}
  virtual void EditEntry() {}
  virtual void DestroyPartition() {}
  virtual void RemoveEntry() {}
  virtual void MoveEntryUp() {}
  virtual void MoveEntryDown() {}
  virtual void ActivateEntry() {}
  virtual void FormatEntry() {}
  virtual void OpenExtended() {}

  virtual void SetupColumns() {}
  virtual void UpdateRows(std::uint8_t, std::uint8_t) {}
  virtual void UpdateBar(std::uint8_t, std::uint8_t) {}
  virtual void SelectionChanged() {}
  void FocusedRowChanged();
  // Re-reads the table; on success rebuilds columns and rows and selects row 0.
  TResult ReloadTable();
  TResult WriteChanges();
  void CloseWindow() { close(); }

  // The focused (current) row, or -1.
  int FocusedRow() const;
  // Focuses and selects a row.
  void SelectRow(int row);
  // Gives the keys back to the list: its window becomes the active one (a closed dialog leaves no
  // active window where no window manager picks one) and the list takes the focus.
  void FocusList();

  QTreeWidget* ListView() const;
  QMenu* PopupMenu() const { return popup_; }
  QAction* PopupItem(int index) const { return popupItems_[index]; }

  ::BootstrapRef BootstrapRef = nullptr;
  std::uint8_t Closed = 0;           // 1 once the window went through its own close path
  DriveNum Disk = 0;
  TBootstrap::TDiskFlags* BMFlags = nullptr;  // nullptr for a logical-drive window
  ::TableRef TableRef = nullptr;  // the shown table; the main window may put another one in
  int ModalResult = closeresult::Open;

 signals:
  void closeResultSet(int result);

 protected:
  TFTable(QWidget* owner, DriveNum disk, ::TableRef tableRef, ::BootstrapRef bootstrap, TBootstrap::TDiskFlags* bmFlags);
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  void SetModalResult(int result);
  QString RegistryKey() const;
  void RestorePlacement();
  void BuildPopup();

  std::unique_ptr<Ui::TableForm> ui_;
  QMenu* popup_ = nullptr;
  std::array<QAction*, popupitem::Count> popupItems_{};
};

class TFPartitionTable : public TFTable {
  Q_OBJECT

 public:
  // Creates and shows the window in the owner's MDI area (owner: the main window, its MDI area or
  // the parent table window). A window that closed while being created (rows that cannot be
  // shown) gives nullptr; it frees itself.
  static TFPartitionTable* Create(QWidget* owner, std::uint8_t kind, DriveNum disk, ::TableRef tableRef,
                                  ::BootstrapRef bootstrap, TBootstrap::TDiskFlags* bmFlags);

  // Menu binding and the table commands (table_commands.cpp).
  void FormActivate() override;
  void FormDeactivate() override;
  void ChangeMenuEnabled() override;
  void OpenTable() override;
  void SaveTable() override;
  void CopyPartition() override;
  void PrintTable() override;
  void NewEntry() override;
  void EditEntry() override;
  void RemoveEntry() override;
  void MoveEntryUp() override;
  void MoveEntryDown() override;
  void ActivateEntry() override;
  void FormatEntry() override;
  void OpenExtended() override;
  void ExploreEntry();
  void ScanDiskEntry();

  void SetupColumns() override;
  void UpdateRows(std::uint8_t first, std::uint8_t last) override;
  void UpdateBar(std::uint8_t first, std::uint8_t last) override;
  void SelectionChanged() override;
  void SelectBarPanel(int index);

  QLabel* BarPanel(int index) const { return BarPanels[index]; }
  std::array<QLabel*, kMaxTableEntries> BarPanels{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using TFTable::TFTable;
  void Initialize();
  void ConnectPopup();
  void MoveEntry(int step);
  int SelectedRow() const;
  void ResizeBar();
  void SetCaption();
  QString TypeText(std::uint8_t id) const;
  bool creating_ = false;
};

// Per hard disk 80h..87h (index disk - 80h): its table window and whether it is open.
extern std::array<QPointer<TFPartitionTable>, 8> TableWindows;
extern std::array<bool, 8> TableWindowOpen;
// While a logical-drive window is open: the main window closes it first and ends only after its
// command returned, and re-enables neither the disk nor the first-track items (the window's
// command still waits on the tables).
extern bool LogicalDriveWindowOpen;
