// The first-track commands on image disks with the real disk model: files checked with dd and
// cmp, tables with sfdisk.
#include <QFile>
#include <QMdiArea>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "support/first_track_builder.h"
#include "support/partition_image_builder.h"
#include "tests/ui/support_program.h"

using namespace dvtest;

namespace {

// Calls SaveMBR and OpenMBR of the main form on image files and compares the outcome with what dd,
// cmp and sfdisk find there. init() gives each test two fresh images of 40 cylinders, the first
// with one partition. A test queues the answers for message boxes and file dialogs before it calls
// a command, and calls Startup() first where it looks at the open table windows afterwards. Sector
// numbers are multiples of kCylinder, 16 heads of 63 sectors or 1008.
constexpr std::uint32_t kCylinder = 16 * 63;

// A failing QVERIFY leaves only this helper; the calling test goes on. The bytes reach the disk
// when the file object is destroyed at the end.
void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The first `count` sectors of an image, as dd copies them.
QString DdCopy(const std::filesystem::path& image, const QString& to, int count) {
  // Both paths are quoted for the shell. An existing target is replaced, and its name is returned
  // so that a call can stand directly inside a comparison.
  RunCommand("dd if=" + ShellQuote(image.string()) + " of=" + ShellQuote(to.toStdString()) + " bs=512 count=" +
             std::to_string(count) + " status=none");
  return to;
}

// cmp ends with 0 for equal files only; a difference, a missing file or a command that did not run
// gives false.
bool Same(const QString& a, const QString& b) {
  int code = -1;
  RunCommand("cmp " + ShellQuote(a.toStdString()) + " " + ShellQuote(b.toStdString()), &code);
  return code == 0;
}

}  // namespace

class FirstTrackCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function and every data row, so a restore in one row cannot change the
  // disks of the next.
  void init() {
    config_ = std::make_unique<ConfigFolder>();
    disks_ = std::make_unique<TempDisks>(std::vector<DiskSpec>{DiskSpec{40, 16, 63}, DiskSpec{40, 16, 63}});
    PartitionImageBuilder({16, 63}).Primary(0, 0x06, 63, kCylinder * 10 - 1, true).WriteTo(disks_->ImagePath(0));
    disks_->Restart();
  }
  // Without the resets the next init() would build the new objects while the old ones still
  // existed, because an assignment creates the new value first.
  void cleanup() {
    disks_.reset();
    config_.reset();
  }

  // Startup() is not called: saving takes a drive number and needs no table window. Drive 0x80 is
  // the first disk, hence the suggested name HDD1.mbr.
  void saveWritesNineteenSectors() {
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    TInteractiveForms forms;
    const QString file = config_->dir.filePath("saved.mbr");
    dialogs.Answers = {file};
    forms.Main->SaveMBR(0x80, {});
    QCOMPARE(dialogs.Requests.size(), std::size_t{1});
    QCOMPARE(dialogs.Requests[0].FileName, QString("HDD1.mbr"));
    QCOMPARE(dialogs.Requests[0].Title, QString("Master-Boot-Record speichern"));
    QCOMPARE(dialogs.Requests[0].HelpContext, 410);
    QVERIFY(dialogs.Requests[0].AskOverwrite);
    QVERIFY(messages.Boxes.empty());
    // 19 sectors of 512 bytes make 9728 bytes.
    QCOMPARE(QFile(file).size(), 19 * 512);
    QVERIFY(Same(file, DdCopy(disks_->ImagePath(0), config_->dir.filePath("dd.bin"), 19)));
  }

  void failedSaveNamesTheChosenFile() {
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    TInteractiveForms forms;
    // The folder does not exist, so creating the file must fail. The message has to name the full
    // chosen path, not the suggested HDD2.mbr; the check stops at the bracket and leaves the error
    // number open.
    const QString file = config_->dir.filePath("missing-folder/saved.mbr");
    dialogs.Answers = {file};
    forms.Main->SaveMBR(0x81, {});
    QCOMPARE(dialogs.Requests[0].FileName, QString("HDD2.mbr"));
    QCOMPARE(messages.Boxes.size(), std::size_t{1});
    QVERIFY2(QString::fromStdString(messages.Boxes[0].Text).startsWith("Die Datei " + file + " kann nicht geschrieben werden! ("),
             messages.Boxes[0].Text.c_str());
    QVERIFY(!QFile::exists(file));
  }

  void restoreAsksFirst() {
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    TInteractiveForms forms;
    // With No the command must end before the file dialog, so no request may have been recorded.
    messages.Answers = {idbtn::No};
    forms.Main->OpenMBR(0x81);
    QVERIFY(dialogs.Requests.empty());
    QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Warning});
    messages.Answers = {idbtn::Yes};
    forms.Main->OpenMBR(0x81);  // the dialog is cancelled
    QCOMPARE(dialogs.Requests[0].FileName, QString("HDD2.mbr"));
    QCOMPARE(dialogs.Requests[0].HelpContext, 400);
    QVERIFY(dialogs.Requests[0].MustExist);
  }

  // Sizes around the record length of 512: 700 bytes are one whole record and 188 bytes that must
  // be dropped. The column sectorsWritten is used only as zero or not zero.
  void restoreWritesWholeRecords_data() {
    QTest::addColumn<int>("bytes");  // -1: no file
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sectorsWritten");
    QTest::newRow("missing file") << -1 << 2 << 0;
    QTest::newRow("empty file") << 0 << 201 << 0;
    QTest::newRow("700 bytes: one whole record") << 700 << 0 << 1;
  }
  void restoreWritesWholeRecords() {
    QFETCH(int, bytes);
    QFETCH(int, code);
    QFETCH(int, sectorsWritten);
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    TInteractiveForms forms;
    bool ok = false;
    // Opens the table windows; the failing rows look at the first one at the end.
    forms.Main->Startup(ok);
    QVERIFY(ok);
    const QString before = DdCopy(disks_->ImagePath(0), config_->dir.filePath("before.bin"), 19);
    const QString file = config_->dir.filePath("track.mbr");
    // With -1 the file is not created, so its name is valid but opening it fails.
    if (bytes >= 0) WriteFile(file, QByteArray(bytes, '\x5A'));
    messages.Answers = {idbtn::Yes};
    dialogs.Answers = {file};
    forms.Main->OpenMBR(0x80);
    const QString after = DdCopy(disks_->ImagePath(0), config_->dir.filePath("after.bin"), 19);
    if (code == 0) {
      // On success the question before the restore is the only box. Sector 0 then holds the fill
      // byte, and sector 1 must equal the copy made before, which shows that the 188 bytes were
      // not written.
      QCOMPARE(messages.Boxes.size(), std::size_t{1});
      QCOMPARE(disks_->ReadRaw(0, 0)[0], std::uint8_t{0x5A});
      QCOMPARE(disks_->ReadRaw(0, 1), disks_->ReadRawFile(before.toStdString(), 1));
    } else {
      // A failure adds a second box with the file name and the code of the row.
      QCOMPARE(messages.Boxes.size(), std::size_t{2});
      QCOMPARE(QString::fromStdString(messages.Boxes[1].Text),
               "Die Datei " + file + " kann nicht geöffnet werden! (" + QString::number(code) + ")");
      QVERIFY(Same(before, after));
      // Nothing written: the window keeps its table.
      QCOMPARE(TableWindows[0]->Kind(), tablekind::Mbr);
    }
    // Holds in both directions: the 19 sectors must differ when something was to be written and be
    // equal when nothing was.
    QCOMPARE(sectorsWritten > 0, !Same(before, after));
  }

  // A restored track with another table: sfdisk reads it, and the open window shows it.
  void restoreShowsTheNewTable() {
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    TInteractiveForms forms;
    bool ok = false;
    forms.Main->Startup(ok);
    QVERIFY(ok);
    // The prepared track: the second disk's first track with another table.
    PartitionImageBuilder({16, 63}).Primary(1, 0x0B, kCylinder * 5, kCylinder * 30 - 1).WriteTo(disks_->ImagePath(1));
    // The second image serves only as a source; its first 19 sectors become the file that is
    // restored onto the first disk.
    const QString file = DdCopy(disks_->ImagePath(1), config_->dir.filePath("prepared.mbr"), 19);
    messages.Answers = {idbtn::Yes};
    dialogs.Answers = {file};
    forms.Main->OpenMBR(0x80);
    QCOMPARE(messages.Boxes.size(), std::size_t{1});
    const auto tool = SfdiskPartitions(disks_->ImagePath(0));
    QCOMPARE(tool.size(), std::size_t{1});
    // Cylinder 5 starts at sector 5 x 1008 = 5040.
    QCOMPARE(tool[0].Start, std::uint64_t{kCylinder * 5});
    QTreeWidget* list = TableWindows[0]->ListView();
    // The rows follow the table slots: the new table uses slot 1 only, so row 0 is empty. Column 2
    // of row 1 shows 5, which is 5040 / 1008.
    QCOMPARE(list->topLevelItem(0)->text(0), QString());
    QCOMPARE(list->topLevelItem(1)->text(2), QString("5"));
    QCOMPARE(list->topLevelItem(1)->text(6), QString("0B: FAT 32"));
  }

  // Restoring a boot manager's track switches the disk's open window to the boot manager's list.
  void restoreThatInstallsTheBootManagerShowsTheList() {
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    TInteractiveForms forms;
    bool ok = false;
    forms.Main->Startup(ok);
    QVERIFY(ok);
    // The starting point matters: the window must first show the plain table, or the later check
    // would prove no switch.
    QCOMPARE(TableWindows[0]->Kind(), tablekind::Mbr);
    FirstTrackBuilder track = FirstTrackBuilder::Installed(disks_->Info(0));
    track.ListEntry(0, 0x80, 63 * 16, 63 * 16 * 5, 0x06, "SYSTEM");
    const QString file = config_->dir.filePath("bm.mbr");
    WriteFile(file, QByteArray(reinterpret_cast<const char*>(track.Bytes().data()), static_cast<int>(track.Bytes().size())));
    messages.Answers = {idbtn::Yes};
    dialogs.Answers = {file};
    forms.Main->OpenMBR(0x80);
    QCOMPARE(messages.Texts().size(), 1);
    QCOMPARE(TableWindows[0]->Kind(), tablekind::BootManager);
    // The kind alone is not enough: the columns must be rebuilt too. The plain table has an entry
    // in column 6, so at least seven columns, while this list has six.
    QCOMPARE(TableWindows[0]->ListView()->columnCount(), 6);
    QCOMPARE(TableWindows[0]->ListView()->topLevelItem(0)->text(0), QString("1. SYSTEM"));
  }

  // A disk whose table cannot be read (a partition ending ten cylinders past it) is not shown as
  // an empty disk: no window, no disk item or button, also after a logical-drive window closed;
  // the first disk whose window opened is in front. A restore is its repair: the table is read
  // again and the window opens only when that read succeeds.
  void unreadableTableWaitsForARestore() {
    // The partition ends at sector 50 x 1008 - 1 = 50399, but a disk of 40 cylinders ends at
    // 40319.
    PartitionImageBuilder({16, 63}).Primary(0, 0x06, 63, kCylinder * 50 - 1).WriteTo(disks_->ImagePath(0));
    PartitionImageBuilder({16, 63})
        .Primary(0, 0x06, 63, kCylinder * 10 - 1)
        .Primary(1, 0x05, kCylinder * 10, kCylinder * 20 - 1)
        .Chain(kCylinder * 10, {LogicalDrive{kCylinder * 10 + 63, kCylinder * 20 - 1, 0x06}})
        .WriteTo(disks_->ImagePath(1));
    disks_->Restart();
    // The two tracks are copied before the program runs. The bad one is the first disk's own
    // sector, so restoring it repairs nothing; the good one comes from the second disk. One sector
    // is enough, as a restore writes the whole records the file holds.
    const QString badTrack = DdCopy(disks_->ImagePath(0), config_->dir.filePath("bad.mbr"), 1);
    const QString goodTrack = DdCopy(disks_->ImagePath(1), config_->dir.filePath("good.mbr"), 1);
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    TInteractiveForms forms;
    TFMain* main = forms.Main.get();
    auto item = [main](const QString& name) { return main->findChild<QAction*>(name); };
    auto button = [main](const QString& name) { return main->findChild<QToolButton*>(name); };
    main->show();
    bool ok = false;
    main->Startup(ok);
    QVERIFY(ok);
    QCOMPARE(messages.Texts(),
             QStringList{"Fehler beim Lesen der Partitionstabelle der 1. Festplatte ! Bitte beheben Sie das Problem! (158)"});
    QVERIFY(!TableWindowOpen[0]);
    QVERIFY(TableWindowOpen[1]);
    QCOMPARE(main->MdiArea()->activeSubWindow(), static_cast<QMdiSubWindow*>(TableWindows[1].data()));
    // Run after every step that must not open the first disk: its item and button stay disabled
    // and its shortcut does nothing, while save and restore remain available. A failing check
    // leaves only the lambda.
    auto unreachable = [&] {
      QVERIFY(!item("MWPartition1")->isEnabled());
      QVERIFY(!button("TBPartition1")->isEnabled());
      QVERIFY(item("MWPartition2")->isEnabled());
      QVERIFY(item("MFOpenMBR1")->isEnabled());
      QVERIFY(item("MFSaveMBR1")->isEnabled());
      // Qt delivers a shortcut only in an active window; without this the key press would prove
      // nothing.
      QApplication::setActiveWindow(main);
      QTest::keyClick(main, Qt::Key_F6);
      QVERIFY(!TableWindowOpen[0]);
    };
    unreachable();

    // The logical-drive window of the second disk closes: the first disk's items stay disabled.
    QTimer::singleShot(0, [&] {
      auto* logical = qobject_cast<TFPartitionTable*>(main->MdiArea()->activeSubWindow());
      QVERIFY(logical && logical->Kind() == tablekind::Extended);
      logical->close();
    });
    // The step that closes the window is queued before this command, so that it can run while the
    // command is still in progress.
    item("MEExtended")->trigger();
    unreachable();

    messages.Boxes.clear();
    messages.Answers = {idbtn::Yes};
    dialogs.Answers = {badTrack};
    main->OpenMBR(0x80);
    // The first box is the question, the second reports that the table still cannot be read after
    // the track was written.
    QCOMPARE(messages.Texts().size(), 2);
    QCOMPARE(messages.Texts()[1], "Die Datei " + badTrack + " kann nicht geöffnet werden! (158)");
    unreachable();

    messages.Boxes.clear();
    messages.Answers = {idbtn::Yes};
    dialogs.Answers = {goodTrack};
    main->OpenMBR(0x80);
    QCOMPARE(messages.Texts().size(), 1);  // the warning only
    QVERIFY(TableWindowOpen[0]);
    QVERIFY(item("MWPartition1")->isEnabled());
    QVERIFY(button("TBPartition1")->isEnabled());
    QCOMPARE(TableWindows[0]->ListView()->topLevelItem(0)->text(6), QString("06: FAT 16"));
  }

  // In a restricted start the restore goes straight to the disk and then opens its window.
  void restrictedRestoreOpensTheWindow() {
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    FakeBootstrap::Setup setup = Program::SetupFor(*disks_, 2);
    // A failed creation is what makes the start restricted: Startup() still succeeds, but no table
    // window opens.
    setup.CreateResult = rc::OutOfRange;
    Program program(setup);
    QVERIFY(program.Startup());
    QVERIFY(!TableWindowOpen[0]);
    // The second disk has no table, so its track differs from the first disk's. The comparison
    // below can hold only if the restore really wrote.
    const QString file = DdCopy(disks_->ImagePath(1), config_->dir.filePath("blank.mbr"), 19);
    messages.Answers = {idbtn::Yes};
    // The answers are used in order: the first by the restore, the second by the save further
    // down.
    dialogs.Answers = {file, config_->dir.filePath("restricted-save.mbr")};
    program.main->OpenMBR(0x80);
    // The fake bootstrap records restores and saves that go through it; both lists must stay
    // empty, although the image and the saved file show that the work was done.
    QVERIFY(program.bootstrap->Restores.empty());
    QVERIFY(Same(file, DdCopy(disks_->ImagePath(0), config_->dir.filePath("now.bin"), 19)));
    QVERIFY(TableWindowOpen[0]);
    program.main->SaveMBR(0x80, {});
    QVERIFY(program.bootstrap->Saves.empty());
    QCOMPARE(QFile(config_->dir.filePath("restricted-save.mbr")).size(), 19 * 512);
  }

 private:
  // Held by pointer because one test object serves the whole run, while init() and cleanup()
  // replace these for every test.
  std::unique_ptr<ConfigFolder> config_;
  std::unique_ptr<TempDisks> disks_;
};

QTEST_MAIN(FirstTrackCommandsTest)
#include "first_track_commands_test.moc"
