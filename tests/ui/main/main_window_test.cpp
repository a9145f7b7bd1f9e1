// The main window: start-up step, disk items, placement, hints and shut-down.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QScreen>
#include <QSettings>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>
#include <optional>

#include "engine/common/system_services.h"
#include "tests/ui/support_program.h"
#include "ui/main/main_menu_refs.h"
#include "ui/main/status_hints.h"
#include "ui/qt_translation.h"
#include "ui/window_text.h"

using namespace dvtest;

namespace {

// Exercises the main form from its start through its menus and tool bar to its close and the next
// start. A test builds images and a message recorder, lets Program::SetupFor make the setup for a
// fake bootstrap, changes the results it wants to see and constructs Program. Most then call
// Startup() or a command and look at the shared TableWindows and TableWindowOpen. Steps for modal
// dialogs are armed before the call that opens the dialog. The settings file outlives a Program,
// which lets the placement tests pass state from one run to the next.
QString ErrorBoxText(int context, TResult code) { return QString::fromStdString(Cp1252ToUtf8(ErrorText(context, code, ""))); }

// Types into the password prompt and presses a button ("" cancels).
ModalStep AnswerPassword(const QString& typed, bool ok) {
  // The lambda runs after this function has returned, so it captures both arguments by value. The
  // returned step lets the caller ask later whether the dialog appeared.
  return WhenModal([typed, ok](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("FPassword");
    QTest::keyClicks(edit, typed);
    dialog->findChild<QPushButton*>(ok ? "FBOk" : "FBCancel")->click();
  });
}

// Adds up the flags of the whole array, where true counts as 1, so windows of disks the test did
// not expect are counted as well.
int OpenWindows() {
  int open = 0;
  for (bool b : TableWindowOpen) open += b;
  return open;
}

}  // namespace

// One object serves the whole run, so what outlives a test is renewed in init(): the settings
// folder, and the global RebootMode, which the restart test can leave at 1.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    config_ = std::make_unique<ConfigFolder>();
    RebootMode = 0;
  }
  void cleanup() { RebootMode = 0; }

  // A row describes the situation first (disks, results of the fake, typed text) and ends with
  // what Startup() must return, the boxes shown, the number of open windows and whether the
  // program closed itself.
  void startup_data() {
    QTest::addColumn<int>("disks");
    QTest::addColumn<bool>("bootManager");  // on the second disk
    QTest::addColumn<int>("createResult");
    QTest::addColumn<int>("hasPasswordResult");
    QTest::addColumn<QString>("typed");  // "-" no password set; "<cancel>"
    QTest::addColumn<bool>("outdated");
    QTest::addColumn<int>("failingCheck");  // disk index whose table check fails, -1 none
    QTest::addColumn<int>("startCommand");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("closed");

    const QString version = "Die installierte Version des Boot-Managers Wendrake ist nicht kompatibel mit diesem Programm!";
    QTest::newRow("no boot manager") << 2 << false << 0 << 0 << "-" << false << -1 << 0 << true << QStringList{} << 2 << false;
    QTest::newRow("password right, typed in lower case") << 2 << true << 0 << 0 << "geheim" << false << -1 << 0 << true << QStringList{} << 2 << false;
    // A wrong password is reported once and ends the start without a window; cancelling, in the
    // next row, does the same without a box.
    QTest::newRow("password wrong") << 2 << true << 0 << 0 << "falsch" << false << -1 << 0 << false << QStringList{"Falsches Kennwort!"} << 0 << false;
    QTest::newRow("password cancelled") << 2 << true << 0 << 0 << "<cancel>" << false << -1 << 0 << false << QStringList{} << 0 << false;
    QTest::newRow("password query fails") << 2 << true << 0 << 100 << "-" << false << -1 << 0 << false << QStringList{ErrorBoxText(14, 100)} << 0 << false;
    QTest::newRow("outdated boot manager") << 2 << true << 0 << 0 << "-" << true << -1 << 0 << false << QStringList{version} << 0 << false;
    // A failing check on a disk that is not the last is reported and the start goes on: Startup()
    // returns true and both windows open.
    QTest::newRow("check fails on the first disk") << 2 << false << 0 << 0 << "-" << false << 0 << 0 << true
                                                   << QStringList{"Fehler beim Lesen der Partitionstabelle der 1. Festplatte ! Bitte beheben Sie das Problem! (223)"} << 2 << false;
    // The same failure on the last disk ends the start. A single disk is its own last one, so the
    // next row fails too, and its message leaves out the disk number.
    QTest::newRow("check fails on the last disk") << 2 << false << 0 << 0 << "-" << false << 1 << 0 << false
                                                  << QStringList{"Fehler beim Lesen der Partitionstabelle der 2. Festplatte ! Bitte beheben Sie das Problem! (223)"} << 0 << false;
    QTest::newRow("one disk, check fails") << 1 << false << 0 << 0 << "-" << false << 0 << 0 << false
                                           << QStringList{"Fehler beim Lesen der Partitionstabelle ! Bitte beheben Sie das Problem! (223)"} << 0 << false;
    // A password is set here, but it is not asked for: the start reports the error and goes on
    // without table windows.
    QTest::newRow("restricted") << 2 << true << 158 << 0 << "geheim" << false << -1 << 0 << true << QStringList{ErrorBoxText(54, 158)} << 0 << false;
    QTest::newRow("raw access refused") << 0 << false << 0 << 0 << "-" << false << -1 << 0 << false << QStringList{ErrorBoxText(13, 82)} << 0 << false;
    // Start command 1 opens no windows in either row. Without a boot manager Startup() still
    // returns true, but the program has closed itself; with one it stays.
    QTest::newRow("start command 1 without boot manager") << 2 << false << 0 << 0 << "-" << false << -1 << 1 << true << QStringList{} << 0 << true;
    QTest::newRow("start command 1 with boot manager") << 2 << true << 0 << 0 << "-" << false << -1 << 1 << true << QStringList{} << 0 << false;
  }

  void startup() {
    QFETCH(int, disks);
    QFETCH(bool, bootManager);
    QFETCH(int, createResult);
    QFETCH(int, hasPasswordResult);
    QFETCH(QString, typed);
    QFETCH(bool, outdated);
    QFETCH(int, failingCheck);
    QFETCH(int, startCommand);
    QFETCH(bool, ok);
    QFETCH(QStringList, boxes);
    QFETCH(int, windows);
    QFETCH(bool, closed);

    TempDisks images(std::vector<DiskSpec>(disks, DiskSpec{}));
    RecordingMessages messages;
    // The list tells per disk whether it holds the boot manager; here only the second one can.
    FakeBootstrap::Setup setup = Program::SetupFor(images, disks, {false, bootManager});
    setup.CreateResult = static_cast<TResult>(createResult);
    setup.HasPasswordResult = static_cast<TResult>(hasPasswordResult);
    // "-" stands for no password, so an empty typed text and a missing password stay different
    // cases.
    setup.HasPassword = typed != "-";
    setup.Password = "GEHEIM";
    setup.Outdated = outdated;
    Program program(setup);
    // Set before Startup(), because the start is what runs the check.
    if (failingCheck >= 0) program.bootstrap->Mbr(failingCheck)->CheckResult = rc::Overlap;
    program.main->StartCommands[0] = static_cast<std::int16_t>(startCommand);
    std::optional<ModalStep> answered;
    // The step is armed only where the start reaches the prompt: a failed creation or password
    // query ends or bypasses it earlier. "<cancel>" types nothing and presses the other button.
    if (setup.HasPassword && createResult == 0 && hasPasswordResult == 0) answered = AnswerPassword(typed == "<cancel>" ? "" : typed, typed != "<cancel>");

    QCOMPARE(program.Startup(), ok);
    // Proves that the prompt really appeared; without this a start that skipped the password would
    // pass the row with the right one.
    if (answered) QVERIFY(answered->Ran());
    QCOMPARE(messages.Texts(), boxes);
    for (const ShownBox& box : messages.Boxes) QCOMPARE(box.HelpContext, 0);
    QCOMPARE(OpenWindows(), windows);
    QCOMPARE(program.main->ClosedDuringStartup(), closed);
    // The bootstrap must be asked exactly once and receive the capitals, although "geheim" was
    // typed.
    if (typed == "geheim" && createResult == 0) QCOMPARE(program.bootstrap->CheckedPasswords, std::vector<std::string>{"GEHEIM"});
    if (createResult == 158) QVERIFY(program.bootstrap->CheckedPasswords.empty());
    if (windows > 0) {
      // The first disk's window is in front; the boot manager's disk shows its list.
      QMdiSubWindow* active = program.main->MdiArea()->activeSubWindow();
      // Windows are open for both disks, yet the first must be active, whatever order they were
      // opened in.
      QCOMPARE(active, static_cast<QMdiSubWindow*>(TableWindows[0].data()));
      QCOMPARE(TableWindows[1]->Kind(), bootManager ? tablekind::BootManager : tablekind::Mbr);
    }
    // In a restricted start the tables and the rescue disk are out of reach, but saving and
    // restoring a first track stay possible, as they are the way to repair a disk.
    if (createResult == 158) {
      QVERIFY(!program.main->findChild<QAction*>("MWPartition1")->isEnabled());
      QVERIFY(!program.main->findChild<QToolButton*>("TBPartition1")->isEnabled());
      QVERIFY(!program.main->findChild<QAction*>("MFRescueDisk")->isEnabled());
      QVERIFY(program.main->findChild<QAction*>("MFOpenMBR1")->isEnabled());
      QVERIFY(program.main->findChild<QAction*>("MFSaveMBR2")->isEnabled());
    }
  }

  // The table a window would show could not be read: that disk gets no window and no disk item,
  // the others start as usual; on a boot-manager disk its list decides.
  void unreadableShownTable_data() {
    // "bad" is the index of the unreadable disk, counted from 0. Only the boot-manager row lets
    // the list fail and leaves the plain table of that disk readable.
    QTest::addColumn<int>("bad");
    QTest::addColumn<bool>("bootManager");
    QTest::newRow("first disk") << 0 << false;
    QTest::newRow("list of a boot-manager disk") << 0 << true;
    QTest::newRow("second disk") << 1 << false;
  }
  void unreadableShownTable() {
    QFETCH(int, bad);
    QFETCH(bool, bootManager);
    TempDisks images(std::vector<DiskSpec>(3, DiskSpec{}));
    RecordingMessages messages;
    // Only the unreadable disk can carry the boot manager, so the other two show plain tables in
    // every row.
    std::vector<bool> onDisk(3, false);
    onDisk[bad] = bootManager;
    Program program(Program::SetupFor(images, 3, onDisk));
    (bootManager ? program.bootstrap->Bm(bad) : program.bootstrap->Mbr(bad))->NextReadResult = rc::OutOfRange;
    QVERIFY(program.Startup());
    QCOMPARE(OpenWindows(), 2);
    QVERIFY(!TableWindowOpen[bad]);
    // The window in front belongs to the first readable disk: index 1 if disk 0 is the bad one,
    // otherwise index 0.
    const int first = bad == 0 ? 1 : 0;
    QCOMPARE(program.main->MdiArea()->activeSubWindow(), static_cast<QMdiSubWindow*>(TableWindows[first].data()));
    for (int n = 0; n < 3; ++n) {
      const QString number = QString::number(n + 1);
      // Object names count from 1, so index 0 is MWPartition1. Table items follow readability; the
      // restore and save items checked below stay enabled for the bad disk too, since a restore
      // can repair it.
      QCOMPARE(program.main->findChild<QAction*>("MWPartition" + number)->isEnabled(), n != bad);
      QCOMPARE(program.main->findChild<QToolButton*>("TBPartition" + number)->isEnabled(), n != bad);
      QVERIFY(program.main->findChild<QAction*>("MFOpenMBR" + number)->isEnabled());
      QVERIFY(program.main->findChild<QAction*>("MFSaveMBR" + number)->isEnabled());
    }
    // Asked directly, the disk's window still stays shut while its table cannot be read.
    program.main->ShowDiskWindow(static_cast<DriveNum>(0x80 + bad));
    QVERIFY(!TableWindowOpen[bad]);
    QVERIFY(!program.main->findChild<QAction*>(QString("MWPartition%1").arg(bad + 1))->isEnabled());
  }

  // Qt's own texts in German once the program's start installed Qt's translation; the program's
  // own texts stay as they are.
  void qtTextsInGerman() {
    // Installed for the whole application before the form is built.
    QVERIFY(InstallQtTranslation());
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    // The text is made anew at every call, in the language installed at that moment; the last
    // check relies on this and sees English from the same action.
    auto shortcutText = [&](const char* name) {
      return program.main->findChild<QAction*>(name)->shortcut().toString(QKeySequence::NativeText);
    };
    QCOMPARE(shortcutText("MFOpen"), QString("Strg+O"));
    QCOMPARE(shortcutText("MEDelete"), QString("Entf"));
    QCOMPARE(shortcutText("MEInsert"), QString("Einfg"));
    QCOMPARE(shortcutText("MEActive"), QString("Leertaste"));
    QCOMPARE(shortcutText("MEEdit"), QString("Return"));
    QCOMPARE(program.main->findChild<QAction*>("MFOpen")->text(), QString("Tabelle ö&ffnen..."));
    QCOMPARE(FAbout->findChild<QPushButton*>("FBOk")->text(), QString("OK"));
    // Translators act on the whole application and would change the texts later tests see. They
    // are found as children of the application object.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
      QCoreApplication::removeTranslator(translator);
    QCOMPARE(shortcutText("MFOpen"), QString("Ctrl+O"));
  }

  void diskItemsFollowTheDisks_data() {
    QTest::addColumn<int>("disks");
    QTest::newRow("one disk") << 1;
    QTest::newRow("two disks") << 2;
  }
  void diskItemsFollowTheDisks() {
    QFETCH(int, disks);
    TempDisks images(std::vector<DiskSpec>(disks, DiskSpec{}));
    RecordingMessages messages;
    // Startup() is not called, so the states checked here come from constructing the program.
    Program program(Program::SetupFor(images, disks));
    // The form has items for eight disks whatever the number present. With two disks, 1 and 2 must
    // be enabled and 3 to 8 disabled.
    for (int n = 1; n <= 8; ++n) {
      const bool expected = n <= disks;
      for (const QString& name : {QString("MFOpenMBR%1").arg(n), QString("MFSaveMBR%1").arg(n), QString("MWPartition%1").arg(n)})
        QVERIFY2(program.main->findChild<QAction*>(name)->isEnabled() == expected, qPrintable(name));
      QCOMPARE(program.main->findChild<QToolButton*>(QString("TBPartition%1").arg(n))->isEnabled(), expected);
    }
    QVERIFY(program.main->findChild<QToolButton*>("TBHelp")->isEnabled());
    QVERIFY(program.main->findChild<QAction*>("MFRescueDisk")->isEnabled());
  }

  // Checks the form as constructed, before Startup(), so no table window has had a chance to
  // change the items.
  void menuAndToolBarAsBuilt() {
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    TFMain* main = program.main.get();
    QCOMPARE(main->windowTitle(), QString("Halvoreth Dorvane"));
    QCOMPARE(main->findChild<QMenu*>("MFile")->title(), QString("&Datei"));
    QCOMPARE(main->findChild<QAction*>("MFOpen")->text(), QString("Tabelle ö&ffnen..."));
    QCOMPARE(main->findChild<QAction*>("MFExit")->text(), QString("&Beenden"));
    // Return and the Enter key of the number pad are different keys in Qt, so both are needed for
    // the command.
    QCOMPARE(main->findChild<QAction*>("MEEdit")->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}));
    QCOMPARE(main->findChild<QAction*>("MWPartition2")->shortcut(), QKeySequence(Qt::Key_F7));
    // An empty key sequence: the fourth disk is reached without a shortcut, unlike the second with
    // F7.
    QCOMPARE(main->findChild<QAction*>("MWPartition4")->shortcut(), QKeySequence());
    QCOMPARE(main->findChild<QAction*>("MHContents")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F1));
    QCOMPARE(main->findChild<QAction*>("MFClose")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    for (const char* hidden : {"MFOpenPart", "MFSavePart", "MFCopyDisk", "MEDestroy", "MEMoveUp", "MEMoveDown", "MWImage"})
      QVERIFY2(!main->findChild<QAction*>(hidden)->isVisible(), hidden);
    for (const char* hidden : {"TBDestroy", "TBImage"}) QVERIFY2(!main->findChild<QToolButton*>(hidden)->isVisible(), hidden);
    for (const char* disabled : {"MFOpen", "MFSave", "MFPrint", "MFClose", "MEInsert", "MEEdit", "MEDelete", "MEActive", "MEFormat", "MEExtended"})
      QVERIFY2(!main->findChild<QAction*>(disabled)->isEnabled(), disabled);
    for (const char* disabled : {"TBOpen", "TBSave", "TBPrint"}) QVERIFY2(!main->findChild<QToolButton*>(disabled)->isEnabled(), disabled);
    // These buttons are enabled although their menu twins in the list above are not: MEInsert is
    // disabled, TBInsert enabled. Open, save and print are disabled in both places.
    for (const char* enabled : {"TBInsert", "TBEdit", "TBDelete", "TBActive", "TBExtended"})
      QVERIFY2(main->findChild<QToolButton*>(enabled)->isEnabled(), enabled);
    // The shared lists follow the item order the table windows expect.
    QCOMPARE(MenuHandles[menuitem::MEFormat]->objectName(), QString("MEFormat"));
    QCOMPARE(MenuHandles[menuitem::MWImage]->objectName(), QString("MWImage"));
    QCOMPARE(ToolButtons[toolbutton::TBImage]->objectName(), QString("TBImage"));
    QCOMPARE(ToolButtons[toolbutton::TBHelp]->objectName(), QString("TBHelp"));
    QCOMPARE(ToolButtons[toolbutton::TBPartition3]->toolTip(), QString("Partitionstabelle (3. Festplatte)"));
    QCOMPARE(MainMenuRef, main->menuBar());
  }

  // Short hints with a longer wording are replaced; the "passes" rows show that a text without one
  // comes back unchanged.
  void hints_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("status");
    QTest::newRow("open") << "Datei öffnen" << "Aktuelles Fenster aus einer Datei öffnen";
    QTest::newRow("delete") << "Löschen" << "Aktuelle Partition löschen";
    QTest::newRow("extended") << "Erweiterte Partitionstabelle" << "Fenster mit erweiterte Partitionstabelle zeigen";
    QTest::newRow("disk 8") << "Partitionstabelle (8. Festplatte)" << "Fenster mit der Partitionstabelle (8. Festplatte) zeigen";
    QTest::newRow("profiles") << "Bootprofil Tabelle" << "Fenster mit der Bootprofil Tabelle zeigen";
    QTest::newRow("print passes") << "Drucken" << "Drucken";
    QTest::newRow("help passes") << "Hilfe" << "Hilfe";
    QTest::newRow("menu hint passes") << "Programm beenden" << "Programm beenden";
    // Of a two-part hint the part behind the bar is looked up: "Eigenschaften" gives the status
    // text and "Neu" is ignored.
    QTest::newRow("long part of a two-part hint") << "Neu|Eigenschaften" << "Aktuelle Auswahl in der Tabelle bearbeiten";
  }
  void hints() {
    QFETCH(QString, hint);
    QFETCH(QString, status);
    QCOMPARE(StatusHintText(hint), status);
  }

  void toolButtonHintReachesPanelZero() {
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    program.main->resize(700, 400);
    // Lets the pending resize and layout events run; the panel width is read afterwards.
    QTest::qWait(0);
    // The other panels keep 200 pixels and the first takes the rest, so a bar 700 wide leaves it
    // 500.
    QCOMPARE(program.main->StatusPanel(0)->width(), program.main->statusBar()->width() - 200);
    QToolButton* open = program.main->findChild<QToolButton*>("TBOpen");
    // Sends the event that Qt sends when the mouse enters the button, so the test needs no mouse.
    // The long wording must arrive in the panel.
    QStatusTipEvent tip(open->statusTip());
    QApplication::sendEvent(open, &tip);
    QCOMPARE(program.main->StatusPanel(0)->text(), QString("Aktuelles Fenster aus einer Datei öffnen"));
  }

  void helpKeyAndCommands() {
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    RecordingHelp help;
    InstallHelp();
    Program program(Program::SetupFor(images, 1));
    QVERIFY(program.Startup());
    // setFocus() takes effect only in an active window, and the help key depends on which widget
    // has the focus.
    QApplication::setActiveWindow(program.main.get());
    TableWindows[0]->ListView()->setFocus();
    QTest::keyClick(TableWindows[0]->ListView(), Qt::Key_F1);
    program.main->menuBar()->setFocus();
    QTest::keyClick(program.main->menuBar(), Qt::Key_F1);
    program.main->findChild<QAction*>("MHContents")->trigger();
    program.main->findChild<QToolButton*>("TBHelp")->click();
    // In the order of the four steps: 570 for the table list, 1 for the menu bar, and 0 for both
    // the menu command and the help button.
    QCOMPARE(help.Contexts, (std::vector<int>{570, 1, 0, 0}));
  }

  void diskWindowCommandRaisesOrOpens() {
    TempDisks images({DiskSpec{}, DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 2));
    // Startup() was not called, so no window is open yet and the command has to create the first
    // one.
    program.main->findChild<QAction*>("MWPartition1")->trigger();  // F6
    QVERIFY(TableWindowOpen[0]);
    TFPartitionTable* first = TableWindows[0];
    program.main->findChild<QToolButton*>("TBPartition2")->click();
    QCOMPARE(program.main->MdiArea()->activeSubWindow(), static_cast<QMdiSubWindow*>(TableWindows[1].data()));
    program.main->findChild<QAction*>("MWPartition1")->trigger();  // a second F6 only raises
    // The same pointer and a count of two show that the window was raised and not built again.
    QCOMPARE(TableWindows[0].data(), first);
    QCOMPARE(program.main->MdiArea()->subWindowList().size(), 2);
    QCOMPARE(program.main->MdiArea()->activeSubWindow(), static_cast<QMdiSubWindow*>(first));
  }

  // A reopened window reads the disk again unless it holds unsaved edits.
  void showTableReadsAnUnmodifiedTableAgain() {
    // The fake table keeps two copies: Stored stands for the disk, Entries for what is loaded.
    // Changing one without the other shows whether a read took place.
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    MemoryTable* table = program.bootstrap->Mbr(0);
    table->Put(0, 0x06, 63, 100000);
    program.main->ShowDiskWindow(0x80);
    QCOMPARE(TableWindows[0]->ListView()->topLevelItem(0)->text(6), QString("06: FAT 16"));
    table->Stored[0].ID = 0x0B;  // the disk changed behind the window
    program.main->ShowDiskWindow(0x80);
    QCOMPARE(TableWindows[0]->ListView()->topLevelItem(0)->text(6), QString("0B: FAT 32"));
    table->Entries[0].ID = 0x0C;  // an unsaved edit
    table->Modified = true;
    // A read at this point would bring 0x0B back from Stored; the edit 0x0C and the Modified flag
    // must survive it.
    program.main->ShowDiskWindow(0x80);
    QCOMPARE(table->Entries[0].ID, std::uint8_t{0x0C});
    QVERIFY(table->Modified);
  }

  // The settings folder is new, so no placement is stored. On an available area of 1024 x 768 the
  // window of 640 x 454 would stand at 192, 157.
  void firstStartIsCentred() {
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    QCOMPARE(program.main->size(), QSize(640, 454));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(program.main->pos(), QPoint(screen.x() + (screen.width() - 640) / 2, screen.y() + (screen.height() - 454) / 2));
  }

  // A minimised window is stored as such, but must not come back minimised, since the user would
  // start a program without a visible window.
  void placementIsRestored_data() {
    QTest::addColumn<QString>("stateAtClose");
    QTest::addColumn<bool>("maximisedAfter");
    QTest::newRow("normal") << "normal" << false;
    QTest::newRow("maximised reopens maximised") << "maximised" << true;
    QTest::newRow("minimised reopens normal") << "minimised" << false;
  }
  void placementIsRestored() {
    QFETCH(QString, stateAtClose);
    QFETCH(bool, maximisedAfter);
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    {
      // The inner block ends the first program before the settings are read, so that its placement
      // has been written.
      Program program(Program::SetupFor(images, 1));
      program.main->setGeometry(40, 50, 500, 300);
      // setGeometry() places the area inside the frame, move() the frame itself; the later
      // comparison uses pos(), which includes the frame.
      program.main->move(40, 50);
      if (stateAtClose == "maximised") program.main->setWindowState(Qt::WindowMaximized);
      if (stateAtClose == "minimised") program.main->setWindowState(Qt::WindowMinimized);
    }
    QSettings ini(config_->IniFile(), QSettings::IniFormat);
    // State is 0 for normal, 1 for minimised and 2 for maximised.
    QCOMPARE(ini.value("Software/Halvoreth/Dorvane/Windows/Main/State").toInt(),
             stateAtClose == "normal" ? 0 : stateAtClose == "minimised" ? 1 : 2);
    if (stateAtClose == "normal") QCOMPARE(ini.value("Software/Halvoreth/Dorvane/Windows/Main/Width").toInt(), 500);
    // The first run was not ended in the normal state, so it leaves no usable bounds; the test
    // supplies those an earlier normal end would have stored.
    if (stateAtClose != "normal") {
      // Maximised or minimised at the end: the bounds of the last normal end stay.
      ini.setValue("Software/Halvoreth/Dorvane/Windows/Main/Left", 40);
      ini.setValue("Software/Halvoreth/Dorvane/Windows/Main/Top", 50);
      ini.setValue("Software/Halvoreth/Dorvane/Windows/Main/Width", 500);
      ini.setValue("Software/Halvoreth/Dorvane/Windows/Main/Height", 300);
      // Writes the values to the file, as the next program reads them through a settings object of
      // its own.
      ini.sync();
    }
    Program again(Program::SetupFor(images, 1));
    QCOMPARE(again.main->isMaximized(), maximisedAfter);
    // For a maximised window this is the size it returns to, so one check serves all three rows.
    QCOMPARE(again.main->normalGeometry().size(), QSize(500, 300));
    QCOMPARE(again.main->pos(), QPoint(40, 50));
  }

  // A single unusable value must discard the stored size: with Left at -5 the window still opens
  // with 640 x 454, although Width and Height hold 30.
  void badPlacementValuesGiveTheDefault_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("missing") << "Height" << "";
    QTest::newRow("negative") << "Left" << "-5";
    QTest::newRow("not an integer") << "Width" << "breit";
  }
  void badPlacementValuesGiveTheDefault() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    {
      QSettings ini(config_->IniFile(), QSettings::IniFormat);
      for (const char* key : {"Left", "Top", "Width", "Height", "State"}) ini.setValue(QString("Software/Halvoreth/Dorvane/Windows/Main/") + key, 30);
      // An empty value in the row means that the key is absent; storing an empty text would create
      // a key with nothing in it, which is another case.
      if (value.isEmpty()) ini.remove("Software/Halvoreth/Dorvane/Windows/Main/" + name);
      else ini.setValue("Software/Halvoreth/Dorvane/Windows/Main/" + name, value);
    }
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    QCOMPARE(program.main->size(), QSize(640, 454));
  }

  // The question is whether to correct the errors now, so Yes keeps the program open just like
  // Cancel, and only No lets it close.
  void profileTableWithErrorsAtClose_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Yes") << idbtn::Yes << false;
    QTest::newRow("No") << idbtn::No << true;
    QTest::newRow("Cancel") << idbtn::Cancel << false;
  }
  void profileTableWithErrorsAtClose() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1, {true}));
    QVERIFY(program.Startup());
    // Set after Startup(), so the start runs undisturbed and the check made on closing is the one
    // that fails.
    program.bootstrap->Profiles()->CheckResult = rc::NoProfile;
    messages.Answers = {answer};
    QCOMPARE(program.main->close(), closes);
    QCOMPARE(messages.Texts(), QStringList{"Die Bootprofil Tabelle enthält Fehler! Möchten Sie diese jetzt korrigieren? (225)"});
    QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Confirmation});
    // A refused close must leave the table windows in place; an accepted one removes them.
    QCOMPARE(program.main->MdiArea()->subWindowList().isEmpty(), closes);
  }

  // RebootMode becomes 1 only if something was written, the prompt was shown and it was answered
  // with "Neustart". With start commands nothing is asked, even after a write. Where "asked" is
  // false, "restart" has no effect.
  void restartPromptAfterAWrite_data() {
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("startCommand");
    QTest::addColumn<bool>("restart");  // the prompt answered with "Neustart"
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("rebootMode");
    QTest::newRow("written, restart") << true << 0 << true << true << 1;
    QTest::newRow("written, close") << true << 0 << false << true << 0;
    QTest::newRow("nothing written") << false << 0 << true << false << 0;
    QTest::newRow("start commands") << true << 2 << true << false << 0;
  }
  void restartPromptAfterAWrite() {
    QFETCH(bool, written);
    QFETCH(int, startCommand);
    QFETCH(bool, restart);
    QFETCH(bool, asked);
    QFETCH(int, rebootMode);
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    // Start commands have to be in place before Startup(), while the flag for a needed restart is
    // set after it, as a write during the session would do.
    program.main->StartCommands[0] = static_cast<std::int16_t>(startCommand);
    QVERIFY(program.Startup());
    program.bootstrap->RestartNeeded = written;
    bool prompted = false;
    if (asked) {
      // Runs inside close() below, while the local variable it sets through a reference is still
      // alive. It notes whether title and text are those of the restart prompt and then answers.
      WhenModal([&prompted, restart](QWidget* dialog) {
        prompted = dialog->windowTitle() == "Bestätigung" &&
                   dialog->findChild<QLabel*>("FText")->text() == "Die Änderungen werden erst nach dem Neustart des Rechners wirksam!";
        dialog->findChild<QPushButton*>(restart ? "FBOk" : "FBClose")->click();
      });
    }
    QVERIFY(program.main->close());
    QCOMPARE(prompted, asked);
    QCOMPARE(int{RebootMode}, rebootMode);
  }

  // The table windows are asked first, in order; the first refusal keeps everything open.
  void tableWindowRefusalKeepsTheMainWindow() {
    TempDisks images({DiskSpec{}, DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 2));
    QVERIFY(program.Startup());
    // Both tables count as modified, so each window has a reason to ask when the main window
    // closes.
    for (int i = 0; i < 2; ++i) {
      program.bootstrap->Mbr(i)->Put(0, 0x06, 63, 1000, {}, 1);
      program.bootstrap->Mbr(i)->Modified = true;
    }
    // The answers are taken in window order: No discards the first table, Cancel stops the close
    // at the second.
    messages.Answers = {idbtn::No, idbtn::Cancel};
    QVERIFY(!program.main->close());
    QCOMPARE(messages.Boxes.size(), std::size_t{2});
    QCOMPARE(TableWindows[0]->ModalResult, closeresult::Discarded);
    QCOMPARE(TableWindows[1]->ModalResult, closeresult::Open);
    // The window that already answered No asks nothing the next time.
    messages.Answers = {idbtn::No};
    QVERIFY(program.main->close());
    // Two boxes from the refused close and one from this one: the second window asks again, the
    // first does not.
    QCOMPARE(messages.Boxes.size(), std::size_t{3});
  }

  // Windows still open at the end keep their state; a window the user closed stores -1.
  void tableWindowPlacementAtTheEnd() {
    // Follows the placement of two table windows through three stages: bounds prepared in the
    // settings, a run that ends with one window minimised and one closed, and a restart from what
    // was stored.
    TempDisks images({DiskSpec{}, DiskSpec{}});
    RecordingMessages messages;
    {
      QSettings ini(config_->IniFile(), QSettings::IniFormat);
      const std::vector<std::pair<const char*, int>> values = {{"Left", 10}, {"Top", 20}, {"Width", 300}, {"Height", 200}, {"State", 0}};
      for (const auto& [name, value] : values) ini.setValue(QString("Software/Halvoreth/Dorvane/Windows/Harddisk1/") + name, value);
    }
    {
      Program program(Program::SetupFor(images, 2));
      QVERIFY(program.Startup());
      QCOMPARE(TableWindows[0]->geometry(), QRect(10, 20, 300, 200));
      // The first window is still open when the program ends, so its state 1 is stored; the second
      // is closed beforehand and counts as closed by the user.
      TableWindows[0]->showMinimized();
      QVERIFY(TableWindows[1]->close());
      QCOMPARE(TableWindows[1]->Closed, std::uint8_t{1});
      QVERIFY(program.main->close());
    }
    QSettings ini(config_->IniFile(), QSettings::IniFormat);
    QCOMPARE(ini.value("Software/Halvoreth/Dorvane/Windows/Harddisk1/State").toInt(), 1);
    QCOMPARE(ini.value("Software/Halvoreth/Dorvane/Windows/Harddisk1/Width").toInt(), 300);  // earlier bounds kept
    QCOMPARE(ini.value("Software/Halvoreth/Dorvane/Windows/Harddisk2/State").toInt(), -1);
    // Stored by hand in place of the minimised state, so that the restart has to open the window
    // maximised.
    ini.setValue("Software/Halvoreth/Dorvane/Windows/Harddisk1/State", 2);
    ini.sync();
    Program again(Program::SetupFor(images, 2));
    QVERIFY(again.Startup());
    QVERIFY(TableWindows[0]->isMaximized());
  }

  void aboutCommandShowsTheBox() {
    TempDisks images({DiskSpec{}});
    RecordingMessages messages;
    Program program(Program::SetupFor(images, 1));
    QString title;
    // Armed before the command, because triggering it does not return until the box is closed; the
    // title is therefore filled in when the comparison runs.
    WhenModal([&title](QWidget* dialog) {
      title = dialog->windowTitle();
      dialog->findChild<QPushButton*>("FBOk")->click();
    });
    program.main->findChild<QAction*>("MHAbout")->trigger();
    QCOMPARE(title, QString("Info über"));
  }

 private:
  // Replaced by init() only after the previous test's Program objects, which are locals, are gone,
  // so what they write at their end still lands in their own folder.
  std::unique_ptr<ConfigFolder> config_;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
