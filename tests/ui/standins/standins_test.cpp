// The stand-ins: the registry file, the shell, the help viewer, the file filters and the file dialog.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "support/temp_disks.h"
#include "support/ui_doubles.h"
#include "ui/standins/file_dialogs.h"
#include "ui/standins/help_viewer.h"
#include "ui/standins/registry.h"
#include "ui/standins/scan_disk_window.h"
#include "ui/standins/shell.h"
#include "ui/qt_translation.h"

using namespace dvtest;

namespace {
// A log that cannot be opened gives an empty list, and the newline ending the last entry adds no
// empty one.
QStringList LogLines(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
}  // namespace

// Environment variables outlast a single test, so the tests that depend on DVWIN_SHELL_LOG set or
// remove it themselves before using the shell or the help viewer.
class StandinsTest : public QObject {
  Q_OBJECT

 private slots:
  void registryLivesUnderTheConfigFolder() {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    TIniRegistry registry;
    QCOMPARE(registry.FileName(), dir.path() + "/Halvoreth/Dorvane.ini");
    registry.WriteInteger(regkey::Main, "State", -1);
    registry.WriteInteger(regkey::Harddisk(2), "Left", 12);
    QCOMPARE(registry.ReadInteger(regkey::Main, "State"), std::optional<int>(-1));
    QCOMPARE(registry.ReadInteger(regkey::Harddisk(2), "Left"), std::optional<int>(12));
    // "Left" was written only under the second hard disk's key, so finding nothing here shows that
    // the keys are kept apart.
    QCOMPARE(registry.ReadInteger(regkey::Main, "Left"), std::nullopt);
    // The temporary QSettings writes its value when it is destroyed at the end of the statement.
    // Text that is no number must read as absent, not as 0.
    QSettings(registry.FileName(), QSettings::IniFormat).setValue(regkey::Main + "/Width", "breit");
    QCOMPARE(registry.ReadInteger(regkey::Main, "Width"), std::nullopt);
    QCOMPARE(registry.ReadClassesRoot("Folder", ""), std::nullopt);
    QCOMPARE(regkey::Harddisk(2), QString("Software/Halvoreth/Dorvane/Windows/Harddisk2"));
  }

  void shellLogRecordsAndStartsNothing() {
    QTemporaryDir dir;
    const QString log = dir.filePath("shell.log");
    qputenv("DVWIN_SHELL_LOG", log.toUtf8());
    TProcessShell shell;
    // As with the Windows ShellExecute call, results above 32 mean success.
    QVERIFY(shell.Execute("Open", "https://example.org/", "0") > 32);
    TPageHelpViewer help;
    help.ShowContext(351);
    help.ShowContents();
    const QStringList lines = LogLines(log);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("shell\tOpen\thttps://example.org/\t0"));
    QCOMPARE(lines[1], "help\t" + TPageHelpViewer::PageOf(351) + "\t351");
    // The contents page is logged with context 0, in the same three-field form as a numbered page.
    QVERIFY(lines[2].startsWith("help\t") && lines[2].contains("help/index.html\t0"));
  }

  void shellRefusesWhatItCannotOpen() {
    qunsetenv("DVWIN_SHELL_LOG");
    TProcessShell shell;
    // A target that begins with a dash gets the same answer as a file that does not exist.
    QCOMPARE(shell.Execute("Open", "-oops", "0"), shellresult::FileNotFound);
    QCOMPARE(shell.Execute("Open", "/no/such/file.txt", ""), shellresult::FileNotFound);
  }

  // Letters over an image: no block device, so nothing to explore; ScanDisk checks a copy of the
  // letter's sectors with fsck.fat -n and shows what it says, as fsck.fat says it on the same
  // sectors cut out with dd. The copy is gone afterwards.
  void exploreAndScanDiskOfImageLetters() {
    qunsetenv("DVWIN_SHELL_LOG");
    constexpr std::uint32_t kCyl = 255 * 63;
    // With 16065 sectors to a cylinder, C: covers 64197 sectors from sector 63, and D: follows at
    // sector 64260 with 32130 sectors.
    TempDisks disks({DiskSpec{8, 255, 63}}, {{'C', 0, 63, 4 * kCyl - 63}, {'D', 0, 4 * kCyl, 2 * kCyl}});
    const std::string image = disks.ImagePath(0).string();
    const std::string part = (disks.Folder() / "part.img").string();
    int exitCode = -1;
    // mkfs.fat counts blocks of 1 KiB, so 64197 sectors become 32098 blocks and the odd sector is
    // dropped. The dd seek puts the file system at C:'s first sector, and notrunc keeps the rest
    // of the image, including D:, which gets no file system.
    RunCommand("mkfs.fat -F 16 -C " + ShellQuote(part) + " " + std::to_string((4 * kCyl - 63) / 2) + " && dd if=" +
                   ShellQuote(part) + " of=" + ShellQuote(image) + " bs=512 seek=63 conv=notrunc 2>/dev/null",
               &exitCode);
    QCOMPARE(exitCode, 0);
    const std::string reference = RunCommand("fsck.fat -n " + ShellQuote(part), &exitCode);
    QVERIFY2(exitCode == 0, reference.c_str());
    // Only the text after the last colon is compared, since the part before it names the checked
    // file, which is C.img in the window and part.img here.
    const QString summary = QString::fromStdString(reference.substr(reference.rfind(": ") + 2)).trimmed();
    QVERIFY2(summary.contains(" files, "), reference.c_str());
    const QString temp = QString::fromStdString((disks.Folder() / "tmp").string());
    QVERIFY(QDir().mkpath(temp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Temporary files now go to a folder that starts empty, so a copy left behind by a check would
    // show up in its listing.
    qputenv("TMPDIR", temp.toUtf8());

    TProcessShell shell;
    const QString scandisk = WindowsDirectory() + "\\ScanDskW.exe";
    // C: exists but cannot be explored, E: is no letter of this setup, and ScanDisk is refused
    // when anything follows the letter.
    QCOMPARE(shell.Execute("Explore", "C:\\", "0"), shellresult::FileNotFound);
    QCOMPARE(shell.Execute("Explore", "E:\\", "0"), shellresult::FileNotFound);
    QCOMPARE(shell.Execute("Open", scandisk, "E:"), shellresult::FileNotFound);
    QCOMPARE(shell.Execute("Open", scandisk, "C: -a"), shellresult::FileNotFound);
    const struct {
      const char* letter;
      QString says;
      QString status;
    } cases[] = {{"C:", "C.img: " + summary, "Prüfung von C: beendet (Code 0)."},
                 {"D:", "Logical sector size is zero.", "Prüfung von D: beendet (Code 1)."}};
    // The check window sits over the program's window, which owns it.
    QMainWindow main;
    main.setGeometry(120, 90, 640, 420);
    main.show();
    // The frame positions compared below are meaningful only once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    for (const auto& c : cases) {
      QCOMPARE(shell.Execute("Open", scandisk, c.letter), shellresult::Started);
      TScanDiskWindow* window = nullptr;
      // Execute hands back no window, so it is searched for among the top-level ones; skipping
      // finished checks keeps an earlier case's window from being taken for the new one.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* scan = qobject_cast<TScanDiskWindow*>(w); scan && !scan->Finished()) window = scan;
      QVERIFY(window);
      QCOMPARE(window->windowTitle(), QString("ScanDisk - ") + c.letter);
      QCOMPARE(window->parentWidget(), &main);
      // Within the frame's margins, which are not known before the window is shown.
      QVERIFY((window->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 8);
      // The check runs while events are processed, so the output, the status and the removed copy
      // are looked at only after it reports its end.
      QTRY_VERIFY_WITH_TIMEOUT(window->Finished(), 30000);
      QVERIFY2(window->FOutput->toPlainText().contains(c.says), qPrintable(window->FOutput->toPlainText()));
      QCOMPARE(window->FStatus->text(), c.status);
      QVERIFY(window->FOutput->isReadOnly());
      QCOMPARE(QDir(temp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
      // QPointer turns null when the window is destroyed, so the wait at the end of the loop
      // proves that closing deletes it and does not merely hide it. C: closes by the button, D: by
      // Escape.
      QPointer<TScanDiskWindow> closing = window;
      if (c.letter == QString("C:")) {
        window->FBClose->click();
      } else {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
      }
      QTRY_VERIFY(!closing);
    }
    // qgetenv gives an empty value for an unset variable, so empty is restored by removing TMPDIR.
    if (oldTemp.isEmpty()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", oldTemp);
    }
  }

  void missingHelpPageIsReported() {
    qunsetenv("DVWIN_SHELL_LOG");
    RecordingMessages messages;
    RecordingShell shell;
    TPageHelpViewer help;
    help.ShowContext(987654);
    QCOMPARE(messages.Texts(), QStringList{"Die Datei " + TPageHelpViewer::PageOf(987654) + " kann nicht geöffnet werden!"});
    // The missing page must be noticed before anything is handed to the shell.
    QVERIFY(shell.Requests.isEmpty());
  }

  void messageBoxHelpReachesTheViewer() {
    RecordingHelp help;
    InstallHelp();
    MessageBoxHelpCallback(351);
    QCOMPARE(help.Contexts, std::vector<int>{351});
  }

  void fileFilters_data() {
    QTest::addColumn<QString>("vcl");
    QTest::addColumn<QString>("qt");
    QTest::newRow("plain") << "Text|*.mbr" << "Text (*.mbr)";
    // A name that already shows its pattern in brackets must not get it a second time.
    QTest::newRow("pattern already named") << "Master-Boot-Record (*.mbr)|*.mbr" << "Master-Boot-Record (*.mbr)";
    // Names and patterns alternate between the bars: the semicolon inside a pattern becomes a
    // space, and the finished filters are joined by two semicolons.
    QTest::newRow("two filters, two patterns") << "Tabellen|*.bmt;*.txt|Alle|*.*" << "Tabellen (*.bmt *.txt);;Alle (*.*)";
  }
  void fileFilters() {
    QFETCH(QString, vcl);
    QFETCH(QString, qt);
    QCOMPARE(QtFileFilter(vcl), qt);
  }

  // Once the program's start made Qt German, the open dialog's detail view shows the date and
  // the size of a file in German, whatever the environment's locale.
  void fileDialogDatesInGerman() {
    InstallQtTranslation();
    QTemporaryDir folder;
    QFile file(folder.filePath("HDD1.bmt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 1536 bytes are 1.5 times 1024, which gives the "1,50 KiB" expected below.
    file.write(QByteArray(1536, 'x'));
    // The data must reach the disk before the time is set, or the write on closing would replace
    // it with the current time.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 18), QTime(14, 5)), QFileDevice::FileModificationTime));
    file.close();
    QString date, size;
    // Open blocks, so this is queued beforehand and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->setViewMode(QFileDialog::Detail);
      auto* view = dialog->findChild<QTreeView*>("treeView");
      // Finds the row by the file name in column 0 and gives an empty string while the file is not
      // listed.
      auto cell = [view](int column) {
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
          if (view->model()->index(row, 0, root).data().toString() == "HDD1.bmt")
            return view->model()->index(row, column, root).data().toString();
        return QString();
      };
      // The file model fills in the background, so the date in column 3 is awaited before the size
      // in column 1 is read.
      if (view && QTest::qWaitFor([&] { return !cell(3).isEmpty(); }, 5000)) {
        date = cell(3);
        size = cell(1);
      }
      // Rejecting happens even when the row never appeared, so Open returns and the test can
      // report the empty date.
      dialog->reject();
    });
    TFileDialogRequest request;
    request.Title = "Partitionstabelle öffnen";
    request.Filter = "Partitionstabelle (*.bmt)|*.bmt";
    request.InitialDir = folder.path();
    request.MustExist = true;
    TQtFileDialogs dialogs;
    QVERIFY(!dialogs.Open(request, nullptr));
    QVERIFY2(!date.isEmpty(), "HDD1.bmt is not listed in the file dialog's detail view");
    QCOMPARE(date, QString("18.12.26 14:05"));
    QCOMPARE(size, QString("1,50 KiB"));
  }
};

QTEST_MAIN(StandinsTest)
#include "standins_test.moc"
