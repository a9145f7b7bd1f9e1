// The stand-ins: the registry file, the shell, the help viewer and the file filters.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "support/ui_doubles.h"
#include "ui/standins/file_dialogs.h"
#include "ui/standins/help_viewer.h"
#include "ui/standins/registry.h"
#include "ui/standins/shell.h"

using namespace dvtest;

namespace {
QStringList LogLines(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
}  // namespace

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
    QCOMPARE(registry.ReadInteger(regkey::Main, "Left"), std::nullopt);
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
    QVERIFY(shell.Execute("Open", "https://example.org/", "0") > 32);
    TPageHelpViewer help;
    help.ShowContext(351);
    help.ShowContents();
    const QStringList lines = LogLines(log);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("shell\tOpen\thttps://example.org/\t0"));
    QCOMPARE(lines[1], "help\t" + TPageHelpViewer::PageOf(351) + "\t351");
    QVERIFY(lines[2].startsWith("help\t") && lines[2].contains("help/index.html\t0"));
  }

  void shellRefusesWhatItCannotOpen() {
    qunsetenv("DVWIN_SHELL_LOG");
    TProcessShell shell;
    QCOMPARE(shell.Execute("Open", "-oops", "0"), shellresult::FileNotFound);
    QCOMPARE(shell.Execute("Open", "/no/such/file.txt", ""), shellresult::FileNotFound);
  }

  void missingHelpPageIsReported() {
    qunsetenv("DVWIN_SHELL_LOG");
    RecordingMessages messages;
    RecordingShell shell;
    TPageHelpViewer help;
    help.ShowContext(987654);
    QCOMPARE(messages.Texts(), QStringList{"Die Datei " + TPageHelpViewer::PageOf(987654) + " kann nicht geöffnet werden!"});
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
    QTest::newRow("pattern already named") << "Master-Boot-Record (*.mbr)|*.mbr" << "Master-Boot-Record (*.mbr)";
    QTest::newRow("two filters, two patterns") << "Tabellen|*.bmt;*.txt|Alle|*.*" << "Tabellen (*.bmt *.txt);;Alle (*.*)";
  }
  void fileFilters() {
    QFETCH(QString, vcl);
    QFETCH(QString, qt);
    QCOMPARE(QtFileFilter(vcl), qt);
  }
};

QTEST_MAIN(StandinsTest)
#include "standins_test.moc"
