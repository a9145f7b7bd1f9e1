// The program's start: boxes go to the message log or, without a screen, to standard error;
// it never waits on a box nobody can see.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Starts a copy of the real program as a child process and judges it by its exit code and by the
// box texts it leaves in a log file or on standard error. Environment() builds a child environment
// confined to the temporary folder, a test then sets or removes DVWIN_MESSAGE_LOG in it, and Run()
// starts the copy and waits for its end.
class DvwinStartTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The child inherits this variable through Environment(). If a check in this function fails,
    // Qt Test skips the tests.
    QVERIFY(qEnvironmentVariableIsSet("DVWIN_SHUTDOWN_LOG"));
    QVERIFY(dir_.isValid());
    program_ = dir_.filePath("dvwin");
    // The copy makes the folder of the program writable and known: the debug test expects
    // dvwin.DBG there.
    QVERIFY(QFile::copy(DVWIN_PROGRAM, program_));
    QFile(program_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Without disks the interactive program reports the refused raw access and ends normally.
  void withoutDisksItReportsRawAccessAndEndsWithZero() {
    QProcessEnvironment env = Environment();
    const QString log = dir_.filePath("boxes.log");
    env.insert("DVWIN_MESSAGE_LOG", log);
    QCOMPARE(Run(env, {}), 0);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(file.readAll());
    // One line is written per box, so a second box would raise the count.
    QCOMPARE(lines.count('\n'), 1);
    QVERIFY2(lines.startsWith("kind=1\t"), qPrintable(lines));
    QVERIFY2(lines.contains("text=Sie haben keine ausreichenden Rechte, um dieses Programm zu verwenden!"), qPrintable(lines));
  }

  void debugBoxGoesToTheMessageLog() {
    QProcessEnvironment env = Environment();
    const QString log = dir_.filePath("debug.log");
    env.insert("DVWIN_MESSAGE_LOG", log);
    QCOMPARE(Run(env, {"/debug"}), 0);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(file.readAll());
    QVERIFY2(line.startsWith("kind=simple\t"), qPrintable(line));
    QVERIFY2(line.contains("text=The file " + dir_.filePath("dvwin.DBG") + " was written!"),
             qPrintable(line));
  }

  void offscreenBoxesGoToStandardError() {
    QProcessEnvironment env = Environment();
    env.remove("DVWIN_MESSAGE_LOG");
    QString err;
    // Upper case here and lower case in the test before: both spellings of the switch must work.
    QCOMPARE(Run(env, {"/DEBUG"}, &err), 0);
    QVERIFY2(err.contains("was written!"), qPrintable(err));
  }

 private:
  QProcessEnvironment Environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A disk setting of the calling shell must not reach the child, which is meant to find no
    // disks.
    env.remove("DVWIN_DISKS");
    env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir_.path());
    env.insert("DVWIN_SHELL_LOG", dir_.filePath("shell.log"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  int Run(const QProcessEnvironment& env, const QStringList& args, QString* err = nullptr) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir_.path());
    process.start(program_, args);
    // False also covers a program that did not start. The second wait lets a killed child end
    // before the QProcess is destroyed; err stays unset and -1 fails the comparisons with 0.
    if (!process.waitForFinished(20000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    if (err) *err = QString::fromUtf8(process.readAllStandardError());
    return process.exitCode();
  }

  QTemporaryDir dir_;
  QString program_;
};

QTEST_MAIN(DvwinStartTest)
#include "dvwin_start_test.moc"
