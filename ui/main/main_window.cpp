/*
 * Runs the main window: it opens the engine's bootstrap object, hosts one table window per disk
 * and decides when the program may close. The constructor builds the items and the bootstrap,
 * Startup then does the password and disk checks and opens the first windows, and FormActivate
 * brings the items in line with the disks after each change. Closing goes from closeEvent through
 * FormCloseQuery, which may refuse, to FormHide, which deletes the table windows. InitError gates
 * the work on the disks throughout.
 */
#include "ui/main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "engine/disk/disk.h"
#include "engine/tables/partition_table.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/copy_progress_dialog.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/dialogs/reboot_dialog.h"
#include "ui/main/main_menu_refs.h"
#include "ui/main/status_hints.h"
#include "ui/pictures.h"
#include "ui/standins/help_viewer.h"
#include "ui/standins/registry.h"
#include "ui/table/table_window.h"
#include "ui/window_text.h"

TFMain* FMain = nullptr;

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 454;

// Message boxes take Windows 1252 text, hence the conversion from Qt's string.
void ErrorBox(const QString& text) {
  ShowMessageBox(Utf8ToCp1252(text.toStdString()), mbkind::Error, mbbtn::OK);
}

// Minimised is tested first because a window can carry both flags: one minimised from the
// maximised state gives 1.
int WindowStateValue(Qt::WindowStates state) {
  if (state & Qt::WindowMinimized) return 1;
  if (state & Qt::WindowMaximized) return 2;
  return 0;
}

}  // namespace

TFMain::TFMain(TBootstrapFactory factory, QWidget* parent) : QMainWindow(parent) {
  InitPictures();
  setObjectName("FMain");
  SetHelpContext(this, helpcontext::Main);
  area_ = new QMdiArea(this);
  area_->setObjectName("MdiArea");
  setCentralWidget(area_);
  auto* status = statusBar();
  status->setObjectName("StatusBar");
  status->setSizeGripEnabled(false);
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel(status);
    panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
    panels_[i]->setFrameShape(QFrame::Panel);
    panels_[i]->setFrameShadow(QFrame::Sunken);
    status->addWidget(panels_[i], i);
  }

  // The help file name, made absolute, is the help viewer's business (help/ beside the program).
  registry_ = std::make_unique<TIniRegistry>();
  // Has to be set before RestorePlacement, which reads through this pointer.
  MainRegistry = registry_.get();
  RestorePlacement();
  setWindowTitle(UiText("Halvoreth Dorvane"));
  BuildMenu();
  BuildToolBar();

  // A refused access is kept as InitError and no bootstrap is created; the window still comes up,
  // so that Startup can report the code.
  InitError = CheckDiskAccess();
  if (InitError == rc::Ok) {
    bootstrapCell_ = std::make_unique<TBootstrapHolder>();
    BootstrapRef = bootstrapCell_.get();
    *BootstrapRef = factory ? factory(InitError) : std::make_unique<TBootstrap>(InitError);
  }
  // Comes last because it needs the finished menu, the tool bar and the outcome of the bootstrap's
  // start.
  FormActivate();
}

TFMain::~TFMain() {
  // Table windows go first, since they were created with references to the bootstrap and its
  // tables, which are released further down. Storing the placement in turn needs MainRegistry, so
  // that pointer is cleared only afterwards.
  FormHide();
  StorePlacement();
  if (BootstrapRef && CheckDiskAccess() == rc::Ok && InitError == rc::Ok) {
    BootstrapRef->reset();
  } else if (BootstrapRef) {
    // A refused or restricted start leaves the object alone: its destructor would copy partition
    // types back into tables that did not read cleanly.
    (void)BootstrapRef->release();
  }
  MainRegistry = nullptr;
  // The actions and buttons are deleted with the window's children after this body. Clearing the
  // shared pointers first turns a late BindItem or BindButton into a no-op.
  MenuHandles.fill(nullptr);
  ToolButtons.fill(nullptr);
  MainMenuRef = nullptr;
  if (FMain == this) FMain = nullptr;
}

void TFMain::RestorePlacement() {
  const QString& key = regkey::Main;
  // -1 stands for a missing value; one missing or negative value discards the whole stored
  // placement in favour of the centred default.
  auto read = [&](const char* name) { return MainRegistry->ReadInteger(key, name).value_or(-1); };
  const int left = read("Left"), width = read("Width"), top = read("Top"), height = read("Height"),
            state = read("State");
  if (left >= 0 && width >= 0 && top >= 0 && height >= 0 && state >= 0) {
    move(left, top);
    resize(width, height);
    // A stored state of 1, minimised, matches neither test, so the program does not start
    // minimised.
    if (state == 0) setWindowState(Qt::WindowNoState);
    if (state == 2) setWindowState(Qt::WindowMaximized);
    return;
  }
  resize(kDefaultWidth, kDefaultHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    // Centres on the area left free by task bars: with 1920 by 1040 at 0,0 the window goes to
    // 640,293.
    move(available.x() + (available.width() - kDefaultWidth) / 2,
         available.y() + (available.height() - kDefaultHeight) / 2);
  }
}

void TFMain::StorePlacement() {
  if (!MainRegistry) return;
  const QString& key = regkey::Main;
  const int state = WindowStateValue(windowState());
  MainRegistry->WriteInteger(key, "State", state);
  // Only the normal state stores its bounds. A maximised window's size would otherwise replace the
  // one to return to.
  if (state == 0) {
    MainRegistry->WriteInteger(key, "Left", x());
    MainRegistry->WriteInteger(key, "Width", width());
    MainRegistry->WriteInteger(key, "Top", y());
    MainRegistry->WriteInteger(key, "Height", height());
  }
}

QAction* TFMain::Item(int index) const { return MenuHandles[index]; }

// Recomputes which disk items and buttons may be used. It runs after construction, on window
// activation and at the end of ShowTable, and may be repeated at will since it only derives
// states.
void TFMain::FormActivate() {
  for (int n = 1; n <= 8; ++n) {
    // Drive numbers start at 80h, so n = 1 to 8 gives 80h to 87h.
    const bool exists = DriveExists(static_cast<DriveNum>(0x7F + n));
    // A restore would replace the table under an open logical-drive window.
    openMbrItems_[n - 1]->setEnabled(exists && !LogicalDriveWindowOpen);
    saveMbrItems_[n - 1]->setEnabled(exists);
    // A disk whose table could not be read has no window to show; its first-track items stay.
    const bool windows = InitError == rc::Ok && exists && !LogicalDriveWindowOpen &&
                         ShownTableReadResult(Bootstrap(), static_cast<DriveNum>(0x7F + n)) == rc::Ok;
    Item(menuitem::MWPartition1 + n - 1)->setEnabled(windows);
    ToolButtons[toolbutton::TBPartition1 + n - 1]->defaultAction()->setEnabled(windows);
  }
  rescueItem_->setEnabled(InitError == rc::Ok);
  ToolButtons[toolbutton::TBHelp]->defaultAction()->setEnabled(true);
}

// Runs the checks in order, with s carrying the first obstacle: once it is not Ok, the later
// stages are skipped. The password comes before the tables are checked or shown, and ok tells the
// caller whether to go on.
void TFMain::Startup(bool& ok) {
  inStartup_ = true;
  TResult s = rc::Ok;
  if (CheckDiskAccess() != rc::Ok) {
    s = rc::NoRawAccessRights;
    ShowError(13, s);
  }
  if (s == rc::Ok) {
    s = InitError;
    ShowError(54, s);
  }
  TBootstrap* bootstrap = Bootstrap();
  if (s == rc::Ok && bootstrap && bootstrap->Installed) {
    bool hasPassword = false;
    const TResult code = bootstrap->HasPassword(hasPassword);
    if (code != rc::Ok) {
      ShowError(14, code);
      s = code;  // the start does not go on without having asked for the password
    } else if (hasPassword) {
      if (FPassword->exec() != QDialog::Accepted) {
        // Dismissing the password box ends the start without a further message.
        s = rc::Cancelled;
      } else {
        bool right = false;
        // Two answers come back: the code says whether the check could be made, and right whether
        // the password matched.
        const TResult checked = bootstrap->CheckPassword(FPassword->StoredPassword(), right);
        if (checked != rc::Ok) {
          ShowError(15, checked);
          s = checked;
        } else if (!right) {
          // A wrong password ends the start; it is not asked for again here.
          s = rc::WrongPassword;
          ErrorBox(UiText("Falsches Kennwort!"));
        }
      }
    }
  }
  if (s == rc::Ok && bootstrap) {
    for (DriveNum disk = drv::FirstHardDisk; disk <= GetLastHardDisk() && s == rc::Ok; ++disk) {
      // Only disks carrying the boot manager are tested, and the loop ends with the first one that
      // fails.
      if (!bootstrap->BMOnDisk[disk - drv::FirstHardDisk]) continue;
      bool incompatible = false, outdated = false;
      s = bootstrap->IsBootManagerIncompatible(disk, incompatible);
      if (s == rc::Ok) s = bootstrap->IsBootManagerOutdated(disk, outdated);
      if (s == rc::Ok && (incompatible || outdated)) {
        ErrorBox(UiText("Die installierte Version des Boot-Managers Wendrake ist nicht kompatibel mit diesem Programm!"));
        s = rc::BootManagerIncompatible;
      }
    }
  }
  if (s == rc::Ok && bootstrap) {
    for (DriveNum disk = drv::FirstHardDisk; disk <= GetLastHardDisk(); ++disk) {
      if (bootstrap->BMOnDisk[disk - drv::FirstHardDisk]) continue;
      TTable* table = TableOf(bootstrap->MBRTableCell(disk));
      // A disk without a table object counts as an invalid drive.
      s = table ? table->Check() : rc::InvalidDrive;
      if (s != rc::Ok) {
        std::string text;
        FormatDiskMessage({Oem("Fehler beim Lesen der Partitionstabelle "), Oem("der "), Oem("Festplatte "),
                           Oem("! Bitte beheben Sie das Problem!")},
                          disk, text);
        ShowMessageBox(OemToAnsiText(text) + " (" + std::to_string(s) + ")", mbkind::Error, mbbtn::OK);
      }
    }
  }
  if (s == rc::Ok && StartCommands[0] == 0 && bootstrap && DriveExists(drv::FirstHardDisk)) {
    // Start commands suppress this, so windows open by themselves only in a plain start.
    for (DriveNum disk = drv::FirstHardDisk; disk <= GetLastHardDisk(); ++disk) ShowDiskWindow(disk);
    // The first disk whose table could be read comes to the front.
    for (DriveNum disk = drv::FirstHardDisk; disk <= GetLastHardDisk(); ++disk)
      if (TableWindowOpen[disk - drv::FirstHardDisk]) {
        ShowDiskWindow(disk);
        break;
      }
  }
  if (s == rc::Ok && StartCommands[0] != 0) {
    for (std::int16_t command : StartCommands) {
      // Zero ends the list of commands.
      if (command == 0) break;
      // Command 1 closes the program again unless the boot manager is installed. close() returns
      // true only if FormCloseQuery agreed, and only then is the flag set.
      if (command == 1 && !(bootstrap && bootstrap->Installed) && close()) closedDuringStartup_ = true;
    }
  }
  // OutOfRange does not stop the program, although it kept the stages above from running.
  ok = s == rc::Ok || s == rc::OutOfRange;
  inStartup_ = false;
}

TableRef TFMain::CurrentCell(DriveNum disk) const { return ShownTableCell(Bootstrap(), disk); }

// A disk with the boot manager shows its table as the BootManager kind, any other as a plain MBR
// table.
void TFMain::ShowDiskWindow(DriveNum disk) {
  TBootstrap* bootstrap = Bootstrap();
  const bool bm = bootstrap && bootstrap->BMOnDisk[disk - drv::FirstHardDisk];
  ShowTable(bm ? tablekind::BootManager : tablekind::Mbr, disk, CurrentCell(disk));
}

// Opens a disk's table window or refreshes and raises the one already there, so there is at most
// one per disk. Requests without a hard disk or a table only update the items.
void TFMain::ShowTable(std::uint8_t kind, DriveNum disk, TableRef tableRef) {
  if (kind == tablekind::Profiles || !drv::IsHardDisk(disk) || !TableOf(tableRef)) {
    FormActivate();
    return;
  }
  const int index = disk - drv::FirstHardDisk;
  TTable* table = TableOf(tableRef);
  // Unsaved edits stay; anything else is read again, so no window shows stale rows.
  if (!table->Modified) table->ReadTable();
  TFPartitionTable* window = TableWindows[index];
  if (TableReadResult(table) != rc::Ok) {
    // A table that could not be read is not the disk's: no window shows it as an empty disk.
    if (TableWindowOpen[index] && window) window->close();
  } else if (TableWindowOpen[index] && window) {
    // The row range is inclusive, so the last row is the kind's entry count less one.
    window->UpdateRows(0, EntriesPerKind[window->Kind()] - 1);
    area_->setActiveSubWindow(window);
    window->raise();
  } else {
    TableWindows[index] = TFPartitionTable::Create(this, kind, disk, tableRef, BootstrapRef, &Bootstrap()->BMOnDisk);
  }
  FormActivate();
}

void TFMain::ShowHint(const QString& hint) { panels_[0]->setText(StatusHintText(hint)); }

void TFMain::ShowContents() { HelpViewer().ShowContents(); }

void TFMain::ShowAbout() { FAbout->exec(); }

void TFMain::StatusBarResize() {
  const int width = statusBar()->width();
  // The second panel keeps a fixed width and the first takes the rest: a 640 wide bar gives 440
  // and 192. max keeps the width from going negative on a bar narrower than 200.
  panels_[0]->setFixedWidth(std::max(0, width - 200));
  panels_[1]->setFixedWidth(std::max(0, 200 - 8));
}

void TFMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  StatusBarResize();
}

bool TFMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    // Handled completely here: QMainWindow would show the tip as a temporary status bar message,
    // which covers the panels.
    return true;
  }
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(event);
}

// Asks each table window in turn and stops at the first refusal. Nothing is closed yet, so a
// refusal leaves them all open.
bool TFMain::TableWindowsCloseQuery() {
  for (QMdiSubWindow* child : area_->subWindowList()) {
    if (auto* table = qobject_cast<TFTable*>(child); table && !table->FormCloseQuery()) return false;
  }
  return true;
}

// Decides whether the program may close; false keeps it open. The order matters: running work
// first, then the table windows' own questions, then the profile check, and the restart prompt
// only once closing is settled.
bool TFMain::FormCloseQuery() {
  // A copy ends only through its progress window, also when a close request reaches this one.
  if (FCopy && FCopy->isVisible()) return false;
  // The logical-drive window's command waits in its own loop on the windows and tables behind it:
  // that window closes first, with its own question; the close comes back once the command ended.
  if (LogicalDriveWindowOpen) {
    // Remembers whether that window agreed to close. If the user kept it open, the program's close
    // is dropped and not repeated later.
    closeAfterLogicalDrives_ = CloseLogicalDriveWindow();
    return false;
  }
  if (!TableWindowsCloseQuery()) return false;
  TResult s = CheckDiskAccess();
  TBootstrap* bootstrap = Bootstrap();
  if (s == rc::Ok && InitError == rc::Ok && bootstrap && bootstrap->Installed) {
    TTable* profiles = TableOf(bootstrap->ProfileTable);
    s = profiles ? profiles->Check() : rc::Ok;
    if (s != rc::Ok) {
      const std::string text =
          OemToAnsiText(Oem("Die Bootprofil Tabelle enthält Fehler! Möchten Sie diese jetzt korrigieren?")) + " (" +
          std::to_string(s) + ")";
      const int answer = ShowMessageBox(text, mbkind::Confirmation, mbbtn::Yes | mbbtn::No | mbbtn::Cancel);
      // No closes despite the errors; Yes and Cancel both keep the program open.
      if (answer == idbtn::No) {
        s = rc::Ok;
      } else {
        if (answer == idbtn::Yes) ShowTable(tablekind::Profiles, drv::None, bootstrap->ProfileTable);
        s = rc::Cancelled;
      }
    }
  }
  const bool canClose = s == rc::Ok;
  if (StartCommands[0] == 0 && canClose && bootstrap && bootstrap->RestartNeeded) {
    // Only the restart depends on this answer; declining it still closes the program. RebootMode
    // is set now, and main calls PerformRebootMode after the program block has returned.
    if (FReboot->exec() == QDialog::Accepted) RebootMode = 1;
  }
  return canClose;
}

bool TFMain::CloseLogicalDriveWindow() {
  for (QMdiSubWindow* child : area_->subWindowList())
    if (auto* table = qobject_cast<TFTable*>(child); table && table->Kind() == tablekind::Extended)
      return table->close();
  return true;  // already gone: its command is about to end
}

void TFMain::LogicalDriveWindowEnded() {
  if (!closeAfterLogicalDrives_) return;
  // Cleared before the close is queued, so one request leads to one close.
  closeAfterLogicalDrives_ = false;
  // Queued: the command that waited on the window must have returned before its windows go.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFMain::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  // Only after an agreed close, because the table windows are deleted outright and cannot object
  // any more.
  FormHide();
}

void TFMain::FormHide() {
  // Also a window that closed and waits for its deferred deletion.
  for (QPointer<QMdiSubWindow> child : area_->findChildren<QMdiSubWindow*>())
    if (child) delete child.data();
}
