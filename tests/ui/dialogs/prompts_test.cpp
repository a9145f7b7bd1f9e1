// The about box, the restart prompt and the password prompt.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "support/ui_doubles.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/about_settings.h"
#include "ui/dialogs/copy_progress_dialog.h"
#include "ui/dialogs/partition_dialog.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/dialogs/reboot_dialog.h"
#include "ui/dialogs/select_id_dialog.h"
#include "ui/message_dialog.h"
#include "ui/wizards/format_wizard.h"
#include "ui/pictures.h"

using namespace dvtest;

// Runs the dialogs outside the program and checks their texts, geometry, key handling and results.
// Dialogs are built on the stack and their children are looked up by object name, so renaming a
// child turns the lookup into a null pointer. Because exec() blocks in its own event loop, a test
// first queues a zero-delay timer whose lambda types, measures or clicks and then ends the dialog.
// The results are compared after exec() returns.
class PromptsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the first test function, so the pictures are set up before a
  // dialog is constructed.
  void initTestCase() { InitPictures(); }

  void passwordIsTypedInCapitals() {
    TFPassword prompt;
    QCOMPARE(prompt.windowTitle(), QString("Wendrake Kennwort"));
    QCOMPARE(prompt.findChild<QLabel*>("FLPassword")->text(), QString("&Kennwort:"));
    auto* edit = prompt.findChild<QLineEdit*>("FPassword");
    QCOMPARE(prompt.findChild<QLabel*>("FLPassword")->buddy(), edit);
    QTimer::singleShot(0, [&] {
      QTest::keyClicks(edit, "geheim-");
      // ä and ß are sent as event text with an unknown key code, so the edit has to work from the
      // text and not from the key.
      for (const QString& c : {QString("ä"), QString("ß")}) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, c, Qt::NoModifier);
      // "geheim-" takes 7 places and ä and ß two more, which leaves four of the 13: the digits
      // 1234 enter, 567 are dropped.
      QTest::keyClicks(edit, "1234567");
      prompt.findChild<QPushButton*>("FBCancel")->click();
    });
    QCOMPARE(prompt.exec(), int{QDialog::Rejected});
    // Only a-z become capitals; the 14th character and later are refused; Cancel still keeps it.
    QCOMPARE(prompt.Password, QString("GEHEIM-äß1234"));
    // The stored form has one byte per character: ä is 0x84 and ß 0xE1, as in DOS code pages 437
    // and 850. The literal is split because the hex escape \xE1 would otherwise swallow the digits
    // behind it.
    QCOMPARE(prompt.StoredPassword(), std::string("GEHEIM-\x84\xE1" "1234"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // 42 is the character code of the asterisk, the mask sign of the edit.
    QVERIFY(edit->styleSheet().contains("lineedit-password-character: 42"));
    // Each show starts empty.
    QTimer::singleShot(0, [&] {
      QVERIFY(edit->text().isEmpty());
      // Without an active window Qt has no focus widget at all; the edit must hold the focus only
      // if some widget does.
      QVERIFY(edit->hasFocus() || !QApplication::focusWidget());
      QTest::keyClicks(edit, "x");
      QTest::keyClick(edit, Qt::Key_Return);  // OK is the default button
    });
    // The same object runs a second time, so text left over from the first run would show up in
    // Password as more than "X".
    QCOMPARE(prompt.exec(), int{QDialog::Accepted});
    QCOMPARE(prompt.Password, QString("X"));
  }

  // A fixed dialog border with only the system menu: close box, no minimise or maximise button,
  // no resizing; the message box as well.
  void fixedDialogFrames() {
    TFAbout about;
    TFReboot reboot;
    TFPassword password;
    TFSelectID selectId;
    TFFormat format;
    TFPartition partition;
    TFCopy progress;
    TMessageBox buttons;
    buttons.Buttons = {idbtn::Yes, idbtn::No};
    TMessageDialog box("Bestätigung", "Weiter?", buttons);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&about, &reboot, &password, &selectId, &format, &partition, &progress, &box}) {
      dialog->show();
      // Flags and sizes are read after the window is exposed, so that whatever the dialog changes
      // while being shown is included.
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      const Qt::WindowFlags flags = dialog->windowFlags();
      const QString name = dialog->metaObject()->className();
      QVERIFY2(flags & Qt::WindowCloseButtonHint && flags & Qt::WindowSystemMenuHint, qPrintable(name));
      QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)), qPrintable(name));
      // Equal minimum and maximum sizes are what pins a Qt window; the last comparison makes sure
      // the actual size is that pinned one.
      QVERIFY2(dialog->minimumSize() == dialog->maximumSize() && dialog->size() == dialog->minimumSize(), qPrintable(name));
      dialog->hide();
    }
  }

  // The about box opens centred on the screen, also when its parent sits in a corner.
  void aboutBoxCentredOnTheScreen() {
    // A small parent in the corner tells the two placements apart: a box centred on it would lie
    // far from the middle of the screen.
    QWidget main;
    main.setGeometry(0, 0, 200, 150);
    main.show();
    TFAbout about(&main);
    QRect shown, screen;
    // The rectangles are taken while the box is visible; accept() then lets exec() return.
    QTimer::singleShot(0, [&] {
      shown = about.frameGeometry();
      screen = about.screen()->availableGeometry();
      about.accept();
    });
    // The distance compared afterwards is the horizontal plus the vertical offset: 3 and 1 pixels
    // still pass, 3 and 2 do not.
    about.exec();
    // The frame's own margins may differ by a few pixels between the two sides.
    QVERIFY2((shown.center() - screen.center()).manhattanLength() <= 4, qPrintable(QString("%1,%2 in %3x%4")
                 .arg(shown.center().x()).arg(shown.center().y()).arg(screen.width()).arg(screen.height())));
  }

  void restartPrompt() {
    TFReboot prompt;
    QCOMPARE(prompt.windowTitle(), QString("Bestätigung"));
    QCOMPARE(prompt.findChild<QPushButton*>("FBOk")->text(), QString("&Neustart"));
    QCOMPARE(prompt.findChild<QPushButton*>("FBClose")->text(), QString("Schließen"));
    // Escape has to count as declining: it must end the prompt with Rejected, so that a caller
    // does not take it for "Neustart".
    QTimer::singleShot(0, [&] { QTest::keyClick(&prompt, Qt::Key_Escape); });
    QCOMPARE(prompt.exec(), int{QDialog::Rejected});
  }

  // The colour of the bottom-left pixel, here (0, 3) of a 4 x 4 image, decides what is replaced.
  // At first it is white, so the white pixels take the panel colour and the red one at (1, 1)
  // stays.
  void logoBackgroundTakesThePanelColour() {
    QImage logo(4, 4, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    logo.setPixel(1, 1, qRgb(255, 0, 0));
    const QImage done = ReplaceBackground(logo, QColor(10, 20, 30));
    QCOMPARE(done.pixel(0, 0), qRgb(10, 20, 30));
    QCOMPARE(done.pixel(3, 3), qRgb(10, 20, 30));
    QCOMPARE(done.pixel(1, 1), qRgb(255, 0, 0));
    // Another bottom-left colour: white stays.
    logo.setPixel(0, 3, qRgb(0, 0, 255));
    // This also needs the first call to have left its input alone: otherwise (0, 0) would no
    // longer be white.
    const QImage other = ReplaceBackground(logo, QColor(10, 20, 30));
    QCOMPARE(other.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(other.pixel(0, 3), qRgb(10, 20, 30));
  }

  void aboutBoxLaysItselfOut() {
    TFAbout about;
    QCOMPARE(about.windowTitle(), QString("Info über"));
    auto* program = about.findChild<QFrame*>("FPProgram");
    auto* copyright = about.findChild<QFrame*>("FPCopyright");
    auto* ok = about.findChild<QPushButton*>("FBOk");
    auto* line = about.findChild<QFrame*>("FPLine2");
    auto* header = about.findChild<QLabel*>("FPrgHeader");
    auto* name = about.findChild<QLabel*>("FPrgName");
    auto* url = about.findChild<QLabel*>("FPrgURL");
    QCOMPARE(header->text(), QString("Halvoreth"));
    QCOMPARE(name->text(), QString("Dorvane"));
    QCOMPARE(about.findChild<QLabel*>("FPrgVersion")->text(), QString("Version: 1.39"));
    QCOMPARE(url->text(), QString(kMakerWebAddress));
    // The panel is as wide as its widest label plus 8 pixels on both sides, so the expected width
    // depends on the font.
    QCOMPARE(program->width(), std::max({name->width(), header->width(), url->width()}) + 2 * 8);  // the header's designed margin
    QCOMPARE(header->x() + header->width() / 2, program->width() / 2);  // centred
    QCOMPARE(copyright->y(), 128);
    QCOMPARE(copyright->width(), program->width());
    // The same 64 comes off the line, the button and the dialog height, so their distances hold:
    // 244, 264 and 302 keep the button 20 below the line.
    QCOMPARE(line->y(), 308 - 64);
    QCOMPARE(ok->y(), 328 - 64);
    QCOMPARE(about.height(), 366 - 64);
    QCOMPARE(about.width(), program->x() + program->width() + 16);
    // The right edge moves with the panel width; the button keeps 16 pixels to it, and the line
    // must end where the button ends.
    QCOMPARE(ok->x(), about.width() - ok->width() - 16);
    QCOMPARE(line->x(), 16);
    QCOMPARE(line->x() + line->width(), ok->x() + ok->width());
  }

  void webAddressGoesToTheShell() {
    RecordingShell shell;
    RecordingMessages messages;
    TFAbout about;
    auto* url = about.findChild<QLabel*>("FPrgURL");
    QTest::mouseClick(url, Qt::LeftButton);
    QCOMPARE(shell.Requests, QStringList{QString("Open|") + kMakerWebAddress + "|0"});
    QVERIFY(messages.Boxes.empty());
    // The first click ran with the double's initial result and showed no box, so the one recorded
    // afterwards belongs to this failure.
    shell.Result = shellresult::FileNotFound;
    QTest::mouseClick(url, Qt::LeftButton);
    QCOMPARE(messages.Texts(), QStringList{QString("Die Datei ") + kMakerWebAddress + " kann nicht geöffnet werden!"});
    QCOMPARE(messages.Boxes[0].Kind, int{mbkind::Error});
  }
};

QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
