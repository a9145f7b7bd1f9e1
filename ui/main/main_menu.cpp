// The main window's menu and tool bar.
#include <QMdiArea>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "ui/main/main_menu_refs.h"
#include "ui/main/main_window.h"
#include "ui/window_text.h"

namespace {

// Creates one menu item in its starting state. The hint becomes the status tip, which Qt sends as
// an event when the item is highlighted; TFMain::event catches it and shows it in the first status
// panel. No command is connected here: the caller does that, or a table window does it later
// through BindItem.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, const char* hint, bool shown = true,
                 const QList<QKeySequence>& keys = {}) {
  QAction* item = menu->addAction(UiText(caption));
  item->setObjectName(name);
  item->setStatusTip(UiText(hint));
  item->setShortcuts(keys);
  // Qt also disables an invisible action, so a hidden item's shortcuts do not fire. The items
  // sharing Ctrl+O and Ctrl+S depend on this.
  item->setVisible(shown);
  return item;
}

// A separator is an action as well, so it can be hidden together with the group of items it
// divides.
void AddSeparator(QMenu* menu, bool shown = true) { menu->addSeparator()->setVisible(shown); }

QMenu* AddMenu(QMenuBar* bar, const char* name, const char* caption, const char* hint) {
  QMenu* menu = bar->addMenu(UiText(caption));
  menu->setObjectName(name);
  // The entry seen in the bar is the menu's own action, not the menu widget, so the name and the
  // hint have to be set on that action too.
  menu->menuAction()->setObjectName(name);
  menu->menuAction()->setStatusTip(UiText(hint));
  return menu;
}

QString DiskCaption(int n) { return UiText("~" + std::to_string(n) + "~. Festplatte"); }

}  // namespace

// Builds the menus and fills MenuHandles, openMbrItems_, saveMbrItems_ and rescueItem_. It must
// run before the first FormActivate, which uses these pointers without a null check.
void TFMain::BuildMenu() {
  using namespace menuitem;
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  // Each of these keys is given to two items, one for the whole table and one for a single
  // partition. Only one of the pair may be visible and enabled at a time: with both active Qt
  // finds the shortcut ambiguous and triggers neither.
  const QKeySequence ctrlO(Qt::CTRL | Qt::Key_O), ctrlS(Qt::CTRL | Qt::Key_S);

  QMenu* file = AddMenu(bar, "MFile", "~D~atei", "Dateibezogene Befehle (öffnen, speichern, schließen)");
  MenuHandles[MFOpen] = AddItem(file, "MFOpen", "Tabelle ö~f~fnen...", "Aktuelles Fenster aus einer Datei öffnen", true, {ctrlO});
  MenuHandles[MFSave] = AddItem(file, "MFSave", "Tabelle ~s~peichern...", "Aktuelles Fenster in eine Datei speichern", true, {ctrlS});
  AddSeparator(file);
  MenuHandles[MFOpenPart] = AddItem(file, "MFOpenPart", "Partition ö~f~fnen...", "Aktuelle Partition aus einer Datei öffnen", false, {ctrlO});
  MenuHandles[MFSavePart] = AddItem(file, "MFSavePart", "Partition ~s~peichern...", "Aktuelle Partition in eine Datei speichern", false, {ctrlS});
  MenuHandles[MFCopyPart] = AddItem(file, "MFCopyPart", "Partition ~k~opieren...", "Aktuelle Partition in eine andere Partition kopieren");
  AddSeparator(file);
  MenuHandles[MFCopyDisk] = AddItem(file, "MFCopyDisk", "Festplatte kopieren...", "Aktuelle Festplatte auf eine andere Festplatte kopieren", false);
  AddSeparator(file, false);
  // The two first-track submenus are made directly because AddItem returns a plain action. They
  // work on a disk and not on the active table window, so they have no place in MenuHandles.
  QMenu* openMbr = file->addMenu(UiText("Master-Boot-Record öffnen..."));
  openMbr->setObjectName("MFOpenMBR");
  openMbr->menuAction()->setObjectName("MFOpenMBR");
  openMbr->menuAction()->setStatusTip(UiText("Master-Boot-Record aus einer Datei öffnen"));
  QMenu* saveMbr = file->addMenu(UiText("Master-Boot-Record speichern..."));
  saveMbr->setObjectName("MFSaveMBR");
  saveMbr->menuAction()->setObjectName("MFSaveMBR");
  saveMbr->menuAction()->setStatusTip(UiText("Master-Boot-Record in eine Datei speichern"));
  // n is the disk number the user sees, while arrays and drive numbers count from zero: n = 3
  // fills element 2, stands for FirstHardDisk + 2 and is named MFOpenMBR3. An entry is made for
  // all eight disks, present or not; FormActivate enables those that exist.
  for (int n = 1; n <= 8; ++n) {
    const auto disk = static_cast<DriveNum>(drv::FirstHardDisk + n - 1);
    // The disk is captured by value, since the loop variable is gone when the item is chosen.
    openMbrItems_[n - 1] = openMbr->addAction(DiskCaption(n), this, [this, disk] { OpenMBR(disk); });
    openMbrItems_[n - 1]->setObjectName(QString("MFOpenMBR%1").arg(n));
    openMbrItems_[n - 1]->setStatusTip(UiText("Master-Boot-Record aus einer Datei öffnen"));
    // The empty file name makes SaveMBR propose one from the disk number, HDD1.mbr for the first
    // disk.
    saveMbrItems_[n - 1] = saveMbr->addAction(DiskCaption(n), this, [this, disk] { SaveMBR(disk, {}); });
    saveMbrItems_[n - 1]->setObjectName(QString("MFSaveMBR%1").arg(n));
    saveMbrItems_[n - 1]->setStatusTip(UiText("Master-Boot-Record in eine Datei speichern"));
  }
  AddSeparator(file);
  rescueItem_ = AddItem(file, "MFRescueDisk", "~N~otfalldiskette erstellen...", "Boot-Diskette mit allen Dateien für den Notfall erstellen");
  AddSeparator(file);
  MenuHandles[MFPrint] = AddItem(file, "MFPrint", "~D~rucken...", "Partitionstabelle mit detailierten Informationen drucken", true, {QKeySequence(Qt::CTRL | Qt::Key_P)});
  AddSeparator(file);
  MenuHandles[MFClose] = AddItem(file, "MFClose", "S~c~hließen", "Aktives Fenster schließen", true, {QKeySequence(Qt::CTRL | Qt::Key_F4)});
  AddSeparator(file);
  MenuHandles[MFExit] = AddItem(file, "MFExit", "~B~eenden", "Programm beenden");
  // Leaving through close() sends the request to closeEvent, where FormCloseQuery can still refuse
  // it. This item is not among those disabled below, so the program can be left without any table
  // window.
  connect(MenuHandles[MFExit], &QAction::triggered, this, &QWidget::close);

  QMenu* edit = AddMenu(bar, "MEdit", "~B~earbeiten", "Befehle zum Bearbeiten der Tabellen");
  // Insert, Return, Delete and Space are shortcuts without a modifier. While their items are
  // disabled the keys go to the focused widget as usual, so enabling belongs to the table window
  // that can handle them.
  MenuHandles[MEInsert] = AddItem(edit, "MEInsert", "~N~eu...", "Neuen Eintrag in der Tabelle hinzufügen", true, {QKeySequence(Qt::Key_Insert)});
  // Qt treats the main Return key and the keypad's Enter as different keys, so both are listed.
  MenuHandles[MEEdit] = AddItem(edit, "MEEdit", "E~i~genschaften...", "Aktuelle Auswahl in der Tabelle bearbeiten", true,
                                {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  MenuHandles[MEDestroy] = AddItem(edit, "MEDestroy", "~L~öschen", "Aktuelle Partition löschen", false);
  MenuHandles[MEDelete] = AddItem(edit, "MEDelete", "~E~ntfernen", "Aktuelle Auswahl in der Tabelle entfernen", true, {QKeySequence(Qt::Key_Delete)});
  AddSeparator(edit);
  MenuHandles[MEActive] = AddItem(edit, "MEActive", "~A~ktivieren", "Aktuelle Auswahl in der Tabelle als Vorgabe markieren", true, {QKeySequence(Qt::Key_Space)});
  MenuHandles[MEFormat] = AddItem(edit, "MEFormat", "~F~ormatieren...", "Aktuelle Partition formatieren");
  AddSeparator(edit, false);
  MenuHandles[MEMoveUp] = AddItem(edit, "MEMoveUp", "nach ~o~ben verschieben", "Aktuelle Auswahl in der Tabelle nach oben verschieben", false);
  MenuHandles[MEMoveDown] = AddItem(edit, "MEMoveDown", "nach ~u~nten verschieben", "Aktuelle Auswahl in der Tabelle nach unten verschieben", false);

  QMenu* window = AddMenu(bar, "MWindow", "~F~enster", "Befehle der Fenster");
  // Only the first three disks have a key, F6 to F8; the rest get an empty shortcut list.
  const std::array<Qt::Key, 3> diskKeys = {Qt::Key_F6, Qt::Key_F7, Qt::Key_F8};
  for (int n = 1; n <= 8; ++n) {
    const std::string caption = "~" + std::to_string(n) + "~. Festplatte";
    QAction* item = AddItem(window, "", caption.c_str(), "Fenster mit der Partitionstabelle zeigen", true,
                            n <= 3 ? QList<QKeySequence>{QKeySequence(diskKeys[n - 1])} : QList<QKeySequence>{});
    // The number is part of the name, so it replaces the empty one passed to AddItem.
    item->setObjectName(QString("MWPartition%1").arg(n));
    const auto disk = static_cast<DriveNum>(drv::FirstHardDisk + n - 1);
    connect(item, &QAction::triggered, this, [this, disk] { ShowDiskWindow(disk); });
    // Relies on MWPartition1 to MWPartition8 standing in sequence in the enum: n = 8 lands on
    // MWPartition1 + 7, which is MWPartition8.
    MenuHandles[MWPartition1 + n - 1] = item;
  }
  AddSeparator(window);
  MenuHandles[MEExtended] = AddItem(window, "MEExtended", "Er~w~eiterte Partitionstabelle", "Fenster mit erweiterte Partitionstabelle zeigen", true, {QKeySequence(Qt::Key_F4)});
  AddSeparator(window, false);
  MenuHandles[MWImage] = AddItem(window, "MWImage", "~B~ootprofil Tabelle", "Fenster mit der Bootprofil Tabelle zeigen", false, {QKeySequence(Qt::Key_F9)});
  connect(MenuHandles[MWImage], &QAction::triggered, this, [this] { ShowTable(tablekind::Profiles, drv::None, nullptr); });

  QMenu* help = AddMenu(bar, "MHelp", "~H~ilfe", "Online-Hilfe aufrufen");
  QAction* contents = AddItem(help, "MHContents", "Inhalts~v~erzeichnis", "Inhaltsverzeichnis der Hilfe anzeigen", true,
                              {QKeySequence(Qt::SHIFT | Qt::Key_F1)});
  // Help works without a table window, so both help items are connected here for good and are not
  // put into MenuHandles.
  connect(contents, &QAction::triggered, this, &TFMain::ShowContents);
  AddSeparator(help);
  QAction* about = AddItem(help, "MHAbout", "~I~nfo...", "Version und Copyright anzeigen");
  connect(about, &QAction::triggered, this, &TFMain::ShowAbout);

  // The table commands are bound by the active table window; until then they are disabled.
  for (int i : {MFOpen, MFSave, MFOpenPart, MFSavePart, MFCopyPart, MFCopyDisk, MFPrint, MFClose, MEInsert, MEEdit,
                MEDestroy, MEDelete, MEMoveUp, MEMoveDown, MEActive, MEFormat, MEExtended})
    MenuHandles[i]->setEnabled(false);
  MainMenuRef = bar;
}

// Builds the tool bar and fills ToolButtons. Each button works through its default action, so
// BindButton and the enabling code deal with that action and the button follows it. FormActivate
// reads the disk and help buttons, so this too must run before it.
void TFMain::BuildToolBar() {
  using namespace toolbutton;
  QToolBar* tools = addToolBar(QString());
  tools->setObjectName("ToolBar");
  tools->setMovable(false);
  tools->setFloatable(false);
  tools->setIconSize(QSize(16, 16));
  auto add = [&](int index, const char* name, const char* hint, const char* picture, bool shown = true) {
    auto* button = new QToolButton(tools);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // The button owns its action, so both are deleted together with the tool bar.
    auto* action = new QAction(QIcon(QString(":/pictures/") + picture), UiText(hint), button);
    action->setObjectName(QString(name) + "Action");
    action->setToolTip(UiText(hint));
    action->setStatusTip(UiText(hint));
    // The default action gives the button its icon, tool tip and enabled state, and a click on the
    // button triggers it.
    button->setDefaultAction(action);
    // A widget in a tool bar is shown or hidden through the action addWidget returns; hiding the
    // button itself would have no lasting effect.
    tools->addWidget(button)->setVisible(shown);
    ToolButtons[index] = button;
    return button;
  };
  add(TBOpen, "TBOpen", "Datei öffnen", "tb_open");
  add(TBSave, "TBSave", "Datei speichern", "tb_save");
  add(TBPrint, "TBPrint", "Drucken", "tb_print");
  tools->addSeparator();
  add(TBInsert, "TBInsert", "Neu", "tb_insert");
  add(TBEdit, "TBEdit", "Eigenschaften", "tb_edit");
  add(TBDestroy, "TBDestroy", "Löschen", "tb_destroy", false);
  add(TBDelete, "TBDelete", "Entfernen", "tb_delete");
  add(TBActive, "TBActive", "Aktivieren", "tb_active");
  tools->addSeparator();
  for (int n = 1; n <= 8; ++n) {
    const std::string hint = "Partitionstabelle (" + std::to_string(n) + ". Festplatte)";
    const std::string name = "TBPartition" + std::to_string(n);
    // As in the menu, the index needs TBPartition1 to TBPartition8 in sequence, so n = 2 gives
    // TBPartition2.
    QToolButton* button = add(TBPartition1 + n - 1, name.c_str(), hint.c_str(), "tb_partition");
    const auto disk = static_cast<DriveNum>(drv::FirstHardDisk + n - 1);
    // Goes to the same ShowDiskWindow as the menu item for that disk, and FormActivate switches
    // the two together.
    connect(button->defaultAction(), &QAction::triggered, this, [this, disk] { ShowDiskWindow(disk); });
  }
  tools->addSeparator();
  add(TBExtended, "TBExtended", "Erweiterte Partitionstabelle", "tb_extended");
  tools->addSeparator();
  add(TBImage, "TBImage", "Bootprofil Tabelle", "tb_image", false);
  tools->addSeparator();
  tools->addSeparator();
  QToolButton* help = add(TBHelp, "TBHelp", "Hilfe", "tb_help");
  connect(help->defaultAction(), &QAction::triggered, this, &TFMain::ShowContents);
  for (int i : {TBOpen, TBSave, TBPrint}) ToolButtons[i]->defaultAction()->setEnabled(false);
}
