// The stand-ins for the Windows services: single-instance lock, registry file and
// autostart entries.

#include "losmark/app/platform/autostart_entry.h"
#include "losmark/app/platform/registry.h"
#include "losmark/app/platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace losmark::platform;

// Exercises the lock, the registry file and the quoting of autostart commands without a GUI. File
// access is steered into temporary folders, either by setting XDG variables or TMPDIR, or by
// passing paths to FileRegistry. These variables belong to the whole process and outlive a test
// function, so each test sets or removes the ones it depends on before it creates its objects.
class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void lockAllowsOneHolder() {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    {
      FileLockSingleInstance first(QStringLiteral("PROGRAM_NAME"));
      FileLockSingleInstance second(QStringLiteral("PROGRAM_NAME"));
      FileLockSingleInstance other(QStringLiteral("OTHER"));
      QVERIFY(first.claim());
      // Both objects live in one process, so the lock has to tell holders apart and not merely
      // processes.
      QVERIFY(!second.claim());
      QVERIFY(other.claim());
      QVERIFY(QFile::exists(runtime.path() + QStringLiteral("/PROGRAM_NAME.lock")));
    }
    // The earlier holders went out of scope with the block, which must release the name for a new
    // claim.
    FileLockSingleInstance again(QStringLiteral("PROGRAM_NAME"));
    QVERIFY(again.claim());
  }

  void lockFallsBackToAPrivateTemporaryFolder() {
    QTemporaryDir temp;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString folder = FileLockSingleInstance::runtimeFolder();
    QVERIFY(folder.startsWith(temp.path() + QStringLiteral("/losmark-")));
    // The temporary folder is shared between users, so neither the group nor others may have read
    // access to this one.
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    FileLockSingleInstance first(QStringLiteral("PROGRAM_NAME"));
    FileLockSingleInstance second(QStringLiteral("PROGRAM_NAME"));
    QVERIFY(first.claim());
    QVERIFY(!second.claim());
    // Otherwise later temporary folders would be looked for below temp, which is deleted when this
    // function ends.
    qunsetenv("TMPDIR");
  }

  // The expected texts are what stands in the desktop entry, where a quoted argument is unescaped
  // twice. A backslash therefore becomes four, and a quote, dollar or backtick gets two in front.
  void execArgumentsAreQuoted_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain, case kept") << "/opt/Losmark/losmark" << "\"/opt/Losmark/losmark\"";
    QTest::newRow("blank") << "/home/a b/losmark" << "\"/home/a b/losmark\"";
    QTest::newRow("quote, dollar, backtick") << "/x\"$`/l" << "\"/x\\\\\"\\\\$\\\\`/l\"";
    QTest::newRow("backslash") << "/x\\y" << "\"/x\\\\\\\\y\"";
    // A single percent sign would start a field code in an Exec line, so it is doubled.
    QTest::newRow("percent") << "/100%/l" << "\"/100%%/l\"";
    // A path with a control character gives an empty result instead of a quoted one.
    QTest::newRow("control character") << "/a\nb" << "";
  }
  void execArgumentsAreQuoted() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(quoteExecArgument(path), exec);
  }

  void runValueBecomesAnAutostartEntry() {
    QTemporaryDir config;
    FileRegistry registry(config.path() + QStringLiteral("/losmark/registry.ini"),
                          config.path() + QStringLiteral("/autostart"));
    const QString run = QString::fromUtf16(kRunKey);
    QVERIFY(registry.writeString(run, QStringLiteral("Losmark 1.0"), QStringLiteral("/Opt/Los Mark/losmark")));
    QCOMPARE(registry.readString(run, QStringLiteral("Losmark 1.0")), QStringLiteral("/Opt/Los Mark/losmark"));
    // The file is named after the registry value, with the blank turned into a hyphen.
    QFile entry(config.path() + QStringLiteral("/autostart/Losmark-1.0.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
    QVERIFY(text.contains(QStringLiteral("\nExec=\"/Opt/Los Mark/losmark\"\n")));

    // Other keys stay in the registry file only.
    const QString runOnce = QString::fromUtf16(kRunOnceKey);
    QVERIFY(registry.writeString(runOnce, QStringLiteral("Losmark 1.0"), QStringLiteral("/p")));
    // Still one file: the Runonce value has the same name but must not produce or replace an
    // autostart entry.
    QCOMPARE(QDir(config.path() + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1);

    QVERIFY(registry.deleteValue(run, QStringLiteral("Losmark 1.0")));
    QVERIFY(!entry.exists());
    QCOMPARE(registry.readString(run, QStringLiteral("Losmark 1.0")), QString());
    // Deleting under the Run key leaves the value of the same name under Runonce alone, since
    // values are separate for each key.
    QCOMPARE(registry.readString(runOnce, QStringLiteral("Losmark 1.0")), QStringLiteral("/p"));
  }

  void registryFollowsXdgConfigHome() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    FileRegistry registry;
    QCOMPARE(registry.storeFile(), config.path() + QStringLiteral("/losmark/registry.ini"));
    QCOMPARE(registry.autostartFolder(), config.path() + QStringLiteral("/autostart"));
    // A relative path is not valid in this variable, so it is ignored and the default below the
    // home folder applies.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    QCOMPARE(FileRegistry::configHome(), QDir::homePath() + QStringLiteral("/.config"));
  }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
