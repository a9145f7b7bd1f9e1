// The random-password window: text-field mode, series written to a file, the count
// and the size estimate, and the file dialog's retry loop.

#include "fakes.h"

#include "ui_main_dialog.h"
#include "ui_random_password_window.h"

#include "losmark/app/settings_access.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/random_password_window.h"
#include "losmark/core/settings_state.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace losmark;
using losmark::testing::Program;

namespace {

// Drives the random-password window together with the main dialog, which supplies the character
// set and length limits and receives the password in text-field mode. In file mode the window
// writes the series itself, and the tests read that file back as raw bytes to check line ends and
// counts. While the window is shown the main dialog is disabled. After a success the window
// closes; after an error or a cancelled file dialog it stays open and usable.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// File mode with count passwords into path; the window is shown.
void prepareFileMode(Program& program, int count, const QString& path) {
  // Stored before show(), because the window chooses its mode from this option when it is shown.
  WriteText(kOptions, QStringLiteral("ZufallInDatei"), QStringLiteral("1"));
  program.form2()->ui->CheckBox2->setChecked(true);
  program.form6()->show();
  program.form6()->ui->Edit2->setText(QString::number(count));
  // Set after show(), which fills in a path of its own.
  program.form6()->ui->Edit1->setText(path);
}

}  // namespace

// Calls Button2Click directly in most tests; file dialogs are answered from the list in
// fileAnswers, where an empty string means Cancel.
class RandomWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void textFieldModeFillsTheMainDialog() {
    Program program;
    Ui::TForm2& main = *program.form2()->ui;
    main.CheckBox2->setChecked(true);
    // Equal lower and upper limits leave one possible length, so the password must have exactly
    // nine characters.
    main.Edit5->setText(QStringLiteral("9"));
    main.Edit6->setText(QStringLiteral("9"));
    program.form6()->show();
    QVERIFY(program.form6()->ui->RadioButton1->isChecked());
    QVERIFY(!program.form6()->ui->Edit1->isEnabled());
    QVERIFY(!program.form2()->isEnabled());
    program.form6()->Button2Click();
    const QString password = main.Edit7->text();
    QCOMPARE(password.size(), 9);
    QVERIFY(!password.contains(u'O'));
    // CheckBox2 is the only character box checked here, so nothing but capitals may appear.
    for (const QChar c : password) QVERIFY(c.isUpper());
    QVERIFY(!program.form6()->isVisible());
    QVERIFY(program.form2()->isEnabled());
  }

  void fileModeWritesOnePasswordPerLine() {
    Program program;
    const QString path = program.folder.path() + QStringLiteral("/series.txt");
    prepareFileMode(program, 25, path);
    program.form6()->Button2Click();
    const QByteArray text = readAll(path);
    QVERIFY(text.endsWith("\r\n"));
    // The last CRLF is cut off first, or the split would return an empty 26th line. Splitting at
    // the line feed leaves a carriage return on every line but the last, which the loop strips.
    const QList<QByteArray> lines = text.chopped(2).split('\n');
    QCOMPARE(lines.size(), 25);
    for (const QByteArray& line : lines) {
      const QByteArray password = line.endsWith('\r') ? line.chopped(1) : line;
      QVERIFY(password.size() >= 4 && password.size() <= 12);
      // One carriage return was already removed, so another would mean a wrong line end.
      QVERIFY(!password.contains('\r'));
    }
    QCOMPARE(testing::FileMode(path), 0600);
    // The bar ends at the number of passwords, so it advances by one for each.
    QCOMPARE(program.form6()->ui->ProgressBar1->value(), 25);
    QVERIFY(!program.form6()->isVisible());
  }

  void countZeroEmptiesTheFile() {
    Program program;
    const QString path = program.folder.path() + QStringLiteral("/series.txt");
    QFile old(path);
    // Given content first, to show that a count of zero still truncates the file and does not skip
    // opening it.
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content\r\n");
    old.close();
    prepareFileMode(program, 0, path);
    program.form6()->Button2Click();
    QVERIFY(QFile::exists(path));
    QCOMPARE(readAll(path), QByteArray());
  }

  void countIsCappedAndSizeEstimated() {
    Program program;
    program.form6()->show();
    Ui::TForm6& ui = *program.form6()->ui;
    ui.Edit2->setText(QStringLiteral("40000"));
    // The cap applies as soon as the text changes: 40000 becomes 30000, and the up-down control
    // follows.
    QCOMPARE(ui.Edit2->text(), QStringLiteral("30000"));
    QCOMPARE(ui.UpDown1->position(), 30000);
    ui.Edit2->setText(QStringLiteral("7"));
    // Minimum 4 and maximum 12: 10 bytes per password.
    QCOMPARE(ui.Label2->text(), QStringLiteral("Voraussichtliche Dateigröße: ca. 70 Bytes"));
    ui.UpDown1->stepBy(1);
    QCOMPARE(ui.Edit2->text(), QStringLiteral("8"));
  }

  void cancelInTheRetryLoopWritesNothing() {
    Program program;
    // The folder does not exist, so opening the file fails and the file dialog has to come up.
    const QString blocked = program.folder.path() + QStringLiteral("/no/such/folder/series.txt");
    prepareFileMode(program, 3, blocked);
    program.dialogs.fileAnswers = {QString()};  // Cancel
    program.form6()->Button2Click();
    QCOMPARE(program.dialogs.fileDialogs, 1);
    QVERIFY(program.form6()->isVisible());
    QVERIFY(program.form6()->isEnabled());
    QVERIFY(!QFile::exists(blocked));
  }

  void retryLoopWritesToTheChosenFile() {
    Program program;
    const QString blocked = program.folder.path() + QStringLiteral("/no/such/folder/series.txt");
    const QString chosen = program.folder.path() + QStringLiteral("/chosen.txt");
    prepareFileMode(program, 2, blocked);
    // The first answer repeats the path that cannot be opened, so the loop must ask a second time
    // before it gets a usable file.
    program.dialogs.fileAnswers = {blocked, chosen};
    program.form6()->Button2Click();
    QCOMPARE(program.dialogs.fileDialogs, 2);
    // The chosen path replaces the failed one in the field.
    QCOMPARE(program.form6()->ui->Edit1->text(), chosen);
    QCOMPARE(readAll(chosen).count("\r\n"), 2);
  }

  void closingRemembersFileAndCountWhileSaving() {
    Program program;
    SaveSettings = 1;
    const QString path = program.folder.path() + QStringLiteral("/series.txt");
    program.form6()->show();
    // With no stored path the window proposes a file in the home folder.
    QCOMPARE(program.form6()->ui->Edit1->text(), QDir::homePath() + QStringLiteral("/Losmark.txt"));
    program.form6()->ui->RadioButton2->setChecked(true);
    program.form6()->ui->Edit1->setText(path);
    program.form6()->ui->Edit2->setText(QStringLiteral("12"));
    program.form6()->close();
    QCOMPARE(ReadText(kOptions, QStringLiteral("ZufallInDatei"), QString()), QStringLiteral("1"));
    QCOMPARE(ReadText(kOptions, QStringLiteral("ZufallDatei"), QString()), path);
    QCOMPARE(ReadText(kOptions, QStringLiteral("ZufallWert"), QString()), QStringLiteral("12"));
    // Shown again so that mode and path come from the stored options and not from the defaults.
    program.form6()->show();
    QVERIFY(program.form6()->ui->RadioButton2->isChecked());
    QVERIFY(program.form6()->ui->Edit1->isEnabled());
  }

  void failedWriteIsReportedAndTheWindowStays() {
    Program program;
    prepareFileMode(program, 3, QStringLiteral("/dev/full"));  // opens, but every write fails
    program.form6()->Button2Click();
    // 28 is ENOSPC, the error that Linux reports for every write to /dev/full.
    QCOMPARE(program.dialogs.errors.value(0), QStringLiteral("E/A-Fehler 28"));
    QVERIFY(program.form6()->isEnabled());
    QVERIFY(program.form6()->isVisible());
  }

  void badLengthReportsAndReenablesTheWindow() {
    Program program;
    const QString path = program.folder.path() + QStringLiteral("/series.txt");
    prepareFileMode(program, 2, path);
    // With its signals on, the field would report the bad text to the main dialog at once.
    // Blocking them leaves "zz" for Button2Click to find.
    program.form2()->ui->Edit6->blockSignals(true);
    program.form2()->ui->Edit6->setText(QStringLiteral("zz"));
    program.form6()->Button2Click();
    QCOMPARE(program.dialogs.errors.value(0), QStringLiteral("'zz' ist kein gültiger Integerwert"));
    // The error breaks off the work in the middle, so the window must be enabled again on this
    // path too.
    QVERIFY(program.form6()->isEnabled());
    QVERIFY(program.form6()->isVisible());
  }
};

QTEST_MAIN(RandomWindowTest)
#include "tst_random_window.moc"
