// The main window: an MDI frame with menu, tool bar and status bar around one table window per
// hard disk. It owns the interactive program's boot-manager object, runs the start-up step,
// keeps its placement and offers the restart at the end.
#pragma once
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/disk/drive_types.h"
#include "engine/tables/table_entry.h"
#include "ui/bootstrap_ref.h"

class QLabel;
class QMdiArea;
class QMenu;
class IRegistry;

// Builds the boot-manager object (the program: TBootstrap itself; tests: a double).
using TBootstrapFactory = std::function<std::unique_ptr<TBootstrap>(TResult& err)>;

class TFMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFMain(TBootstrapFactory factory = {}, QWidget* parent = nullptr);  // FormCreate
  ~TFMain() override;                                                         // FormDestroy

  virtual void OpenMBR(DriveNum disk);
  virtual void SaveMBR(DriveNum disk, const QString& fileName);
  virtual void Startup(bool& ok);
  virtual void ShowHint(const QString& hint);
  virtual void ShowTable(std::uint8_t kind, DriveNum disk, TableRef tableRef);
  void FormActivate();
  // The table windows' close queries (in order; the first refusal stops), then the main window's.
  bool FormCloseQuery();
  // Called by the logical-drive window's command once it ended: a close of this window that had
  // to wait for it is made now.
  void LogicalDriveWindowEnded();
  // Destroys every table window without its close path.
  void FormHide();
  // The disk-window command: the disk's table window raised or opened.
  void ShowDiskWindow(DriveNum disk);
  void ShowContents();
  void ShowAbout();
  void MFRescueDiskClick();

  QMdiArea* MdiArea() const { return area_; }
  QLabel* StatusPanel(int index) const { return panels_[index]; }
  TBootstrap* Bootstrap() const { return BootstrapOf(BootstrapRef); }
  // True when a start command closed the window during the start-up step.
  bool ClosedDuringStartup() const { return closedDuringStartup_; }

  std::array<std::int16_t, 10> StartCommands{};
  ::BootstrapRef BootstrapRef = nullptr;
  TResult InitError = rc::Ok;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenu();
  void BuildToolBar();
  void RestorePlacement();
  void StorePlacement();
  void StatusBarResize();
  bool TableWindowsCloseQuery();
  // Closes the open logical-drive window through its close query; false when it stays open.
  bool CloseLogicalDriveWindow();
  TableRef CurrentCell(DriveNum disk) const;
  QAction* Item(int index) const;

  std::unique_ptr<IRegistry> registry_;
  std::unique_ptr<TBootstrapHolder> bootstrapCell_;
  QMdiArea* area_ = nullptr;
  std::array<QLabel*, 2> panels_{};
  std::array<QAction*, 8> openMbrItems_{};
  std::array<QAction*, 8> saveMbrItems_{};
  QAction* rescueItem_ = nullptr;
  bool closedDuringStartup_ = false;
  bool inStartup_ = false;
  bool closeAfterLogicalDrives_ = false;
};

extern TFMain* FMain;
