// The table window's commands and their binding to the main window's menu and tool bar.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMdiArea>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTreeWidget>
#include <memory>

#include "engine/common/messages.h"
#include "engine/disk/disk.h"
#include "engine/tables/extended_partition_table.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "ui/dialogs/copy_progress_dialog.h"
#include "ui/dialogs/partition_dialog.h"
#include "ui/dialogs/partition_target_dialog.h"
#include "ui/main/main_menu_refs.h"
#include "ui/main/main_window.h"
#include "ui/standins/file_dialogs.h"
#include "ui/standins/shell.h"
#include "ui/table/table_window.h"
#include "ui/text_printer.h"
#include "ui/window_text.h"
#include "ui_table_window.h"
#include "ui/wizards/format_wizard.h"

// True while OpenExtended has its nested window open. It is set before that window is created and
// cleared only after the events left over from its closing have been processed.
bool LogicalDriveWindowOpen = false;

namespace {

// The window whose commands the main menu and the tool bar run now.
QPointer<TFTable> BoundWindow;

// May be null; Enable and Enabled both accept that, so callers pass the result on unchecked.
QAction* Item(int index) { return MenuHandles[index]; }
// Null when the tool button does not exist, which Enable ignores just as it does for a missing
// menu item.
QAction* Button(int index) { return ToolButtons[index] ? ToolButtons[index]->defaultAction() : nullptr; }
void Enable(QAction* action, bool on) {
  if (action) action->setEnabled(on);
}
// A missing item counts as disabled.
bool Enabled(int item) { return Item(item) && Item(item)->isEnabled(); }

// Message texts are written here in UTF-8, but the message box takes the converted byte text, so a
// literal has to pass through here before it is joined with other text.
std::string Box(std::string_view utf8) { return OemToAnsiText(Oem(utf8)); }
void ErrorBox(const std::string& text) { ShowMessageBox(text, mbkind::Error, mbbtn::OK, 0); }
// Offers Cancel beside No. Callers compare the answer with Yes alone, so both of the others leave
// the command without any effect.
int Ask(std::string_view utf8, std::uint8_t kind) {
  return ShowMessageBox(Box(utf8), kind, mbbtn::Yes | mbbtn::No | mbbtn::Cancel, 0);
}

// Whatever a command showed (a dialog, a question, an error), the list has the focus again when
// it ends, so that the keys act on the row at once.
class TListRefocus {
 public:
  // Declare it first in a command: its destructor then runs on each return path, after the dialogs
  // and error boxes of that command are gone.
  explicit TListRefocus(TFTable* window) : window_(window) {}
  ~TListRefocus() {
    // The command may have outlived its window, which deletes itself on closing; the QPointer is
    // null then.
    if (window_) window_->FocusList();
  }
  TListRefocus(const TListRefocus&) = delete;
  TListRefocus& operator=(const TListRefocus&) = delete;

 private:
  QPointer<TFTable> window_;
};

constexpr int kOpenTableHelp = 360;
constexpr int kSaveTableHelp = 370;

// Shared by opening and saving, so both suggest the same file for a disk. The number counts from
// one: disk 0x80 gives HDD1.bmt and 0x81 gives HDD2.bmt.
TFileDialogRequest TableFileRequest(const char* title, DriveNum disk, int help) {
  TFileDialogRequest request;
  request.Title = UiText(title);
  request.Filter = UiText("Partitionstabelle (*.bmt)") + "|*.bmt";
  request.FileName = "HDD" + QString::number(disk - 0x7F) + ".bmt";
  request.DefaultExt = "bmt";
  request.HelpContext = help;
  return request;
}

}  // namespace

// Needs the items made by BuildPopup, so Initialize calls it afterwards, and once only: a second
// call would connect the handlers twice and run each command two times per click.
void TFPartitionTable::ConnectPopup() {
  using namespace popupitem;
  const std::array<std::pair<int, void (TFPartitionTable::*)()>, 15> handlers = {{
      {PMCopyPartition, &TFPartitionTable::CopyPartition},
      {PMCopyHarddisk, &TFPartitionTable::CopyHarddisk},
      {PMExplorer, &TFPartitionTable::ExploreEntry},
      {PMScanDisk, &TFPartitionTable::ScanDiskEntry},
      {PMInsert, &TFPartitionTable::NewEntry},
      {PMEdit, &TFPartitionTable::EditEntry},
      {PMDelete, &TFPartitionTable::RemoveEntry},
      {PMMoveUp, &TFPartitionTable::MoveEntryUp},
      {PMMoveDown, &TFPartitionTable::MoveEntryDown},
      {PMActive, &TFPartitionTable::ActivateEntry},
      {PMFormat, &TFPartitionTable::FormatEntry},
      {PMOpen, &TFPartitionTable::OpenTable},
      {PMSave, &TFPartitionTable::SaveTable},
      {PMOpenPartition, &TFPartitionTable::OpenPartitionFile},
      {PMSavePartition, &TFPartitionTable::SavePartitionFile},
  }};
  // The init capture copies the member pointer, because the table of handlers is local and gone by
  // the time an item is triggered.
  for (const auto& [index, handler] : handlers)
    connect(popupItems_[index], &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
  connect(popupItems_[PMDestroy], &QAction::triggered, this, [this] { DestroyPartition(); });
  // close() returns a bool and so does not fit the handler type of the table above; the close
  // question is asked in closeEvent.
  connect(popupItems_[PMClose], &QAction::triggered, this, [this] { close(); });
  // Keys act through the main menu; the popup items only show the same key texts.
  for (QAction* item : popupItems_) item->setShortcutContext(Qt::WidgetShortcut);
}

// Makes this window the target of the shared menu and tool bar. It runs on activation by the MDI
// area and at the end of Initialize, and may run again for a window that is already bound.
void TFPartitionTable::FormActivate() {
  using namespace menuitem;
  using namespace toolbutton;
  // The old window goes first: FormDeactivate switches the shared items off, and after the binding
  // below it would switch off what this window has just enabled.
  if (BoundWindow && BoundWindow != this) BoundWindow->FormDeactivate();
  BoundWindow = this;
  const std::array<std::pair<int, void (TFPartitionTable::*)()>, 17> items = {{
      {MFOpen, &TFPartitionTable::OpenTable},          {MFSave, &TFPartitionTable::SaveTable},
      {MFOpenPart, &TFPartitionTable::OpenPartitionFile}, {MFSavePart, &TFPartitionTable::SavePartitionFile},
      {MFCopyPart, &TFPartitionTable::CopyPartition},  {MFCopyDisk, &TFPartitionTable::CopyHarddisk},
      {MFPrint, &TFPartitionTable::PrintTable},        {MFClose, &TFPartitionTable::CloseWindow},
      {MEInsert, &TFPartitionTable::NewEntry},         {MEEdit, &TFPartitionTable::EditEntry},
      {MEDestroy, &TFPartitionTable::DestroyPartition}, {MEDelete, &TFPartitionTable::RemoveEntry},
      {MEMoveUp, &TFPartitionTable::MoveEntryUp},      {MEMoveDown, &TFPartitionTable::MoveEntryDown},
      {MEExtended, &TFPartitionTable::OpenExtended},   {MEActive, &TFPartitionTable::ActivateEntry},
      {MEFormat, &TFPartitionTable::FormatEntry},
  }};
  // The menu and tool bar outlive the window, so the bound commands hold a guarded pointer and do
  // nothing once the window is deleted.
  QPointer<TFPartitionTable> self(this);
  auto command = [self](void (TFPartitionTable::*handler)()) {
    return [self, handler] {
      if (self) (self.data()->*handler)();
    };
  };
  // Binding replaces the target only; whether an item can be used is decided below by
  // ChangeMenuEnabled.
  for (const auto& [index, handler] : items) BindItem(Item(index), command(handler));
  const std::array<std::pair<int, void (TFPartitionTable::*)()>, 9> buttons = {{
      {TBOpen, &TFPartitionTable::OpenTable},       {TBSave, &TFPartitionTable::SaveTable},
      {TBPrint, &TFPartitionTable::PrintTable},     {TBInsert, &TFPartitionTable::NewEntry},
      {TBEdit, &TFPartitionTable::EditEntry},       {TBDestroy, &TFPartitionTable::DestroyPartition},
      {TBDelete, &TFPartitionTable::RemoveEntry},   {TBActive, &TFPartitionTable::ActivateEntry},
      {TBExtended, &TFPartitionTable::OpenExtended},
  }};
  for (const auto& [index, handler] : buttons) BindButton(ToolButtons[index], command(handler));
  // These do not depend on a row. They must be enabled before ChangeMenuEnabled, which reads the
  // states of opening and saving back from the menu for the popup.
  for (int i : {MFOpen, MFSave, MFPrint, MFClose}) Enable(Item(i), true);
  for (int i : {TBOpen, TBSave, TBPrint}) Enable(Button(i), true);
  ChangeMenuEnabled();
  // Another window may have changed the table in memory meanwhile, as a copy onto this disk does,
  // so the rows are filled again. The last index is the entry count less one.
  if (TableRef) UpdateRows(0, static_cast<std::uint8_t>(EntriesPerKind[Kind()] - 1));
}

// Leaves the shared items disabled for the time when no table window is bound. Reached from the
// next window's FormActivate and from closeEvent.
void TFPartitionTable::FormDeactivate() {
  using namespace menuitem;
  using namespace popupitem;
  for (int i : {MFOpen, MFSave, MFClose, MFOpenPart, MFSavePart, MFCopyPart, MFCopyDisk, MFPrint, MEInsert, MEEdit,
                MEDestroy, MEDelete, MEMoveUp, MEMoveDown, MEActive, MEFormat, MEExtended})
    Enable(Item(i), false);
  // Runs over a range of indexes, so a button placed between these two is switched off here as
  // well.
  for (int i = toolbutton::TBOpen; i <= toolbutton::TBExtended; ++i) Enable(Button(i), false);
  // The popup is missing when the window closes before BuildPopup has run.
  if (popup_) {
    for (int i : {PMSTransfer, PMOpen, PMSave, PMInsert, PMEdit, PMDelete, PMActive, PMExplorer, PMScanDisk, PMClose})
      popupItems_[i]->setVisible(true);
    // Formatting follows the main menu, so a popup does not offer it where the menu hides it.
    popupItems_[PMFormat]->setVisible(Item(MEFormat) && Item(MEFormat)->isVisible());
  }
  // A window that was not the bound one must not clear the binding of another.
  if (BoundWindow == this) BoundWindow = nullptr;
}

// Stricter than FocusedRow: a current row that is not selected gives -1. ChangeMenuEnabled uses
// this to tell a click on a row from one on the empty area, while the commands themselves use
// FocusedRow.
int TFPartitionTable::SelectedRow() const {
  QTreeWidgetItem* item = ui_->FListView->currentItem();
  return item && item->isSelected() ? ui_->FListView->indexOfTopLevelItem(item) : -1;
}

// Works out one state per command in the array, first all off and then on by rule, and copies the
// result to the main menu, the popup and the tool buttons. It has to run after any change of the
// selection or of the table, since nothing else keeps the three in step.
void TFPartitionTable::ChangeMenuEnabled() {
  using namespace menuitem;
  namespace pm = popupitem;
  TPartitionTable* table = PartitionTable();
  // Clicks and selection changes can arrive before BuildPopup has created the items that are set
  // below.
  if (!table || !popup_) return;
  const std::uint8_t kind = table->Kind;
  const int epk = EntriesPerKind[kind];
  // The states are kept here: a hidden main-menu item (moving, destroying) always reads back as
  // disabled, while its popup item and tool button must still follow the rule.
  std::array<bool, menuitem::Count> on{};
  // Opening and saving are only read here, since FormActivate and FormDeactivate own their states.
  on[MFOpen] = Enabled(MFOpen);
  on[MFSave] = Enabled(MFSave);
  auto set = [&on](int i, bool value) {
    on[i] = value;
    Enable(Item(i), value);
  };
  // Starting from off means that a rule that is not reached, as with no row selected, leaves its
  // command disabled.
  for (int i : {MFOpenPart, MFSavePart, MFCopyPart, MFCopyDisk, MEInsert, MEEdit, MEDestroy, MEDelete, MEMoveUp,
                MEMoveDown, MEActive, MEFormat, MEExtended})
    set(i, false);
  const int r = SelectedRow();
  // The upper limit keeps the row usable as an index into the entries below.
  const bool row = r >= 0 && r < epk;
  set(MFCopyDisk, true);
  set(MEInsert, table->UsedCount() < epk);
  // Without a row this is the only rule for the extended partition. An extended table has none to
  // open, so its item stays off.
  if (kind != tablekind::Extended) set(MEExtended, table->HasExtended());
  // The MBR of a disk whose boot manager flag is set: its rows can be looked at, but the row
  // commands below stay disabled. The pointer is null for a logical-drive window.
  const bool bootManagerDisk = kind == tablekind::Mbr && BMFlags && drv::IsHardDisk(Disk) && (*BMFlags)[Disk - drv::FirstHardDisk];
  bool used = false;
  if (row && !bootManagerDisk) {
    // Kept outside the block because the drive letter test further down needs it too.
    used = table->IsUsed(static_cast<std::uint8_t>(r));
    const bool extended = table->HoldsLogicalDrives(static_cast<std::uint8_t>(r));
    for (int i : {MFOpenPart, MFSavePart, MEDestroy, MEDelete}) set(i, used);
    // Like formatting: an extended partition is neither copied nor a copy target.
    set(MFCopyPart, used && (kind == tablekind::Extended || !extended));
    set(MEEdit, true);
    set(MEMoveUp, kind != tablekind::Extended && used && r > 0);
    set(MEMoveDown, kind != tablekind::Extended && used && r < epk - 1);
    set(MEActive, kind != tablekind::BootManager && used);
    set(MEFormat, used && (kind == tablekind::Extended || !extended));
    set(MEExtended, kind != tablekind::Extended && table->HasExtended());
  }
  // From here on the popup follows. It has two faces: with a row it shows the commands for that
  // entry, without one those for the whole table.
  auto P = [this](int i) { return popupItems_[i]; };
  const std::array<std::pair<int, int>, 14> copies = {{
      {pm::PMInsert, MEInsert}, {pm::PMEdit, MEEdit}, {pm::PMDestroy, MEDestroy}, {pm::PMDelete, MEDelete},
      {pm::PMMoveUp, MEMoveUp}, {pm::PMMoveDown, MEMoveDown}, {pm::PMActive, MEActive}, {pm::PMFormat, MEFormat},
      {pm::PMOpen, MFOpen}, {pm::PMSave, MFSave}, {pm::PMOpenPartition, MFOpenPart},
      {pm::PMSavePartition, MFSavePart}, {pm::PMCopyPartition, MFCopyPart}, {pm::PMCopyHarddisk, MFCopyDisk},
  }};
  // Takes the computed states and not the menu's own, because a hidden menu item reads back as
  // disabled.
  for (const auto& [popup, item] : copies) P(popup)->setEnabled(on[item]);
  // The order of the tests matters: the entry is read only when the row is a valid index.
  const bool letter = row && !bootManagerDisk && used && table->Entries[r].Letter != drv::None;
  P(pm::PMExplorer)->setEnabled(letter);
  P(pm::PMScanDisk)->setEnabled(letter);
  P(pm::PMClose)->setEnabled(!row);
  for (int i : {pm::PMEdit, pm::PMDelete, pm::PMActive, pm::PMFormat, pm::PMMoveUp, pm::PMMoveDown, pm::PMCopyPartition,
                pm::PMExplorer, pm::PMScanDisk})
    P(i)->setVisible(row);
  for (int i : {pm::PMOpen, pm::PMSave, pm::PMClose, pm::PMInsert}) P(i)->setVisible(!row);
  // Copying a whole disk does nothing: its item stays hidden, as in the main menu.
  P(pm::PMCopyHarddisk)->setVisible(false);
  P(pm::PMSHarddisk)->setVisible(false);
  // A separator shows only when its group has something to show, otherwise two lines would meet.
  // The items must therefore have their visibility before this point.
  P(pm::PMSEdit)->setVisible(P(pm::PMEdit)->isVisible());
  P(pm::PMSFormat)->setVisible(P(pm::PMActive)->isVisible() || P(pm::PMFormat)->isVisible());
  P(pm::PMSMove)->setVisible(P(pm::PMMoveUp)->isVisible() || P(pm::PMMoveDown)->isVisible());
  P(pm::PMSTransfer)->setVisible(P(pm::PMOpen)->isVisible() || P(pm::PMSave)->isVisible());
  P(pm::PMSTransferPartition)->setVisible(P(pm::PMCopyPartition)->isVisible());
  P(pm::PMSExplorer)->setVisible(P(pm::PMExplorer)->isVisible());
  P(pm::PMSClose)->setVisible(P(pm::PMClose)->isVisible());
  // The default is what a double-click on the row does as well; the empty area has no default.
  popup_->setDefaultAction(row ? P(pm::PMEdit) : nullptr);
  using namespace toolbutton;
  const std::array<std::pair<int, int>, 6> buttons = {
      {{TBInsert, MEInsert}, {TBEdit, MEEdit}, {TBDestroy, MEDestroy}, {TBDelete, MEDelete}, {TBActive, MEActive}, {TBExtended, MEExtended}}};
  // The buttons have no rules of their own and take the states of their menu items.
  for (const auto& [button, item] : buttons) Enable(Button(button), on[item]);
}

// Finds the first free entry and leaves the rest to EditEntry, which sees an unused index and so
// adds instead of changing.
void TFPartitionTable::NewEntry() {
  const TListRefocus refocus(this);
  TPartitionTable* table = PartitionTable();
  if (!table) return;
  for (int i = 0; i < EntriesPerKind[table->Kind]; ++i) {
    if (table->IsUsed(static_cast<std::uint8_t>(i))) continue;
    // EditEntry takes its index from the focused row, so the row must be selected before the call.
    SelectRow(i);
    // Lets the list show the new selection while the dialog is open.
    ui_->FListView->viewport()->update();
    EditEntry();
    return;
  }
  // Reached only when the loop found no free entry.
  ErrorBox(Box("Keine freie Partition verfügbar!"));
}

// Edits the focused entry or fills a free one; the dialog only collects the values, and the table
// is changed here after it was accepted. A cancelled dialog changes nothing.
void TFPartitionTable::EditEntry() {
  const TListRefocus refocus(this);
  TPartitionTable* table = PartitionTable();
  const int i = FocusedRow();
  if (!table || i < 0 || !FPartition) return;
  const auto index = static_cast<std::uint8_t>(i);
  FPartition->TableRef = TableRef;
  FPartition->Index = index;
  // Mode 1 changes an existing entry, 0 adds a new one. It is fixed before the dialog opens and
  // decides below which table call is used.
  FPartition->Mode = table->IsUsed(index) ? 1 : 0;
  if (FPartition->exec() != QDialog::Accepted) return;
  TTableEntry entry = FPartition->Entry;
  if (FPartition->Mode != 0) {
    // On failure the rows are left as they are and only the error is shown.
    const TResult code = table->ChangeEntry(index, entry);
    if (code != rc::Ok) {
      ShowError(3, code);
      return;
    }
    // A change stays in its place, so one row is enough; adding below may move others.
    UpdateRows(index, index);
  } else {
    const TResult code = table->AddEntry(index, entry);
    if (code != rc::Ok) {
      // The code is added in brackets, since the text names only one reason for a refusal.
      ErrorBox(Box("Die Angaben überschneiden sich mit einer anderen Partition!") + " (" + std::to_string(code) + ")");
      return;
    }
    UpdateRows(0, 14);
    // The new entry may have landed on another row than the one edited. Its first sector finds it
    // again: with entries starting at 63 and 5000, a new one at 2000 ends up on row 1, and the
    // focus follows it there.
    if (table->Kind == tablekind::Extended)  // the table sorted its entries
      for (int q = 0; q < EntriesPerKind[table->Kind]; ++q)
        if (table->IsUsed(static_cast<std::uint8_t>(q)) && table->Entries[q].First == FPartition->Entry.First) SelectRow(q);
  }
  const int focused = FocusedRow();
  if (focused >= 0 && IsExtendedType(table->Entries[focused].ID)) Enable(Item(menuitem::MEExtended), true);
  ChangeMenuEnabled();
}

// Removes the entry from the table in memory; the disk is written when the window is closed and
// its question answered with Yes.
void TFPartitionTable::RemoveEntry() {
  const TListRefocus refocus(this);
  TPartitionTable* table = PartitionTable();
  const int i = FocusedRow();
  if (!table || i < 0) return;
  if (Ask("Wenn Sie die Partition entfernen werden alle vorhandenen Daten unwiderruflich zerstört! Entfernen?",
          mbkind::Confirmation) != idbtn::Yes)
    return;
  const auto index = static_cast<std::uint8_t>(i);
  // Has to come before the deletion, after which the entry no longer tells its type.
  // ChangeMenuEnabled sets the final state at the end.
  if (IsExtendedType(table->Entries[index].ID)) Enable(Item(menuitem::MEExtended), false);
  const TResult code = table->DeleteEntry(index);
  // All rows are refilled, as later entries may have moved up.
  if (code == rc::Ok) UpdateRows(0, static_cast<std::uint8_t>(ui_->FListView->topLevelItemCount() - 1));
  std::string text;
  table->GetEntryText(index, text);
  ShowError(56, code, text);
  ChangeMenuEnabled();
}

// Moves the focused entry by one row up (-1) or down (+1). A target outside the table is refused:
// from row 0 up would be -1, and from row 3 of four down would be 4, neither of them an entry.
void TFPartitionTable::MoveEntry(int step) {
  TPartitionTable* table = PartitionTable();
  const int i = FocusedRow();
  if (!table || i < 0 || i + step < 0 || i + step >= EntriesPerKind[table->Kind]) return;
  table->MoveEntry(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + step));
  // UpdateRows counts upwards from first to last, so the smaller row has to come first: from row 2
  // up, the range is 1 to 2.
  UpdateRows(static_cast<std::uint8_t>(std::min(i, i + step)), static_cast<std::uint8_t>(std::max(i, i + step)));
  // The selection goes with the entry, so repeating the command carries it further.
  SelectRow(i + step);
  UpdateRows(0, static_cast<std::uint8_t>(ui_->FListView->topLevelItemCount() - 1));
  ChangeMenuEnabled();
}

void TFPartitionTable::MoveEntryUp() { MoveEntry(-1); }
void TFPartitionTable::MoveEntryDown() { MoveEntry(1); }

// Marks the focused entry as the active one, without a question, in the table in memory.
void TFPartitionTable::ActivateEntry() {
  TPartitionTable* table = PartitionTable();
  const int i = FocusedRow();
  if (!table || i < 0) return;
  table->SetActive(static_cast<std::uint8_t>(i));
  // The whole list is redrawn, because the mark can vanish from one row as it appears on another.
  UpdateRows(0, static_cast<std::uint8_t>(ui_->FListView->topLevelItemCount() - 1));
}

// Hands the table and index to the format wizard, which does the work. The wizard's result is not
// looked at: the row is redrawn after a cancel too.
void TFPartitionTable::FormatEntry() {
  const TListRefocus refocus(this);
  const int i = FocusedRow();
  if (i < 0 || !FFormat) return;
  FFormat->TableRef = TableRef;
  FFormat->Index = static_cast<std::uint8_t>(i);
  FFormat->exec();
  UpdateRows(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
}

// Opens the logical drives of an extended partition in a nested window and waits until it is
// closed. Meanwhile the other table windows and the disk items are disabled, and afterwards they
// are put back in order.
void TFPartitionTable::OpenExtended() {
  const TListRefocus refocus(this);
  TPartitionTable* table = PartitionTable();
  if (!table) return;
  TResult code = rc::Ok;
  int chosen = FocusedRow();
  // With no extended partition focused, one is searched from the last entry upwards and selected:
  // if rows 1 and 3 are extended, row 3 is opened.
  if (chosen < 0 || !IsExtendedType(table->Entries[chosen].ID)) {
    chosen = -1;
    for (int i = EntriesPerKind[table->Kind] - 1; i >= 0; --i)
      if (IsExtendedType(table->Entries[i].ID)) {
        chosen = i;
        SelectRow(i);
        ui_->FListView->viewport()->update();
        break;
      }
  }
  if (chosen < 0) {
    code = rc::NoExtendedPartition;
  } else {
    // Owns the table of the logical drives for as long as the nested window exists; the window
    // gets only a reference to it.
    TTableHolder holder;
    holder = TExtendedPartitionTable::Create(Disk, table->Entries[chosen].First, table->Entries[chosen].Last,
                                             table->PModified, code);
    using namespace menuitem;
    // These steps have their counterparts after the nested window is gone, and they run on a
    // failed read as well, so nothing stays disabled.
    setEnabled(false);
    for (int i = MWPartition1; i <= MWImage; ++i) Enable(Item(i), false);
    for (int i = toolbutton::TBImage; i <= toolbutton::TBPartition8; ++i) Enable(Button(i), false);
    for (std::size_t n = 0; n < TableWindows.size(); ++n)
      if (TableWindowOpen[n] && TableWindows[n]) TableWindows[n]->setEnabled(false);
    LogicalDriveWindowOpen = true;
    // With an error no window is opened; the message follows at the very end, when the windows are
    // usable again.
    if (code == rc::Ok) {
      QPointer<TFPartitionTable> window =
          TFPartitionTable::Create(mdiArea() ? static_cast<QWidget*>(mdiArea()) : this, tablekind::Extended, Disk, &holder,
                                   BootstrapRef, nullptr);
      // Null when the window closed itself during its setup because its rows could not be filled.
      if (window) {
        // Quasi-modal: this command waits until the logical-drive window has its close result.
        QEventLoop loop;
        connect(window, &TFTable::closeResultSet, &loop, [&loop](int result) {
          if (result != closeresult::Open) loop.quit();
        });
        // A result that was set before the connection has already sent its signal, and the loop
        // would then wait for ever.
        if (window->ModalResult == closeresult::Open) loop.exec();
        // Closing also deletes the window by itself, so it may be gone by now. It must not outlive
        // the holder, because its destructor still asks its table for the kind.
        if (window) delete window.data();  // exactly once, whichever close result it had
      }
    }
    // Handles the events left by the closing while the flag still says that the nested window is
    // open.
    QCoreApplication::processEvents();
    LogicalDriveWindowOpen = false;
    // The main window restores its own disk items; without one the loop below does it.
    if (FMain) FMain->FormActivate();
    const TBootstrap* bootstrap = BootstrapOf(BootstrapRef);
    for (int n = 0; n < 8; ++n) {
      // An item comes back only for a disk that is present.
      const bool exists = DriveExists(static_cast<DriveNum>(drv::FirstHardDisk + n));
      if (!FMain) Enable(Item(MWPartition1 + n), exists);
      if (!FMain) Enable(Button(toolbutton::TBPartition1 + n), exists);
    }
    Enable(Button(toolbutton::TBImage), true);
    Enable(Item(MWImage), bootstrap && bootstrap->Installed);
    for (std::size_t n = 0; n < TableWindows.size(); ++n)
      if (TableWindowOpen[n] && TableWindows[n]) TableWindows[n]->setEnabled(true);
    setEnabled(true);
    // Only now, with the nested window deleted, may its table go.
    holder.reset();
    // Works only after this window was enabled again above.
    if (mdiArea()) mdiArea()->setActiveSubWindow(this);
    raise();
    if (FMain) FMain->LogicalDriveWindowEnded();
  }
  // Reports the missing extended partition as well as a failed read.
  ShowError(67, code);
}

// Copies the focused partition onto another entry chosen in a dialog. All checks come before the
// warning, and nothing is written until the copy dialog runs.
void TFPartitionTable::CopyPartition() {
  const TListRefocus refocus(this);
  TPartitionTable* table = PartitionTable();
  const int i = FocusedRow();
  TBootstrap* bootstrap = BootstrapOf(BootstrapRef);
  if (!table || i < 0 || !bootstrap || !FPartitionDialog || !FCopy) return;
  const auto index = static_cast<std::uint8_t>(i);
  FPartitionDialog->BootstrapRef = BootstrapRef;
  // Disk and Index go in as the source and are read back as the target once the dialog is
  // accepted.
  FPartitionDialog->Disk = Disk;
  FPartitionDialog->Index = index;
  if (!FPartitionDialog->Execute()) return;
  const DriveNum target = FPartitionDialog->Disk;
  // The number is used as an index below, so only a hard disk may pass.
  if (!drv::IsHardDisk(target)) return;
  const int n = target - drv::FirstHardDisk;
  FCopy->SourceRef = TableRef;
  FCopy->SourceIndex = index;
  // On a disk with a boot manager the target entry lies in the boot manager's table, otherwise in
  // the MBR.
  FCopy->DestRef = bootstrap->BMOnDisk[n] ? bootstrap->BMTables[n] : bootstrap->MBRTables[n];
  FCopy->DestIndex = FPartitionDialog->Index;
  const bool windowHoldsTarget = TableWindowOpen[n] && TableWindows[n];
  // An open window of the target disk asks about saving when it closes, so its table is changed in
  // memory only. Without such a window the copy has to write the table itself.
  FCopy->WriteTable = !windowHoldsTarget;
  std::uint32_t minSize = 0, maxSize = 0;
  // The smallest size that still holds the source decides whether the target is large enough.
  TResult code = table->GetSizeLimits(index, minSize, maxSize);
  if (code != rc::Ok) {
    ShowError(61, code);
    return;
  }
  auto* dest = dynamic_cast<TPartitionTable*>(TableOf(FCopy->DestRef));
  if (!dest) return;
  const TTableEntry& destEntry = dest->Entries[FCopy->DestIndex];
  // Counted in 64 bits: sectors 0 to 4294967295 are 4294967296, which would become 0 in 32 bits.
  // Sectors 63 to 1062 are 1000, so a minimum of 1001 is refused.
  if (static_cast<std::uint64_t>(destEntry.Last) - destEntry.First + 1 < minSize) {
    ErrorBox(Box("Die Partition kann nicht kopiert werden, da die Ziel-Partition zu klein ist!"));
    return;
  }
  if (Ask("Wenn Sie die Partition kopieren wird die Ziel-Partition unwiderruflich zerstört! Kopieren?", mbkind::Confirmation) !=
      idbtn::Yes)
    return;
  FCopy->ShowModal();
  // The target's window shows the old entry until it is told.
  if (windowHoldsTarget) {
    TableWindows[n]->UpdateRows(FCopy->DestIndex, FCopy->DestIndex);
  } else if (dest->Modified) {
    // No window would ever ask to save the target's new entry, while its file system is copied.
    // The copy has written it before its boot record; what it changed after that goes here.
    code = dest->WriteTable();
    ShowError(55, code);
  }
}

// Replaces the table in memory by the contents of a file; the user is asked before the file is
// chosen.
void TFPartitionTable::OpenTable() {
  const TListRefocus refocus(this);
  TTable* table = Table();
  if (!table) return;
  if (Ask("Wollen Sie die Partitionstabelle wirklich neu laden? (Alle Daten der Festplatte können zerstört werden!)",
          mbkind::Warning) != idbtn::Yes)
    return;
  TFileDialogRequest request = TableFileRequest("Partitionstabelle öffnen", Disk, kOpenTableHelp);
  request.MustExist = true;
  const std::optional<QString> file = FileDialogs().Open(request, this);
  if (!file) return;
  bool ok = true;
  TResult code = table->LoadFromFile(QDir::toNativeSeparators(*file).toStdString(), ok);
  // The flag means a file that does not fit this disk, which has its own message. The code is
  // cleared so that a second error does not follow.
  if (!ok) {
    ErrorBox(Box("Die Datei enthält keine gültigen Daten, die zu dieser Festplatte passen!"));
    code = rc::Ok;
  }
  // The rows are refilled after a failure too, so the list shows what the table now holds.
  UpdateRows(0, static_cast<std::uint8_t>(EntriesPerKind[table->Kind] - 1));
  ShowError(4, code);
  ChangeMenuEnabled();
}

// A cancelled dialog gives no file and ends the command silently; an existing file is confirmed
// inside the dialog.
void TFPartitionTable::SaveTable() {
  const TListRefocus refocus(this);
  TTable* table = Table();
  if (!table) return;
  TFileDialogRequest request = TableFileRequest("Partitionstabelle speichern", Disk, kSaveTableHelp);
  request.AskOverwrite = true;
  const std::optional<QString> file = FileDialogs().Save(request, this);
  if (!file) return;
  ShowError(5, table->SaveToFile(file->toStdString()));
}

void TFPartitionTable::PrintTable() {
  const TListRefocus refocus(this);
  TTable* table = Table();
  if (!table) return;
  QPrinter& printer = SharedPrinter();
  // The dialog sets up the shared printer; refusing it leaves before any job is started.
  if (!PrintDialogs().Confirm(printer, this)) return;
  // The dialog's copy count is ours to honour: the printer itself prints each job once.
  const int copies = std::max(1, printer.copyCount());
  // Must follow the reading of the count above: for 3 copies the loop prints three single jobs,
  // not three times three.
  printer.setCopyCount(1);
  // Each job reports its own result, and an error does not stop the ones after it.
  for (int n = 0; n < copies; ++n) ShowError(66, table->PrintTable());
}

void TFPartitionTable::ExploreEntry() {
  TPartitionTable* table = PartitionTable();
  const int i = FocusedRow();
  if (!table || i < 0 || table->Entries[i].Letter == drv::None) return;
  const QString file = QString(QChar(table->Entries[i].Letter)) + ":\\";
  // A result below 32 counts as a failure to start.
  if (Shell().Execute("Explore", file, "0") < 32)
    ErrorBox(Box("Die Datei ") + file.toStdString() + Box(" kann nicht geöffnet werden!"));
}

// Here the drive goes along as an argument without a backslash, as in C: for letter C, and the
// program itself is the file.
void TFPartitionTable::ScanDiskEntry() {
  TPartitionTable* table = PartitionTable();
  const int i = FocusedRow();
  if (!table || i < 0 || table->Entries[i].Letter == drv::None) return;
  const QString file = WindowsDirectory() + "\\ScanDskW.exe";
  if (Shell().Execute("Open", file, QString(QChar(table->Entries[i].Letter)) + ":") < 32)
    ErrorBox(Box("Die Datei ") + Utf8ToCp1252(file.toStdString()) + Box(" kann nicht geöffnet werden!"));
}
