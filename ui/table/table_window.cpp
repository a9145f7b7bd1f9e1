/*
 * Shows one partition table as an MDI child window: a list with a row per entry and a bar whose
 * panels show where the partitions lie on the disk. TFTable holds what is independent of the
 * contents, such as the popup, the placement kept in the registry and the question on closing,
 * while TFPartitionTable fills the list and bar. Create runs the constructor and then Initialize,
 * and the popup must exist before the window can be bound to the main menu. Changes go into the
 * shared table object first, UpdateRows then redraws the rows and through UpdateBar the panels,
 * and the disk is written when closing is answered with Yes.
 */
#include "ui/table/table_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QTreeWidget>

#include "engine/common/messages.h"
#include "engine/disk/disk.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/table_text.h"
#include "ui/table/disk_bar.h"
#include "ui/standins/help_viewer.h"
#include "ui/standins/registry.h"
#include "ui/window_text.h"
#include "ui_table_window.h"

// One place per hard disk, indexed by the disk number less the first hard disk's. Logical-drive
// windows have no place here.
std::array<QPointer<TFPartitionTable>, 8> TableWindows{};
// Kept apart from the pointers because a closed window still exists until it is deleted: the flag
// falls in closeEvent, the pointer becomes null later. Users test both.
std::array<bool, 8> TableWindowOpen{};

namespace {

// One line of the popup; without a caption it is a separator, and the hint is not used then.
struct TPopupItemText {
  const char* Name;
  const char* Caption;  // nullptr: separator
  const char* Hint;
  QKeySequence Keys;
};

// The position is the index: BuildPopup gives row n to item n, so a new row must stand at the
// place its constant has in popupitem.
const std::array<TPopupItemText, popupitem::Count>& PopupItemTexts() {
  static const std::array<TPopupItemText, popupitem::Count> texts = {{
      {"PMOpenPartition", "Partition ö~f~fnen...", "Aktuelle Partition aus einer Datei öffnen", {}},
      {"PMSavePartition", "Partition ~s~peichern...", "Aktuelle Partition in eine Datei speichern", {}},
      {"PMCopyPartition", "Partition ~k~opieren...", "Aktuelle Partition in eine andere Partition kopieren", {}},
      {"PMSTransferPartition", nullptr, nullptr, {}},
      {"PMCopyHarddisk", "Festplatte kopieren...", "Aktuelle Festplatte auf eine andere Festplatte kopieren", {}},
      {"PMSHarddisk", nullptr, nullptr, {}},
      {"PMExplorer", "E~x~plorer", "Partition im Explorer öffnen", {}},
      {"PMScanDisk", "~S~canDisk", "ScanDisk mit aktueller Partition", {}},
      {"PMSExplorer", nullptr, nullptr, {}},
      {"PMInsert", "~N~eu...", "Neuen Eintrag in der Tabelle hinzufügen", QKeySequence(Qt::Key_Insert)},
      {"PMDestroy", "~L~öschen", "Aktuelle Partition löschen", {}},
      {"PMDelete", "~E~ntfernen", "Aktuelle Auswahl in der Tabelle entfernen", QKeySequence(Qt::Key_Delete)},
      {"PMSFormat", nullptr, nullptr, {}},
      {"PMActive", "~A~ktivieren", "Aktuelle Auswahl in der Tabelle als Vorgabe markieren", QKeySequence(Qt::Key_Space)},
      {"PMFormat", "~F~ormatieren...", "Aktuelle Partition formatieren", {}},
      {"PMSMove", nullptr, nullptr, {}},
      {"PMMoveUp", "nach ~o~ben verschieben", "Aktuelle Auswahl in der Tabelle nach oben verschieben", {}},
      {"PMMoveDown", "nach ~u~nten verschieben", "Aktuelle Auswahl in der Tabelle nach unten verschieben", {}},
      {"PMSTransfer", nullptr, nullptr, {}},
      {"PMOpen", "Tabelle ö~f~fnen...", "Aktuelles Fenster aus einer Datei öffnen", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"PMSave", "Tabelle ~s~peichern...", "Aktuelles Fenster in eine Datei speichern", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"PMSEdit", nullptr, nullptr, {}},
      {"PMEdit", "E~i~genschaften...", "Aktuelle Auswahl in der Tabelle bearbeiten", QKeySequence(Qt::Key_Return)},
      {"PMSClose", nullptr, nullptr, {}},
      {"PMClose", "S~c~hließen", "Aktives Fenster schließen", QKeySequence(Qt::CTRL | Qt::Key_F4)},
  }};
  return texts;
}

// Accepts the area itself, a child window in it or the main window around it. For other owners the
// result is null and the window stays outside any area.
QMdiArea* AreaOf(QWidget* owner) {
  if (auto* area = qobject_cast<QMdiArea*>(owner)) return area;
  if (auto* child = qobject_cast<QMdiSubWindow*>(owner)) return child->mdiArea();
  if (auto* frame = qobject_cast<QMainWindow*>(owner)) return qobject_cast<QMdiArea*>(frame->centralWidget());
  return nullptr;
}

// The numbers are stored in the registry, and RestorePlacement reads the same ones. A window can
// be minimised and maximised at once, and then counts as minimised.
int StateValue(Qt::WindowStates state) {
  if (state & Qt::WindowMinimized) return 1;
  if (state & Qt::WindowMaximized) return 2;
  return 0;
}

}  // namespace

// Leaves the window visible but without rows and popup; those come in Initialize, which Create
// calls next. Signals that arrive in between therefore have to cope with a missing popup.
TFTable::TFTable(QWidget* owner, DriveNum disk, ::TableRef tableRef, ::BootstrapRef bootstrap,
                 TBootstrap::TDiskFlags* bmFlags)
    : QMdiSubWindow(nullptr), ui_(std::make_unique<Ui::TableForm>()) {
  // A window ends by closing itself; whoever keeps a pointer needs a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* form = new QWidget;
  ui_->setupUi(form);
  setWidget(form);
  resize(413, 312);
  if (QMdiArea* area = AreaOf(owner)) area->addSubWindow(this);
  show();
  BootstrapRef = bootstrap;
  Disk = disk;
  BMFlags = bmFlags;
  TableRef = tableRef;
  Closed = 0;
  // The list swallows its keys, so End and the key releases are caught on their way to it.
  ui_->FListView->installEventFilter(this);
  connect(ui_->FListView, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popup_->popup(ui_->FListView->viewport()->mapToGlobal(pos)); });
  // A click on the row that is already current changes no selection and sends no other signal, so
  // the menu is brought up to date here too.
  connect(ui_->FListView, &QTreeWidget::itemClicked, this, [this] {
    ChangeMenuEnabled();
    FocusedRowChanged();
  });
  connect(ui_->FListView, &QTreeWidget::itemSelectionChanged, this, [this] {
    // The menu is shared: a list that changes in a background window must not alter the states
    // shown for the active one.
    if (FocusedRow() >= 0 && mdiArea() && mdiArea()->activeSubWindow() == this) ChangeMenuEnabled();
    SelectionChanged();
  });
  connect(ui_->FListView, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  connect(ui_->FListView, &QTreeWidget::itemDoubleClicked, this, [this] {
    // The popup item carries the rule, so a double-click cannot edit what the menu refuses.
    if (popupItems_[popupitem::PMEdit]->isEnabled()) EditEntry();
  });
  // Only an activation with a window binds: the frame losing the focus to a dialog or another
  // program leaves the binding as it is, so the commands still reach this window afterwards.
  if (QMdiArea* area = mdiArea())
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
      // The area reports each activation to all its windows, and each reacts to its own only. The
      // popup is tested because an activation can come before Initialize has built it.
      if (window == this && popup_) FormActivate();
    });
}

// Stores the placement for the next start. A window closed by the user gets the state -1, while
// one still open when it is destroyed gets its real state.
TFTable::~TFTable() {
  // The base class still reports state and list changes while it tears down.
  disconnect(this, nullptr, this, nullptr);
  ui_->FListView->disconnect(this);
  // Without a table the kind is unknown, and logical-drive windows share their disk number with
  // the main table, so they must not overwrite its values.
  if (!TableRef || !Table() || Kind() == tablekind::Extended || !MainRegistry) return;
  const QString key = RegistryKey();
  MainRegistry->WriteInteger(key, "State", Closed == 1 ? -1 : StateValue(windowState()));
  // Size and position are stored for a normal window only. For a minimised or maximised one the
  // registry keeps the last normal values.
  if (StateValue(windowState()) == 0) {
    MainRegistry->WriteInteger(key, "Left", x());
    MainRegistry->WriteInteger(key, "Width", width());
    MainRegistry->WriteInteger(key, "Top", y());
    MainRegistry->WriteInteger(key, "Height", height());
  }
}

// Falls back to the MBR kind without a table, so callers need no test of their own.
std::uint8_t TFTable::Kind() const { return Table() ? Table()->Kind : tablekind::Mbr; }

// Null also when the table is of another class; callers have to test it.
TPartitionTable* TFTable::PartitionTable() const { return dynamic_cast<TPartitionTable*>(Table()); }

QTreeWidget* TFTable::ListView() const { return ui_->FListView; }

// Keys count from one: the first hard disk has number 1.
QString TFTable::RegistryKey() const { return regkey::Harddisk(Disk - drv::FirstHardDisk + 1); }

// Takes effect only if all five values are present; a partly filled key leaves the default size.
// With the state -1 nothing is moved or shown differently.
void TFTable::RestorePlacement() {
  if (!MainRegistry) return;
  const QString key = RegistryKey();
  const auto left = MainRegistry->ReadInteger(key, "Left");
  const auto width = MainRegistry->ReadInteger(key, "Width");
  const auto top = MainRegistry->ReadInteger(key, "Top");
  const auto height = MainRegistry->ReadInteger(key, "Height");
  const auto state = MainRegistry->ReadInteger(key, "State");
  if (!left || !width || !top || !height || !state) return;
  // Comes before the state, so a window shown maximised has this place to return to.
  if (*state >= 0) setGeometry(*left, *top, *width, *height);
  if (*state == 0) showNormal();
  if (*state == 1) showMinimized();
  if (*state == 2) showMaximized();
}

// Creates the items disabled; ChangeMenuEnabled enables them once rows exist, and ConnectPopup
// gives them their commands.
void TFTable::BuildPopup() {
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu");
  for (int i = 0; i < popupitem::Count; ++i) {
    const TPopupItemText& text = PopupItemTexts()[i];
    QAction* item = text.Caption ? popup_->addAction(UiText(text.Caption)) : popup_->addSeparator();
    item->setObjectName(text.Name);
    if (text.Caption) {
      item->setStatusTip(UiText(text.Hint));
      item->setShortcut(text.Keys);
      // Valid during the setup only, as ConnectPopup narrows it later.
      item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      item->setEnabled(false);
    }
    popupItems_[i] = item;
  }
  // ChangeMenuEnabled sets whether these can be used but never shows them, so they stay hidden for
  // good.
  for (int hidden : {popupitem::PMOpenPartition, popupitem::PMSavePartition, popupitem::PMDestroy})
    popupItems_[hidden]->setVisible(false);
}

void TFTable::ShowTableError(TResult code) {
  if (code != rc::Ok) ShowError(2, code);
}

// The row that carries the focus, selected or not; -1 with an empty list. The commands act on this
// one.
int TFTable::FocusedRow() const {
  QTreeWidgetItem* item = ui_->FListView->currentItem();
  return item ? ui_->FListView->indexOfTopLevelItem(item) : -1;
}

// Makes the row current and selected, so FocusedRow and SelectedRow agree afterwards. A row that
// does not exist is ignored and the old selection stays.
void TFTable::SelectRow(int row) {
  QTreeWidgetItem* item = ui_->FListView->topLevelItem(row);
  if (!item) return;
  ui_->FListView->setCurrentItem(item);
  item->setSelected(true);
}

// The top-level window is activated first, as a widget gets the keys only inside the active
// window. A hidden window is left alone.
void TFTable::FocusList() {
  if (!isVisible()) return;
  if (!window()->isActiveWindow()) window()->activateWindow();
  ui_->FListView->setFocus(Qt::OtherFocusReason);
}

// Redraws one panel and, at the end of UpdateBar, the colours of all of them.
void TFTable::FocusedRowChanged() {
  const int row = FocusedRow();
  if (row >= 0) UpdateBar(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row));
}

// Throws away the changes in memory by reading the table from the disk again. If reading fails,
// the list keeps its rows and the code goes back to the caller.
TResult TFTable::ReloadTable() {
  const TResult code = Table()->ReadTable();
  if (code != rc::Ok) return code;
  SetupColumns();
  SelectRow(0);
  UpdateRows(0, EntriesPerKind[Kind()] - 1);
  // SetupColumns has emptied the list, so a selection is possible only now that UpdateRows has
  // created the rows.
  SelectRow(0);
  return code;
}

TResult TFTable::WriteChanges() { return Table()->WriteTable(); }

// Stores the value before the signal, so a receiver that looks at ModalResult finds the new one.
// OpenExtended waits for this signal to leave its loop.
void TFTable::SetModalResult(int result) {
  ModalResult = result;
  emit closeResultSet(result);
}

// Decides whether the window may close and sets the close result on each path that returns true.
// After false the window stays open with its changes.
bool TFTable::FormCloseQuery() {
  // Already answered: a second close must not ask again.
  if (ModalResult == closeresult::Discarded) return true;
  TTable* table = Table();
  // Nothing to save, so the window closes without a question.
  if (!table || !table->Modified) {
    SetModalResult(closeresult::Discarded);
    return true;
  }
  std::string question;
  if (Kind() == tablekind::Extended) {
    question = Oem("Die Daten der Erweiterten Partitionstabelle wurden geändert. Speichern?");
  } else {
    FormatDiskMessage({Oem("Die Daten der Partitionstabelle "), Oem("("), Oem("Festplatte) "),
                       Oem("wurden geändert. Speichern?")},
                      Disk, question);
  }
  const std::uint16_t yesNoCancel = mbbtn::Yes | mbbtn::No | mbbtn::Cancel;
  const int answer = ShowMessageBox(OemToAnsiText(question), mbkind::Confirmation, yesNoCancel);
  // A missing active partition matters only for the MBR of the first hard disk without a boot
  // manager; elsewhere the question is skipped.
  if (answer == idbtn::Yes && Kind() == tablekind::Mbr && Disk == drv::FirstHardDisk &&
      !(BMFlags && (*BMFlags)[0])) {
    bool active = false;
    if (TPartitionTable* partitions = PartitionTable())
      for (std::uint8_t i = 0; i < 4; ++i)
        if (partitions->IsUsed(i) && partitions->Entries[i].Boot) active = true;
    if (!active) {
      const int second = ShowMessageBox(
          OemToAnsiText(Oem("Keine Partition ist aktiv. Möchten Sie eine Partition aktivieren, damit von "
                            "dieser gebootet werden kann?")),
          mbkind::Confirmation, yesNoCancel);
      // Cancel and Yes both keep the window, Yes in order to let the user choose a partition. Only
      // No goes on to write the table as it is.
      if (second == idbtn::Cancel) return false;
      if (second == idbtn::Yes) {
        if (mdiArea()) mdiArea()->setActiveSubWindow(this);
        raise();
        return false;
      }
    }
  }
  if (answer == idbtn::Yes) {
    // A failed write keeps the window and its changes: the user may retry or answer No.
    const TResult code = WriteChanges();
    ShowTableError(code);
    if (code != rc::Ok) return false;
    SetModalResult(closeresult::Written);
    return true;
  }
  if (answer == idbtn::No) {
    // The table object lives on after the window, so its changes must be undone by reading again.
    // An error is shown but does not keep the window open.
    ShowTableError(ReloadTable());
    SetModalResult(closeresult::Discarded);
    return true;
  }
  return false;
}

// The order counts: the question first, then the flag and the shared menu, and Closed before the
// base class finishes.
void TFTable::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // A logical-drive window has the same disk number as the main table's window, which is still
  // open, so it must not clear that flag.
  if (Kind() != tablekind::Extended && drv::IsHardDisk(Disk)) {
    TableWindowOpen[Disk - drv::FirstHardDisk] = false;
  }
  FormDeactivate();
  // Tells Create that the window has closed itself, and the destructor to store the state -1.
  Closed = 1;
  QMdiSubWindow::closeEvent(event);
}

bool TFTable::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->FListView && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_End && Table()) {
      // For the MBR End goes to the fourth row, used or not. Other tables go to their last used
      // row: with rows 0 to 4 used out of more, that is row 4, and row 0 if none is.
      int row = 3;
      if (Kind() != tablekind::Mbr) {
        row = 0;
        for (int q = ui_->FListView->topLevelItemCount() - 1; q >= 0; --q)
          if (Table()->IsUsed(static_cast<std::uint8_t>(q))) {
            row = q;
            break;
          }
      }
      SelectRow(row);
      FocusedRowChanged();
      // Swallowed, otherwise the list would handle End as well and move to its own last row.
      return true;
    }
  }
  // By the release the list has already moved its row, so the bar can follow the arrow keys.
  if (watched == ui_->FListView && event->type() == QEvent::KeyRelease) FocusedRowChanged();
  return QMdiSubWindow::eventFilter(watched, event);
}

// --- TFPartitionTable -------------------------------------------------------------------------

TFPartitionTable* TFPartitionTable::Create(QWidget* owner, std::uint8_t /*kind: always the table's*/, DriveNum disk,
                                           ::TableRef tableRef, ::BootstrapRef bootstrap,
                                           TBootstrap::TDiskFlags* bmFlags) {
  auto* window = new TFPartitionTable(owner, disk, tableRef, bootstrap, bmFlags);
  // Initialize can close the window when the rows cannot be filled, and closing may delete it. The
  // guard is therefore tested before the object itself is touched.
  QPointer<TFPartitionTable> guard(window);
  window->Initialize();
  if (!guard || window->Closed) return nullptr;
  return window;
}

// The order is fixed: popup and columns come before the rows, the rows before the selection, and
// the selection before the menu states.
void TFPartitionTable::Initialize() {
  // Holds ResizeBar back until the picture and the bar have their places.
  creating_ = true;
  const bool hasKey = Kind() != tablekind::Extended;
  if (hasKey) RestorePlacement();
  BuildPopup();
  SetHelpContext(this, Kind() == tablekind::Extended ? helpcontext::LogicalDriveWindow : helpcontext::TableWindow);
  SetupColumns();
  UpdateRows(0, EntriesPerKind[Kind()] - 1);
  // UpdateRows has closed the window after an error, so it must not be registered as open below.
  if (Closed) return;
  SelectRow(0);
  if (hasKey && drv::IsHardDisk(Disk)) TableWindowOpen[Disk - drv::FirstHardDisk] = true;
  ChangeMenuEnabled();
  SetCaption();
  setWindowIcon(QIcon(":/pictures/table_window"));
  const QPixmap picture(":/pictures/harddisk");
  ui_->FIHDD->setPixmap(picture);
  ui_->FIHDD->resize(picture.size());
  ui_->FIHDD->move((ui_->FPIHDD->width() - picture.width()) / 2, (ui_->FPIHDD->height() - picture.height()) / 2);
  QPalette barColour = ui_->FPHDD->palette();
  // The background shows wherever no panel lies, so this colour stands for the space outside the
  // used entries.
  barColour.setColor(QPalette::Window, QColor(255, 0, 255));
  ui_->FPHDD->setPalette(barColour);
  ui_->FSPartition->setVisible(true);
  ui_->FSPartition->installEventFilter(this);
  creating_ = false;
  // The first layout of the bar, possible only after creating_ was cleared.
  ResizeBar();
  ConnectPopup();
  // The window was usually activated while it was being constructed, before the signal could act
  // on it, so the binding is made up for here.
  if (mdiArea() && mdiArea()->activeSubWindow() == this) FormActivate();
}

// A logical-drive window is named after its disk only. Others take the table's name and add the
// drive's model in brackets when it is known.
void TFPartitionTable::SetCaption() {
  std::string name;
  if (Kind() == tablekind::Extended) {
    FormatDiskMessage({Oem("Erweiterte Partitionstabelle"), Oem(" "), Oem("Festplatte"), ""}, Disk, name);
    setWindowTitle(StoredText(name));
    return;
  }
  Table()->GetName(name);
  QString caption = StoredText(name);
  if (TPartitionTable* partitions = PartitionTable()) {
    const std::string model = partitions->Drive ? partitions->Drive->NameText() : std::string();
    if (!model.empty()) caption += " (" + FromDisplayText(model) + ")";
  }
  setWindowTitle(caption);
}

// Also empties the list, so each call has to be followed by UpdateRows. The columns depend on the
// kind, and UpdateRows must fill them in the same order.
void TFPartitionTable::SetupColumns() {
  QTreeWidget* list = ui_->FListView;
  const QFontMetrics metrics(list->font());
  // Widths are measured in spaces and doubled, since a space is narrower than most letters. With a
  // space of 4 pixels, 5 characters give 2 * 20 + 12 = 52.
  auto w = [&](int n) { return metrics.horizontalAdvance(QString(n, ' ')); };
  const int imageWidth = list->iconSize().width() > 0 ? list->iconSize().width() : 16;
  struct TColumn {
    const char* Caption;
    int Width;
    Qt::Alignment Align;
  };
  std::vector<TColumn> columns = {{"Name", 2 * w(16) + imageWidth + 12, Qt::AlignLeft}};
  // A boot manager table has no such column, which shifts the later ones left by one.
  if (Kind() != tablekind::BootManager) columns.push_back({"Aktiv", 2 * w(4) + 12, Qt::AlignLeft});
  columns.push_back({"Start", 2 * w(5) + 12, Qt::AlignRight});
  columns.push_back({"-", 2 * w(1) + 12, Qt::AlignLeft});
  columns.push_back({"Ende", 2 * w(5) + 12, Qt::AlignRight});
  columns.push_back({"Größe", 2 * w(9) + 12, Qt::AlignRight});
  columns.push_back({"Typ", 2 * w(27) + 12, Qt::AlignLeft});
  list->clear();
  list->setColumnCount(static_cast<int>(columns.size()));
  QStringList captions;
  for (const TColumn& c : columns) captions << UiText(c.Caption);
  list->setHeaderLabels(captions);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    list->setColumnWidth(i, columns[i].Width);
    list->headerItem()->setTextAlignment(i, columns[i].Align | Qt::AlignVCenter);
  }
  list->header()->setSectionsClickable(false);
}

// An id that is not in the list is shown as its two hex digits with question marks. The digits at
// the start of a name decide the match.
QString TFPartitionTable::TypeText(std::uint8_t id) const {
  const std::string digits = HexByte(id);
  std::string text = digits + ": ???" + std::string(18, ' ');
  for (const char* row : PartitionTypeNames)
    if (std::string_view(row).substr(0, 2) == digits) text = row;
  return StoredText(text);
}

// Refills the rows from first to last, both included, and creates missing ones. Free entries get
// an empty row with their own icon. A sector that cannot be converted closes the window at the
// end.
void TFPartitionTable::UpdateRows(std::uint8_t first, std::uint8_t last) {
  QTreeWidget* list = ui_->FListView;
  TPartitionTable* table = PartitionTable();
  if (!table) return;
  const bool hasActive = Kind() != tablekind::BootManager;
  const Qt::Alignment alignRight = Qt::AlignRight | Qt::AlignVCenter;
  TResult err = rc::Ok;
  // Counted as int: a byte could never pass a last value of 255.
  for (int q = first; q <= last; ++q) {
    while (list->topLevelItemCount() <= q) list->addTopLevelItem(new QTreeWidgetItem);
    QTreeWidgetItem* row = list->topLevelItem(q);
    // The row may have held an entry before, whose texts would otherwise remain when it is free
    // now.
    for (int c = 0; c < list->columnCount(); ++c) row->setText(c, {});
    if (!table->IsUsed(static_cast<std::uint8_t>(q))) {
      row->setIcon(0, QIcon(":/pictures/row_free"));
      continue;
    }
    const TTableEntry& entry = table->Entries[q];
    row->setIcon(0, QIcon(":/pictures/row_used"));
    QString caption = StoredText(OrdinalText(static_cast<std::uint8_t>(q + 1)) +
                                 (entry.Name.empty() ? Oem("Partition") : entry.Name));
    if (entry.Letter != drv::None) caption += QString(" (%1:)").arg(QChar(entry.Letter));
    row->setText(0, caption);
    // Counts on through the columns, because the one for the active mark is not always there.
    int c = 1;
    if (hasActive) row->setText(c++, entry.Boot ? "<A>" : "");
    TCHS chs;
    // The first error stops further conversions and is kept, so later rows cannot hide it.
    if (err == rc::Ok) err = table->LbaToChs(entry.First, chs);
    row->setText(c, QString::number(chs.Cylinder));
    row->setTextAlignment(c++, alignRight);
    row->setText(c++, "-");
    if (err == rc::Ok) err = table->LbaToChs(entry.Last, chs);
    row->setText(c, QString::number(chs.Cylinder));
    row->setTextAlignment(c++, alignRight);
    // Calculated as double, because a product of 32-bit numbers would overflow on larger disks.
    // Sectors 63 to 2047 are 1985, at 512 bytes each 1016320 bytes.
    const double bytes = (static_cast<double>(entry.Last) - entry.First + 1) * table->Drive->BytesPerSector;
    row->setText(c, FromDisplayText(FormatSize(bytes)));
    row->setTextAlignment(c++, alignRight);
    row->setText(c, TypeText(entry.ID));
  }
  if (err == rc::Ok) {
    // An extended table shows its used entries and one free row for the next: 3 used give 4 rows.
    // Other kinds show all their entries.
    const int rows = Kind() == tablekind::Extended ? table->UsedCount() + 1 : EntriesPerKind[Kind()];
    while (list->topLevelItemCount() > rows) delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
  } else {
    ShowError(31, err);
    // Initialize notices this by Closed and stops.
    close();
    return;
  }
  UpdateBar(first, last);
}

// Places the panels of the given entries and then recalculates the size text for the whole table.
// Without a drive there is no scale, so nothing is drawn.
void TFPartitionTable::UpdateBar(std::uint8_t first, std::uint8_t last) {
  TPartitionTable* table = PartitionTable();
  if (!table || !table->Drive) return;
  QFrame* bar = ui_->FPHDD;
  const int width = bar->width() - 2;
  // MaxSector is the last sector's number, so the count is one more.
  const double sectors = static_cast<double>(table->Drive->MaxSector) + 1;
  const int bevel = bar->lineWidth();
  for (int q = first; q <= last && q < static_cast<int>(BarPanels.size()); ++q) {
    QLabel*& panel = BarPanels[q];
    // A panel is created when its row is first drawn and then kept; for a free entry it is only
    // hidden.
    if (!panel) {
      panel = new QLabel(bar);
      panel->setObjectName(QString("BarPanel%1").arg(q));
      panel->setAlignment(Qt::AlignCenter);
      panel->setAutoFillBackground(true);
      panel->installEventFilter(this);
      panel->hide();
    }
    panel->setGeometry(panel->x(), 1, panel->width(), bar->height() - 2 * bevel);
    const bool used = table->IsUsed(static_cast<std::uint8_t>(q));
    panel->setVisible(used);
    if (!used) continue;
    const TTableEntry& entry = table->Entries[q];
    // Neighbours meet without a gap: on a bar of 500 pixels and 1000 sectors, 0 to 499 starts at 1
    // with width 250, and 500 to 999 starts at 251 with width 250.
    const TBarSpan span = BarPanelSpan(entry.First, entry.Last, width, sectors);
    panel->setGeometry(span.Left, 1, span.Width, bar->height() - 2 * bevel);
    const std::string hint = OrdinalText(static_cast<std::uint8_t>(q + 1)) + (entry.Name.empty() ? Oem("Partition") : entry.Name);
    panel->setToolTip(FromDisplayText(hint));  // the name as stored, unconverted
    panel->setText(QString::number(q + 1));
  }
  double used = 0;
  // Runs over all entries and not just the given range, since the text shows the sum for the disk.
  for (std::uint8_t q = 0; q < EntriesPerKind[Kind()]; ++q)
    if (table->IsUsed(q)) used += static_cast<double>(table->Entries[q].Last) - table->Entries[q].First + 1;
  const double bps = table->Drive->BytesPerSector;
  ui_->FHarddiskSize->setText(FromDisplayText(FormatSize(used * bps)) + " / " +
                              FromDisplayText(FormatSize(sectors * bps)));
  // New panels have no colours yet.
  SelectionChanged();
}

// Colours the panel of the focused row like a selection in the list and the rest blue. Without a
// focused row the colours stay as they were.
void TFPartitionTable::SelectionChanged() {
  const int focused = FocusedRow();
  if (focused < 0) return;
  for (int q = 0; q < static_cast<int>(BarPanels.size()); ++q) {
    QLabel* panel = BarPanels[q];
    // Rows that were never drawn have no panel.
    if (!panel) continue;
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, q == focused ? palette().color(QPalette::Highlight) : QColor(Qt::blue));
    colours.setColor(QPalette::WindowText,
                     q == focused ? palette().color(QPalette::HighlightedText) : QColor(Qt::white));
    panel->setPalette(colours);
  }
}

void TFPartitionTable::SelectBarPanel(int index) { SelectRow(index); }

// Fits the bar to the width of the area around it. The panels are placed in pixels, so they all
// have to be calculated again.
void TFPartitionTable::ResizeBar() {
  if (creating_) return;
  QFrame* bar = ui_->FPHDD;
  // Leaves the same margin on the right as the disk picture has on the left: width 400, bar at 60
  // and picture at 8 give 333.
  bar->resize(ui_->FSPartition->width() - bar->x() - ui_->FPIHDD->x() + 1, bar->height());
  QLabel* size = ui_->FHarddiskSize;
  // Keeps the size text flush with the right end of the bar.
  size->move(bar->x() + bar->width() - size->width(), size->y());
  UpdateBar(0, EntriesPerKind[Kind()] - 1);
}

bool TFPartitionTable::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->FSPartition && event->type() == QEvent::Resize) ResizeBar();
  for (int q = 0; q < static_cast<int>(BarPanels.size()); ++q) {
    // A panel not yet created is null and matches no sender.
    if (watched != BarPanels[q]) continue;
    if (event->type() == QEvent::MouseButtonPress) SelectBarPanel(q);
    // Goes through the list's own signal, so the same test as for a double-click on the row
    // applies. The press before it has already selected the row.
    if (event->type() == QEvent::MouseButtonDblClick) emit ListView()->itemDoubleClicked(ListView()->topLevelItem(q), 0);
  }
  // The base class still needs the keys of the list, and the mouse events are passed on too.
  return TFTable::eventFilter(watched, event);
}
