// The real program, copied into a temporary folder with its own runtime and config
// folders: a second copy ends silently, and the end of the session saves the settings.

#include "fakes.h"

#include "losmark/core/cp1252.h"
#include "losmark/core/settings_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Runs the built program as a separate process inside a temporary tree and judges it from outside,
// by exit status, output, lock and files. Installation prepares the tree and the environment,
// start() launches a copy in it, and the path helpers tell where that copy leaves its traces.
// Startup takes an unknown time, so the tests poll for a visible sign, the held lock or the
// Runonce value, before they go on. An Installation has to outlive its processes, because its
// destruction deletes the tree.
class Installation {
 public:
  Installation() {
    for (const char* sub : {"/prog", "/rt", "/cfg", "/home"}) QDir().mkpath(root.path() + QLatin1String(sub));
    QFile::setPermissions(root.path() + QStringLiteral("/rt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The settings file is expected next to the program, so running a copy keeps the settings
    // inside the temporary tree too.
    QFile::copy(QStringLiteral(LOSMARK_BINARY), program());
    env = QProcessEnvironment::systemEnvironment();
    // Without a display and with the offscreen platform the program opens no window on the desktop
    // of whoever runs the tests.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path() + QStringLiteral("/rt"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path() + QStringLiteral("/cfg"));
    env.insert(QStringLiteral("HOME"), root.path() + QStringLiteral("/home"));
  }

  QString program() const { return root.path() + QStringLiteral("/prog/losmark"); }
  QString settingsFile() const { return root.path() + QStringLiteral("/prog/losmark.ini"); }
  QString lockFile() const { return root.path() + QStringLiteral("/rt/PROGRAM_NAME.lock"); }
  QString registryFile() const { return root.path() + QStringLiteral("/cfg/losmark/registry.ini"); }
  QString autostartEntry() const { return root.path() + QStringLiteral("/cfg/autostart/Losmark-1.0.desktop"); }

  void start(QProcess& process) const {
    process.setProcessEnvironment(env);
    process.start(program(), {});
    // A failure here leaves only this helper; the calling test goes on, with the failure already
    // recorded.
    QVERIFY(process.waitForStarted(5000));
  }

  // True while some process holds the single-instance lock.
  bool lockHeld() const {
    // Opened without O_CREAT, so the probe does not create the lock file itself. A file that is
    // not there yet counts as not held.
    const int fd = open(QFile::encodeName(lockFile()).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes the call fail at once instead of waiting for the holder. If the probe gets the
    // lock itself, close() gives it back.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
  }

  QTemporaryDir root;
  QProcessEnvironment env;
};

// Builds the bytes of a settings file as the program stores them: first converted to CP1252, then
// scrambled.
QByteArray scrambled(const QString& text) {
  const std::string bytes = losmark::ScrambleText(losmark::Cp1252FromQString(text));
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// A missing file reads as empty, which lets a test poll a file before the program has created it.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Both tests declare the Installation before the processes, so the processes are destroyed first
// and the folder after them.
class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void secondStartEndsSilently() {
    Installation installation;
    QProcess first;
    installation.start(first);
    // The second copy may start only once the first holds the lock; otherwise the two would race
    // for it.
    QTRY_VERIFY_WITH_TIMEOUT(installation.lockHeld(), 10000);

    QProcess second;
    installation.start(second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(first.state(), QProcess::Running);

    // On Unix terminate() sends SIGTERM, so this exit also goes through the program's orderly
    // shutdown.
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(!installation.lockHeld());
  }

  void endOfSessionSavesTheSettings_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void endOfSessionSavesTheSettings() {
    QFETCH(int, signal);
    Installation installation;
    // Already laid out as the program writes it, with CRLF and a blank line after each section, so
    // the saved file can be compared byte for byte.
    const QString text = QStringLiteral("[Optionen]\r\nAutostart=1\r\n\r\n[Benutzername]\r\nJörg=\r\n\r\n");
    {
      QFile file(installation.settingsFile());
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(scrambled(text));
    }
    // Others may read the file at first, so the mode 0600 found at the end must come from the
    // program's own save.
    QFile::setPermissions(installation.settingsFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QProcess process;
    installation.start(process);
    // The Runonce value shows that the settings were loaded.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(installation.registryFile()).contains("Runonce"), 10000);
    // Not there before the signal, so the entry found later was written at the end of the session.
    QVERIFY(!QFile::exists(installation.autostartEntry()));

    kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    // A signal left to its default action would be reported as a crash, so a normal exit shows
    // that the program handled it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const QString entry = QString::fromUtf8(readAll(installation.autostartEntry()));
    QVERIFY2(entry.contains(QStringLiteral("\nExec=\"") + installation.program() + QStringLiteral("\"\n")),
             qPrintable(entry));
    QCOMPARE(readAll(installation.settingsFile()), scrambled(text));
    QCOMPARE(losmark::testing::FileMode(installation.settingsFile()), 0600);
  }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
