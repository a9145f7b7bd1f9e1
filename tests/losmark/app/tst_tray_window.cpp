// The splash and tray window: single instance, splash time, hot keys, start and exit.

#include "fakes.h"

#include "ui_main_dialog.h"

#include "losmark/app/artwork.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/tray_window.h"
#include "losmark/app/main_dialog.h"
#include "losmark/core/settings_state.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

using namespace losmark;
using losmark::testing::Program;

namespace {
// Registry key and value name joined by a bar, the form in which the fake registry is indexed. On
// Windows, entries under Run start at each logon, those under Runonce at the next one only.
const QString kRun = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run|Losmark 1.0");
const QString kRunOnce = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Runonce|Losmark 1.0");
}  // namespace

// TForm1 is driven by hand: the slots call Timer1Timer() themselves, press hot keys on a fake and
// trigger the menu's actions, so the splash needs no real waiting time. What the program does
// outside its windows is read from the fakes of Program.
class TrayWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Builds its own context, because the instance check has to be refused before TForm1 is
  // constructed. A second copy may neither take the hot keys from the first nor start the splash
  // timer.
  void secondCopyDoesNothing() {
    testing::FakeSingleInstance taken;
    taken.free = false;
    testing::FakeHotKeys hotKeys;
    testing::FakeTray tray;
    AppContext ctx;
    ctx.singleInstance = &taken;
    ctx.hotKeys = &hotKeys;
    ctx.tray = &tray;
    TForm1 form(ctx);
    QVERIFY(form.isSecondCopy());
    QVERIFY(hotKeys.registered.isEmpty());
    QVERIFY(!form.Timer1->isActive());
  }

  void registersTheThreeHotKeys() {
    Program program;
    const auto& keys = program.hotKeys.registered;
    QCOMPARE(keys.size(), 3);
    QCOMPARE(keys[0].key, Qt::Key_F8);
    QCOMPARE(keys[1].key, Qt::Key_F9);
    QCOMPARE(keys[2].key, Qt::Key_F10);
    QCOMPARE(keys[2].id, 0);
    // Together with the id 0 of F10 this makes all three ids distinct, which they must be for a
    // key press to be told apart.
    QVERIFY(keys[0].id != keys[1].id && keys[0].id != 0);
    for (const auto& key : keys) QCOMPARE(key.modifiers, Qt::ControlModifier | Qt::AltModifier);
  }

  void splashGivesWayToTheTrayIconAfterFortyTicks() {
    Program program;
    TForm1& form = *program.form1();
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Losmark 1.0"));
    // Runs 39 ticks and so stops one short of the limit; the splash must still be there, and the
    // single call further down brings the change.
    for (int tick = 1; tick < 40; ++tick) form.Timer1Timer();
    QVERIFY(form.isVisible());
    QVERIFY(!program.tray.shown);
    form.Timer1Timer();
    QVERIFY(!form.isVisible());
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(program.tray.shown);
    QCOMPARE(program.tray.tip, QStringLiteral("Losmark 1.0"));
    QVERIFY(!program.form2()->isVisible());  // waits behind the icon
    emit program.tray.doubleClicked();
    QVERIFY(program.form2()->isVisible());
  }

  // Without a notification area nothing would show after the splash: the main dialog opens,
  // and every command that hides it behind the icon minimises it instead.
  void withoutNotificationAreaTheMainDialogStaysReachable_data() {
    QTest::addColumn<bool>("area");
    QTest::addColumn<QString>("command");
    // Two tray states times five commands give ten rows, each named after its command and state.
    for (const bool area : {true, false}) {
      for (const char* command : {"Esc", "Minimieren", "Hilfe", "Hilfe zum Thema", "close"}) {
        QTest::addRow("%s, %s", command, area ? "notification area" : "none") << area << QString::fromLatin1(command);
      }
    }
  }
  void withoutNotificationAreaTheMainDialogStaysReachable() {
    QFETCH(bool, area);
    QFETCH(QString, command);
    Program program;
    // Set before the ticks, because the fortieth one chooses between the tray icon and opening the
    // main dialog.
    program.tray.area = area;
    TForm1& splash = *program.form1();
    TForm2& form = *program.form2();
    splash.show();
    for (int tick = 1; tick <= 40; ++tick) splash.Timer1Timer();
    QVERIFY(!splash.isVisible());
    QCOMPARE(form.isVisible(), !area);
    // With a notification area the dialog is still hidden here and has to be opened before a
    // command can hide it. Without one it is already visible.
    form.show();
    if (command == QStringLiteral("Esc")) {
      QTest::keyClick(form.ui->Edit2, Qt::Key_Escape);
    } else if (command == QStringLiteral("Minimieren")) {
      form.ui->Button1->click();
    } else if (command == QStringLiteral("Hilfe")) {
      form.ui->Button14->click();
    } else if (command == QStringLiteral("Hilfe zum Thema")) {
      form.ui->Button19->click();
    } else {
      // The frame's close button, as the window system delivers it.
      QCloseEvent event;
      // The flag marks the event as coming from the window system. The dialog refuses such a
      // close, whereas the plain close() at the end goes through.
      QSpontaneKeyEvent::setSpontaneous(&event);
      qApp->notify(&form, &event);  // sendEvent would clear the flag
      QVERIFY(!event.isAccepted());
    }
    // Qt counts a minimised window as visible, so both checks are needed: with an area the dialog
    // is hidden and not minimised, without one it is visible and minimised.
    QCOMPARE(form.isVisible(), !area);
    QCOMPARE(form.isMinimized(), !area);
    // The end of the program closes every window: the dialog does not refuse.
    QVERIFY(form.close());
  }

  void hotKeysTypeTheMainDialogsFields() {
    Program program;
    Ui::TForm2& ui = *program.form2()->ui;
    // F8 types "Mailbox" alone, without the bracketed parts and the trailing space. The password
    // checked below has eight characters, matching the [8].
    ui.ComboBox3->setEditText(QStringLiteral("Mailbox{note}<Z>[8] "));
    ui.ComboBox1->setEditText(QStringLiteral("bob Ω"));
    ui.Edit2->setText(QStringLiteral("pw"));
    ui.CheckBox3->setChecked(true);  // hidden output is still typed
    program.form2()->Button4Click();
    const QString password = ui.Edit1->text();
    QCOMPARE(password.size(), 8);
    program.hotKeys.press(Qt::Key_F8);
    program.hotKeys.press(Qt::Key_F9);
    program.hotKeys.press(Qt::Key_F10);
    // A character outside the code page becomes "?".
    QCOMPARE(program.typer.typed, (QStringList{"Mailbox", "bob ?", password}));

    // A text the keyboard cannot type is reported, never dropped silently.
    program.typer.refuse = true;
    program.hotKeys.press(Qt::Key_F9);
    // U+0062 is "b", the first character of the user name that F9 was to type.
    QCOMPARE(program.dialogs.errors, QStringList{QStringLiteral("Das Zeichen U+0062 kann nicht eingegeben werden.")});
  }

  void startWritesRunOnceAndExitRunAndSettings() {
    Program program;
    // Written before show(), because the settings are read when the window starts. Autostart=1
    // then leads to the Runonce entry, while the Run entry waits for the exit.
    program.writeSettingsFile({"[Optionen]", "Autostart=1", "[Benutzername]", "bob="});
    TForm1& form = *program.form1();
    form.show();
    QCOMPARE(program.registry.values.value(kRunOnce), program.ctx.programPath);
    QVERIFY(!program.registry.values.contains(kRun));
    QCOMPARE(ReadKeys(kUserNames), QStringList{QStringLiteral("bob")});
    // Changes only the settings in memory; the name reaches the file when the window closes.
    WriteText(kUserNames, QStringLiteral("carol"), QString());
    QSignalSpy closed(&form, &TForm1::closed);
    QVERIFY(form.close());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(program.registry.values.value(kRun), program.ctx.programPath);
    QCOMPARE(program.readSettingsFile(),
             (QStringList{"[Optionen]", "Autostart=1", "", "[Benutzername]", "bob=", "carol=", "", ""}));
  }

  // Starting without a settings file, switching on saving and the user-name box and
  // deriving one password leaves exactly these lines in the file.
  void firstSessionLeavesTheExpectedFile() {
    Program program;
    program.form1()->show();
    TForm2& form = *program.form2();
    form.show();
    form.ui->CheckBox9->setChecked(true);
    form.ui->CheckBox4->setChecked(true);
    form.ui->ComboBox3->setEditText(QStringLiteral("site"));
    form.ui->ComboBox1->setEditText(QStringLiteral("bob"));
    form.ui->Edit2->setText(QStringLiteral("pw"));
    form.Button4Click();
    QVERIFY(program.form1()->close());
    // The user name is remembered by the derivation. Neither the info text nor a password may turn
    // up in the file.
    QCOMPARE(program.readSettingsFile(),
             (QStringList{"[Optionen]", "Speichern=1", "Name-Eintrag=1", "", "[Benutzername]", "bob=", "", ""}));
    QCOMPARE(testing::FileMode(program.settingsFile()), 0600);
  }

  void nothingRememberedLeavesNoFile() {
    Program program;
    program.form1()->show();
    QVERIFY(program.form1()->close());
    // With nothing to remember, the exit creates no empty file either.
    QVERIFY(!QFile::exists(program.settingsFile()));
  }

  void failedSaveKeepsTheProgramRunning() {
    Program program;
    program.form1()->show();
    WriteText(kUserNames, QStringLiteral("bob"), QString());
    // A folder that does not exist makes the save fail. The close is then refused and closed is
    // not emitted, so the entries stay in memory for another attempt.
    program.ctx.programFolder = program.folder.path() + QStringLiteral("/missing");
    QSignalSpy closed(program.form1(), &TForm1::closed);
    QVERIFY(!program.form1()->close());
    QCOMPARE(closed.size(), 0);
    QCOMPARE(program.dialogs.errors.size(), 1);
    // A later exit tries again.
    program.ctx.programFolder = program.folder.path();
    QVERIFY(program.form1()->close());
    QCOMPARE(program.readSettingsFile().value(1), QStringLiteral("bob="));
  }

  // "Anzeigen" also brings back a main dialog that is open but minimised, normal and active.
  void trayMenuShowsAndEnds() {
    Program program;
    TForm1& form = *program.form1();
    TForm2& dialog = *program.form2();
    QCOMPARE(form.PopupMenu1->defaultAction(), form.Anzeigen);
    form.Anzeigen->trigger();
    QVERIFY(dialog.isVisible());
    dialog.showMinimized();
    // A minimised window still counts as visible, so "Anzeigen" cannot go by visibility alone when
    // it decides what to restore.
    QVERIFY(dialog.isVisible() && dialog.isMinimized());
    form.Anzeigen->trigger();
    QVERIFY2(dialog.isVisible() && !dialog.isMinimized(), "expected the main dialog shown normal, not minimised");
    // Activation is granted by the window system some time later, so this check is repeated until
    // it holds or times out.
    QTRY_VERIFY2(dialog.isActiveWindow(), "expected the main dialog active");
    QSignalSpy closed(&form, &TForm1::closed);
    form.Beenden->trigger();
    QCOMPARE(closed.size(), 1);
  }

  // The title is drawn in white; nothing of it may reach the picture's right margin.
  void splashTextStaysInsideThePicture() {
    const QImage picture = SplashPicture().toImage();
    // Checks rows 50 to 109 from column 471 to the right edge. Each pixel must be darker than
    // mid-grey: white counts 255, and the limit is 128.
    for (int y = 50; y < 110; ++y) {
      for (int x = 471; x < picture.width(); ++x) {
        QVERIFY2(qGray(picture.pixel(x, y)) < 128, qPrintable(QStringLiteral("text at %1,%2").arg(x).arg(y)));
      }
    }
  }

  void splashClickOpensTheHomePage() {
    Program program;
    program.form1()->show();
    QTest::mouseClick(program.form1()->findChild<QWidget*>(QStringLiteral("Image1")), Qt::LeftButton);
    QCOMPARE(program.browser.opened.size(), 1);
    // Only the scheme is compared, which leaves the host open.
    QVERIFY(program.browser.opened[0].startsWith(QStringLiteral("http://")));
  }

  void exitUnregistersTheHotKeysAndRemovesTheIcon() {
    auto program = std::make_unique<Program>();
    // The icon is added by hand, so its removal can be seen without running the splash first.
    program->form1()->AddTrayIcon();
    testing::FakeHotKeys* hotKeys = &program->hotKeys;
    testing::FakeTray* tray = &program->tray;
    // Only the window is deleted, while Program and its fakes live on and can still be asked. The
    // pointer in the context is cleared right after, so nothing reaches the deleted window through
    // it.
    delete program->ctx.Form1;
    program->ctx.Form1 = nullptr;
    QCOMPARE(hotKeys->unregistered.size(), 3);
    QVERIFY(!tray->shown);
  }
};

QTEST_MAIN(TrayWindowTest)
#include "tst_tray_window.moc"
