// The main dialog: derivation, remembered entries, linked mode, countdown, keys,
// option boxes and the generator tab.

#include "fakes.h"

#include "ui_main_dialog.h"
#include "ui_entries_window.h"

#include "losmark/app/settings_access.h"
#include "losmark/app/tray_window.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/random_password_window.h"
#include "losmark/app/entries_window.h"
#include "losmark/app/info_window.h"
#include "losmark/core/settings_state.h"

#include <QFile>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

using namespace losmark;
using losmark::testing::Program;

// Checks the main dialog by building a new Program in every test, filling fields and either
// calling a handler such as Button4Click directly or sending clicks and key presses. Results are
// read back from three places: the widgets, the settings store through ReadText and ReadKeys, and
// the lists in which Program records messages, errors, typed text and registry values. Options
// that the dialog takes over when it is shown have to be in the store before show(). The countdown
// is not waited for: its ticks are made by calling Timer1Timer by hand.
class MainDialogTest : public QObject {
  Q_OBJECT

 private:
  // Sets the three inputs from code. This does not count as typing, so the linked look-up stays
  // quiet and cannot replace the user name given here.
  static void fill(Ui::TForm2& ui, const QString& info, const QString& user, const QString& general) {
    ui.ComboBox3->setEditText(info);
    ui.ComboBox1->setEditText(user);
    ui.Edit2->setText(general);
  }

 private slots:
  // An info text may end in directives: <Z> or <B> picks the character set and [n] the length.
  // They steer the output and are not part of the text itself.
  void derivesTheSitePassword_data() {
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("expected");
    // Worked out by hand from the derivation rules (a, b, c give "jjjkkklllm").
    QTest::newRow("one byte each") << "c" << "a" << "b" << "jjjkkklllm";
    QTest::newRow("capitals and digits") << "example.org" << "Alice" << "Secret99" << "hBhMI7Mi05";
    // <Z> with [8] has to give exactly eight digits, here 51901002.
    QTest::newRow("digits set, length 8") << "Mailbox<Z>[8]" << "Alice" << "Secret99" << "51901002";
    QTest::newRow("letters set, length 12") << "Mailbox<B>[12]" << "Alice" << "Secret99" << "HPyEzZZAdfJg";
    // Expects the same value as example.org without the blanks, so they must be dropped before the
    // derivation.
    QTest::newRow("trailing blanks do not count") << "example.org  " << "Alice" << "Secret99" << "hBhMI7Mi05";
    // ß, ö and ä take one byte each in CP1252 but two in UTF-8, so this row fails if UTF-8 bytes
    // reach the derivation.
    QTest::newRow("CP1252 bytes") << QStringLiteral("Straße") << QStringLiteral("Jörg") << QStringLiteral("Käse")
                                  << "w3yPR3x4AFB6";
    // Longer than the 255 characters one may type into the field: the output keeps them all.
    QTest::newRow("length 300") << "example.org[300]" << "Alice" << "Secret99"
                                << QStringLiteral("hBhMI7Mi05o20LZORQX5YmuopJpUQ5Uq8ZX08Thw0zGZ6uEXyRy3zZ3AchGec2p587Oh4EMGH0H17h1IkpOmk0y365wpxMUOP8P9"
                                                  "5p9Qsywus8HWaZ5ygU3wY6YdZydzCH5ECcPfih3Ho3156a6lhHl7KP3MKkYnqpWPX1934i4tpPt5SYWUSs6vAyfYG9dWxqxDyYDZ"
                                                  "16f31C4FIHn6OdlfgAgLH6Lh94n19KxNQPv4wltnoIoTP4Tp7xv97SgVzYFx5tDvXQX2Yx2ybgFdb1o476Ng3DLFGzG06g0HjoNl");
  }
  // Runs one row through Button4Click on a dialog that is not shown, then checks the password and
  // that the countdown was started along with it.
  void derivesTheSitePassword() {
    QFETCH(QString, info);
    QFETCH(QString, user);
    QFETCH(QString, general);
    QFETCH(QString, expected);
    Program program;
    Ui::TForm2& ui = *program.form2()->ui;
    fill(ui, info, user, general);
    program.form2()->Button4Click();
    QCOMPARE(ui.Edit1->text(), expected);
    QVERIFY(program.dialogs.messages.isEmpty());
    // The label starts at the full 60; the first tick brings it to 59.
    QCOMPARE(ui.Label13->text(), QStringLiteral("Alle Felder werden in 60 Sekunden gelöscht!"));
    // Uses isHidden because a child of a dialog that is not shown is never visible, even after it
    // was told to show.
    QVERIFY(!ui.Button11->isHidden());
    QVERIFY(program.form2()->Timer1->isActive());
  }

  // The field shows a derived password whole, however long; only typing stops at 255.
  void passwordFieldLimitsTypingOnly() {
    Program program;
    Ui::TForm2& ui = *program.form2()->ui;
    // 40000 is above QLineEdit's default maximum length of 32767, so the field would cut the
    // password if it kept that default.
    fill(ui, QStringLiteral("example.org[40000]"), QStringLiteral("Alice"), QStringLiteral("Secret99"));
    program.form2()->Button4Click();
    QCOMPARE(ui.Edit1->text().size(), 40000);
    // A greater length only continues the same sequence: these ten characters are the whole result
    // for plain example.org.
    QVERIFY(ui.Edit1->text().startsWith(QStringLiteral("hBhMI7Mi05")));
    // Emptied first, so that the size checked below counts typed characters only.
    ui.Edit1->clear();
    program.form2()->show();
    ui.Edit1->setFocus();
    // Of 300 key presses the first 255 are taken and the other 45 are dropped.
    QTest::keyClicks(ui.Edit1, QString(300, u'x'));
    QCOMPARE(ui.Edit1->text().size(), 255);
  }

  void centredOnTheScreen() {
    Program program;
    TForm2& form = *program.form2();
    form.show();
    QCOMPARE(form.size(), QSize(417, 416));
    // The available geometry leaves out panels and task bars, so the centre is that of the usable
    // area and not of the whole screen.
    const QPoint offset = form.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    // Two pixels of tolerance absorb integer halving: a width of 417 cannot sit exactly in the
    // middle of an even screen width.
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2, qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
  }

  // At the window's fixed size every tab caption shows whole: no scroll arrows, nothing
  // elided, each tab inside the bar and the bar inside the dialog.
  void tabCaptionsShowInFull() {
    Program program;
    TForm2& form = *program.form2();
    form.show();
    // Tab positions are measured below, so the window has to be laid out and exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), QSize(417, 416));
    QTabBar* bar = form.ui->PageControl1->tabBar();
    QCOMPARE(bar->count(), 4);
    QCOMPARE(bar->elideMode(), Qt::ElideNone);
    // QTabBar owns its scroll arrows as child buttons even when it does not need them, so their
    // existence says nothing and only their visibility is checked.
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>()) QVERIFY(!arrow->isVisible());
    // The bar's origin is mapped into dialog coordinates first, because the bar is nested inside
    // PageControl1 and its own position is relative to that parent.
    QVERIFY(form.rect().contains(QRect(bar->mapTo(&form, QPoint(0, 0)), bar->size())));
    for (int i = 0; i < bar->count(); ++i) {
      const QRect tab = bar->tabRect(i);
      QVERIFY2(bar->rect().contains(tab), qPrintable(bar->tabText(i)));
      // With eliding off, a tab narrower than its caption would simply clip it, so the width is
      // compared with the measured text.
      QVERIFY2(tab.width() >= bar->fontMetrics().horizontalAdvance(bar->tabText(i)), qPrintable(bar->tabText(i)));
    }
  }

  // Every text on every page shows whole at the window's fixed size, the countdown's too.
  void pageTextsShowInFull() {
    Program program;
    TForm2& form = *program.form2();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    fill(*form.ui, QStringLiteral("site"), QStringLiteral("bob"), QStringLiteral("pw"));
    form.Button4Click();
    // One tick by hand turns 60 into 59, so the label is measured with a text that the tick
    // handler wrote.
    form.Timer1Timer();
    QVERIFY(form.ui->Button11->isVisible());
    QCOMPARE(form.ui->Label13->text(), QStringLiteral("Alle Felder werden in 59 Sekunden gelöscht!"));
    for (int page = 0; page < form.ui->PageControl1->count(); ++page) {
      form.ui->PageControl1->setCurrentIndex(page);
      // A page that was just switched to gets its layout through pending events; without this its
      // texts would be measured at stale sizes.
      QApplication::processEvents();
      // CutTexts returns the texts that do not fit. They are joined into the failure message, so
      // that a failing page names them.
      const QStringList cut = losmark::testing::CutTexts(&form);
      QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
  }

  // The keyboard route a user (and the hot-key test) takes: from "Minimieren" the tab row,
  // then the info text; no other stop in between.
  void tabLeadsFromMinimierenToTheInfoText() {
    Program program;
    TForm2& form = *program.form2();
    form.show();
    // QApplication::focusWidget() is null while no window is active, so the checks below need an
    // active window and not merely a visible one.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.ui->Button1);
    QTest::keyClick(form.ui->Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.ui->PageControl1->tabBar());
    // The key goes to whatever holds the focus now, so the second step really continues from where
    // the first one ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.ui->ComboBox3);
  }

  // Each row leaves exactly one input empty, so the message and the focused field can be traced to
  // that input.
  void missingInputsStopTheDerivation_data() {
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no info text") << "" << "u" << "g" << "Bitte geben Sie die Zusatzinfos ein." << "ComboBox3";
    // Once the directives are taken off nothing is left, so this counts as an empty info text
    // although the field holds characters.
    QTest::newRow("directives only") << "<Z>[8]" << "u" << "g" << "Bitte geben Sie die Zusatzinfos ein."
                                     << "ComboBox3";
    QTest::newRow("no user name") << "i" << "" << "g" << "Bitte geben Sie den Benutzernamen ein." << "ComboBox1";
    QTest::newRow("no general password") << "i" << "u" << ""
                                         << "Bitte geben Sie das allgemeine Kennwort ein." << "Edit2";
  }
  void missingInputsStopTheDerivation() {
    QFETCH(QString, info);
    QFETCH(QString, user);
    QFETCH(QString, general);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Program program;
    TForm2& form = *program.form2();
    form.show();
    // A password from an earlier derivation, put here so that the later check can tell a cleared
    // field from one that was never filled.
    form.ui->Edit1->setText(QStringLiteral("old"));
    fill(*form.ui, info, user, general);
    form.Button4Click();
    QCOMPARE(program.dialogs.messages.size(), 1);
    QCOMPARE(program.dialogs.messages[0].caption, QStringLiteral("Achtung"));
    QCOMPARE(program.dialogs.messages[0].text, message);
    // The dialog must be disabled while the message is open and enabled again once it has been
    // answered.
    QVERIFY(!program.dialogs.messages[0].windowWasEnabled);
    QVERIFY(form.isEnabled());
    QVERIFY(form.ui->Edit1->text().isEmpty());
    // Asks the dialog and not the application, which works even if the window is not active. An
    // inner widget without an object name is traced up to its first named parent, so the result
    // can be compared with names like ComboBox3.
    QWidget* focused = form.focusWidget();
    while (focused && focused->objectName().isEmpty()) focused = focused->parentWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), focus);
    QVERIFY(!form.Timer1->isActive());
  }

  // Presses the same button three times with the same inputs: with saving off, with saving and
  // linked mode on, and with linked mode off again. Only the options change, so each difference in
  // the store comes from them.
  void rememberedEntriesFollowTheBoxes() {
    Program program;
    TForm2& form = *program.form2();
    form.show();
    // Saving off: nothing is remembered.
    fill(*form.ui, QStringLiteral("site"), QStringLiteral("bob"), QStringLiteral("pw"));
    form.Button4Click();
    QVERIFY(ReadKeys(kUserNames).isEmpty());
    QVERIFY(ReadKeys(kInfoTexts).isEmpty());

    // Saving on, linked mode: the info text keeps its user name.
    form.ui->CheckBox9->setChecked(true);
    QCOMPARE(SaveSettings, 1);
    form.ui->CheckBox13->setChecked(true);
    // Linked mode needs both the user name and the info text to be remembered, so checking
    // CheckBox13 checks these two boxes as well.
    QVERIFY(form.ui->CheckBox4->isChecked() && form.ui->CheckBox5->isChecked());
    form.Button4Click();
    // The default "-" tells a missing key from a stored empty value.
    QCOMPARE(ReadText(kInfoTexts, QStringLiteral("site"), QStringLiteral("-")), QStringLiteral("bob"));
    QCOMPARE(ReadKeys(kUserNames), QStringList{QStringLiteral("bob")});
    // The new name also has to reach the drop-down list, while the text in the box stays as it
    // was.
    QCOMPARE(form.ui->ComboBox1->count(), 1);
    QCOMPARE(form.ui->ComboBox1->currentText(), QStringLiteral("bob"));

    // Linked mode off again: the info text is stored with an empty value.
    form.ui->CheckBox13->setChecked(false);
    // Both boxes are checked explicitly, so the result does not depend on the state in which
    // leaving linked mode puts them.
    form.ui->CheckBox4->setChecked(true);
    form.ui->CheckBox5->setChecked(true);
    form.Button4Click();
    // An empty result means that the key is still there and bob was overwritten; had the key
    // vanished, the default "-" would come back.
    QCOMPARE(ReadText(kInfoTexts, QStringLiteral("site"), QStringLiteral("-")), QString());
  }

  void entryListsAreSortedIgnoringCase() {
    Program program;
    // Stored in the order bob, Alice, carl, so a list that merely kept this order would fail the
    // comparison below.
    for (const char* name : {"bob", "Alice", "carl"}) WriteText(kUserNames, QString::fromLatin1(name), QString());
    for (const char* name : {"zz", "Aa"}) WriteText(kTemplates, QString::fromLatin1(name), QString());
    TForm2& form = *program.form2();
    // Text that is not in the list, entered before the reload to show that rebuilding the items
    // does not wipe what the user has typed.
    form.ui->ComboBox1->setEditText(QStringLiteral("typed"));
    form.ReloadEntryLists();
    QStringList users;
    for (int i = 0; i < form.ui->ComboBox1->count(); ++i) users << form.ui->ComboBox1->itemText(i);
    QCOMPARE(users, (QStringList{"Alice", "bob", "carl"}));
    // The templates are not sorted like the user names: zz was stored first and stays ahead of Aa.
    QCOMPARE(form.ui->ComboBox2->itemText(0), QStringLiteral("zz"));
    QCOMPARE(form.ui->ComboBox1->currentText(), QStringLiteral("typed"));
  }

  void linkedLookUpFillsTheUserName() {
    Program program;
    // Linked mode is switched on in the store before show(), because showing the dialog is what
    // sets the option boxes.
    WriteText(kOptions, QStringLiteral("Zusammenhang"), QStringLiteral("1"));
    WriteText(kInfoTexts, QStringLiteral("site"), QStringLiteral("carol"));
    TForm2& form = *program.form2();
    form.show();
    QVERIFY(form.ui->CheckBox13->isChecked());
    QCOMPARE(SaveSettings, 0);
    // Typed key by key into the inner line edit, which counts as a user's edit. The look-up can
    // match only once the whole of "site" stands there.
    QTest::keyClicks(form.ui->ComboBox3->lineEdit(), QStringLiteral("site"));
    QCOMPARE(form.ui->ComboBox1->currentText(), QStringLiteral("carol"));
    // Remembered even while saving is off.
    QCOMPARE(ReadKeys(kUserNames), QStringList{QStringLiteral("carol")});
    // Setting the text from code is no change by the user.
    form.ui->ComboBox1->setEditText(QString());
    form.ui->ComboBox3->setEditText(QStringLiteral("site"));
    QCOMPARE(form.ui->ComboBox1->currentText(), QString());
  }

  // The countdown passes through 0 before it acts: tick 1 shows 59, tick 60 shows 0 with the
  // fields still filled, and tick 61 clears them, stops the timer and hides the cancel button.
  void countdownClearsTheFieldsOnTheSixtyFirstTick() {
    Program program;
    TForm2& form = *program.form2();
    fill(*form.ui, QStringLiteral("site"), QStringLiteral("bob"), QStringLiteral("pw"));
    form.Button4Click();
    // Runs without the event loop, so the real timer cannot add a tick of its own and the count is
    // exact.
    for (int tick = 1; tick <= 60; ++tick) form.Timer1Timer();
    QCOMPARE(form.ui->Label13->text(), QStringLiteral("Alle Felder werden in 0 Sekunden gelöscht!"));
    QVERIFY(!form.ui->Edit1->text().isEmpty());
    form.Timer1Timer();
    QVERIFY(form.ui->Label13->text().isEmpty());
    for (const QString& text : {form.ui->Edit1->text(), form.ui->Edit2->text(), form.ui->ComboBox1->currentText(),
                                form.ui->ComboBox3->currentText()}) {
      QVERIFY(text.isEmpty());
    }
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(form.ui->Button11->isHidden());

    // "Countdown abbrechen" and the option "Countdown" keep the fields.
    fill(*form.ui, QStringLiteral("site"), QStringLiteral("bob"), QStringLiteral("pw"));
    form.Button4Click();
    form.Button11Click();
    QVERIFY(!form.Timer1->isActive() && form.ui->Label13->text().isEmpty() && form.ui->Button11->isHidden());
    form.ui->CheckBox11->setChecked(true);
    // No new fill is needed, because cancelling kept the inputs. With CheckBox11 checked the
    // derivation must not start the timer.
    form.Button4Click();
    QVERIFY(!form.Timer1->isActive());
  }

  // Return has three meanings here, chosen by the active tab and the focused widget: derive a
  // password, build a name from the template, or open the random-password window.
  void keysActOnTheActiveTab() {
    Program program;
    TForm2& form = *program.form2();
    form.show();
    fill(*form.ui, QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"));
    QTest::keyClick(form.ui->Edit2, Qt::Key_Return);
    QCOMPARE(form.ui->Edit1->text(), QStringLiteral("jjjkkklllm"));

    form.ui->PageControl1->setCurrentWidget(form.ui->TabSheet2);
    form.ui->ComboBox2->setEditText(QStringLiteral("Bakun-99"));
    form.ui->ComboBox2->setFocus();
    QTest::keyClick(form.ui->ComboBox2->lineEdit(), Qt::Key_Return);
    // The result has one character for each character of the template, and Bakun-99 has eight.
    QCOMPARE(form.ui->Edit4->text().size(), 8);
    QVERIFY(!program.form6()->isVisible());

    // Still the same tab; only the focus moves from the template box to CheckBox2, and that alone
    // changes what Return does.
    form.ui->CheckBox2->setFocus();
    QTest::keyClick(form.ui->CheckBox2, Qt::Key_Return);
    QVERIFY(program.form6()->isVisible());
    QVERIFY(!form.isEnabled());
    // Closing the side window must enable the dialog again, or the Esc below would have no effect.
    program.form6()->close();
    QVERIFY(form.isEnabled());

    QTest::keyClick(form.ui->Edit5, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
  }

  // While a side window is open the dialog is disabled and takes no keys: Return neither
  // derives nor starts the countdown, Esc does not hide it. The hot keys still type, and
  // the info window's own Esc closes it.
  void disabledDialogTakesNoKeys_data() {
    QTest::addColumn<QString>("opener");
    QTest::newRow("entries window") << QStringLiteral("Button2");
    QTest::newRow("info window") << QStringLiteral("Button15");
    QTest::newRow("random-password window") << QStringLiteral("Button5");
  }
  // Opens a side window through its real button, tries the keys on the disabled dialog and then
  // the hot key, which does not depend on the dialog being enabled.
  void disabledDialogTakesNoKeys() {
    QFETCH(QString, opener);
    Program program;
    TForm2& form = *program.form2();
    form.show();
    fill(*form.ui, QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"));
    // A marker that a derivation would replace with jjjkkklllm, so finding it unchanged proves
    // that Return did nothing.
    form.ui->Edit1->setText(QStringLiteral("shown"));
    form.findChild<QPushButton*>(opener)->click();
    QVERIFY(!form.isEnabled());
    QTest::keyClick(form.ui->Edit2, Qt::Key_Return);
    // Sent once to a field and once to the dialog itself, since a key may be handled at either
    // level.
    QTest::keyClick(&form, Qt::Key_Return);
    QCOMPARE(form.ui->Edit1->text(), QStringLiteral("shown"));
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(form.ui->Button11->isHidden());
    QTest::keyClick(form.ui->Edit2, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    program.hotKeys.press(Qt::Key_F10);
    // F10 types the content of Edit1, so the marker has to arrive at the typer exactly once.
    QCOMPARE(program.typer.typed, QStringList{QStringLiteral("shown")});
    if (opener == QStringLiteral("Button15")) {
      QTest::keyClick(program.form5(), Qt::Key_Escape);
      QVERIFY(!program.form5()->isVisible());
      QVERIFY(form.isEnabled());
      // The same key in the same field works again, which shows that it was the disabled state
      // that held it back before.
      QTest::keyClick(form.ui->Edit2, Qt::Key_Return);
      QCOMPARE(form.ui->Edit1->text(), QStringLiteral("jjjkkklllm"));
    }
  }

  // Follows the option boxes through saving off, on and off again. Checking CheckBox9 also
  // switches the availability of other controls, in this dialog and in the entries window.
  void optionBoxesWriteTheirKeys() {
    Program program;
    TForm2& form = *program.form2();
    form.show();
    QVERIFY(!form.ui->CheckBox4->isEnabled() && form.ui->Button10->isEnabled());
    // While saving is off only "Speichern" itself is written.
    form.ui->CheckBox11->setChecked(true);
    // Getting the default back proves that the key was not written at all, not even as "0".
    QCOMPARE(ReadText(kOptions, QStringLiteral("Countdown"), QStringLiteral("-")), QStringLiteral("-"));
    form.ui->CheckBox9->setChecked(true);
    QCOMPARE(ReadText(kOptions, QStringLiteral("Speichern"), QString()), QStringLiteral("1"));
    QVERIFY(form.ui->CheckBox4->isEnabled() && form.ui->CheckBox12->isEnabled());
    QVERIFY(program.form7()->ui->Button2->isEnabled());
    QVERIFY(!form.ui->Button10->isEnabled());

    form.ui->CheckBox3->setChecked(true);
    QCOMPARE(ReadText(kOptions, QStringLiteral("Codiert"), QString()), QStringLiteral("1"));
    QCOMPARE(form.ui->Edit1->echoMode(), QLineEdit::Password);
    QVERIFY(!form.ui->Edit1->isEnabled());

    // The recorded registry values are keyed by key path and value name, joined with a vertical
    // bar.
    const QString runKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run|Losmark 1.0");
    form.ui->CheckBox12->setChecked(true);
    QCOMPARE(program.registry.values.value(runKey), program.ctx.programPath);
    QCOMPARE(ReadText(kOptions, QStringLiteral("Autostart"), QString()), QStringLiteral("1"));
    form.ui->CheckBox12->setChecked(false);
    // Switching autostart off has to remove the value, not leave it behind empty.
    QVERIFY(!program.registry.values.contains(runKey));

    form.ui->CheckBox9->setChecked(false);
    // The "0" has to be written although saving has just been switched off; otherwise the next
    // start would read the old "1".
    QCOMPARE(ReadText(kOptions, QStringLiteral("Speichern"), QString()), QStringLiteral("0"));
    QCOMPARE(SaveSettings, 0);
    QVERIFY(!program.form7()->ui->Button2->isEnabled());

    // The next showing restores the stored states.
    form.hide();
    form.show();
    QVERIFY(form.ui->CheckBox3->isChecked());
    // This box was checked while saving was off, so nothing was stored for it and showing the
    // dialog again unchecks it. CheckBox3 was stored while saving was on and survives.
    QVERIFY(!form.ui->CheckBox11->isChecked());
  }

  // Edit5 is the lower and Edit6 the upper limit. A change to one drags the other along whenever
  // the lower would exceed the upper, and each up-down control follows its field.
  void lengthFieldsStayInRangeAndOrder() {
    Program program;
    Ui::TForm2& ui = *program.form2()->ui;
    ui.Edit5->setText(QStringLiteral("300"));
    QCOMPARE(ui.Edit5->text(), QStringLiteral("255"));
    // The upper limit is lifted to 255, because the lower one was just cut from 300 to 255.
    QCOMPARE(ui.Edit6->text(), QStringLiteral("255"));
    ui.Edit6->setText(QStringLiteral("7"));
    // The reverse case: an upper limit of 7 pulls the lower one down from 255 to 7.
    QCOMPARE(ui.Edit5->text(), QStringLiteral("7"));
    QCOMPARE(ui.UpDown1->position(), 7);
    ui.UpDown2->stepBy(1);
    QCOMPARE(ui.Edit6->text(), QStringLiteral("8"));
    // No error so far, so the first entry read below must come from the letter x.
    QVERIFY(program.dialogs.errors.isEmpty());
    ui.Edit5->setText(QStringLiteral("x"));
    QCOMPARE(program.dialogs.errors.value(0), QStringLiteral("'x' ist kein gültiger Integerwert"));
  }

  void transformerNeedsATemplateAndRemembersIt() {
    Program program;
    TForm2& form = *program.form2();
    form.show();
    // The template box is still empty, so this call has to end in a message and not in a name.
    form.Button6Click();
    QCOMPARE(program.dialogs.messages.value(0).text, QStringLiteral("Geben Sie die SyntaxInformationen ein."));
    form.ui->CheckBox9->setChecked(true);
    form.ui->CheckBox1->setChecked(true);
    form.ui->ComboBox2->setEditText(QStringLiteral("Bakun-99"));
    form.Button6Click();
    const QString name = form.ui->Edit4->text();
    QCOMPARE(name.size(), 8);
    // Only the pattern is checked, not the exact name: the B at position 0 must yield a capital
    // from this set, and the two nines at positions 6 and 7 must yield digits.
    QVERIFY(QStringLiteral("BDFGHKLMNPRSTVWZ").contains(name[0]));
    QVERIFY(name[6].isDigit() && name[7].isDigit());
    QCOMPARE(ReadKeys(kTemplates), QStringList{QStringLiteral("Bakun-99")});
    QCOMPARE(form.ui->ComboBox2->count(), 1);
  }

  void editButtonsOpenTheEntriesWindow() {
    Program program;
    // Stored before the window opens, so that its list has one entry to show.
    WriteText(kUserNames, QStringLiteral("bob"), QString());
    TForm2& form = *program.form2();
    form.show();
    form.ui->Button2->click();
    QVERIFY(!form.isEnabled());
    // The title tells that Button2 opened the shared window for user names and not for another
    // kind of entry.
    QCOMPARE(program.form7()->windowTitle(), QStringLiteral("Benutzername"));
    QCOMPARE(program.form7()->ui->ListBox1->count(), 1);
    program.form7()->close();
    QVERIFY(form.isEnabled());
  }
};

QTEST_MAIN(MainDialogTest)
#include "tst_main_dialog.moc"
