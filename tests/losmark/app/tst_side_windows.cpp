// The password list with its printed page, the entries window, the info window and the
// settings and help commands of the main dialog.

#include "fakes.h"

#include "ui_main_dialog.h"
#include "ui_password_list_window.h"
#include "ui_info_window.h"
#include "ui_entries_window.h"

#include "losmark/app/desktop_link.h"
#include "losmark/app/dialog_frame.h"
#include "losmark/app/dialogs.h"
#include "losmark/app/qt_translation.h"
#include "losmark/app/settings_access.h"
#include "losmark/app/uninstall_script.h"
#include "losmark/app/main_dialog.h"
#include "losmark/app/password_list_window.h"
#include "losmark/app/info_window.h"
#include "losmark/app/random_password_window.h"
#include "losmark/app/update_window.h"
#include "losmark/app/entries_window.h"
#include "losmark/core/settings_state.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTranslator>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace losmark;
using losmark::testing::FileMode;
using losmark::testing::Program;

namespace {

// Arguments follow the list's wording (info text, user name, general password), not the numbering
// of the fields. All three are strings, so a swapped pair still compiles and shows up only as a
// wrong list line.
void fillList(Ui::TForm3& ui, const QString& info, const QString& user, const QString& general) {
  ui.ComboBox3->setEditText(info);
  ui.ComboBox1->setEditText(user);
  ui.Edit2->setText(general);
}

// Hands back standard output alone. A program that cannot be started gives an empty string, and
// one still running after 20 seconds gives what it has written so far, so the caller's check on
// the text is what fails.
QString run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(20000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Asks a question through the program's real boxes and answers No: the box's button texts.
QStringList questionButtons() {
  QStringList texts;
  // question() blocks until the box is answered, so the answer has to come from inside its event
  // loop. The timer repeats every 10 ms; ticks that come before the box is up find no active
  // message box and return.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&texts] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // The texts are read before the click, because the click closes the box and ends question().
    for (QAbstractButton* button : box->buttons()) texts << button->text();
    box->button(QMessageBox::No)->click();
  });
  timer.start(10);
  const bool yes = QtDialogs().question(nullptr, QStringLiteral("Achtung"), QStringLiteral("Frage?"));
  // No was clicked, so a Yes means the answer was mapped wrongly. The marker text then replaces
  // the button texts and makes the caller's comparison fail with a readable reason.
  return yes ? QStringList{QStringLiteral("answered Yes")} : texts;
}

// Opens the program's save dialog on a folder with one file, in its detail view: that file's date
// and size columns, e.g. {"18.12.26 14:05", "1,50 KiB"}.
QStringList fileDialogColumns(const QString& folder, const QString& name) {
  QStringList cells;
  // Queued before the blocking saveFileName() below, so it runs inside the dialog's own event
  // loop, when the dialog is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->setViewMode(QFileDialog::Detail);
    // Found by the object name Qt gives the view inside its own file dialog. A dialog without such
    // a child leaves view null, and the check further down then collects nothing.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    // Finds the row by file name on each call, because Qt's file model fills the folder in the
    // background and rows can appear or move between two calls. An empty result means the file is
    // not listed yet.
    auto cell = [view, &name](int column) {
      const QModelIndex root = view->rootIndex();
      for (int row = 0; row < view->model()->rowCount(root); ++row)
        if (view->model()->index(row, 0, root).data().toString() == name)
          return view->model()->index(row, column, root).data().toString();
      return QString();
    };
    // Column 3 is the modification date and column 1 the size. The date is polled for up to 5
    // seconds, and the pair is stored date first, the order the caller compares.
    if (view && QTest::qWaitFor([&] { return !cell(3).isEmpty(); }, 5000)) cells << cell(3) << cell(1);
    // Ends the blocking call even when the wait ran out; the returned list is empty then and the
    // caller's comparison fails.
    dialog->reject();
  });
  QtDialogs().saveFileName(nullptr, SaveDialogRequest{QString(), folder, QString()});
  return cells;
}

QStringList contextMenuTexts() {
  QLineEdit edit;
  // createStandardContextMenu() passes ownership to the caller. The pointer is declared after the
  // line edit, so the menu is destroyed before the widget it belongs to.
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  // Only the part before the first tab is kept, so "&Copy\tCtrl+C" counts as "&Copy". The
  // ampersand of the mnemonic stays and has to appear in expected texts.
  for (const QAction* action : menu->actions()) {
    // Qt appends the shortcut after a tab.
    if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
  }
  return texts;
}

}  // namespace

// Slots that need windows build their own Program, run the real button handlers and then read from
// its fakes which boxes, addresses, launches and registry values came out. Settings are reached
// through free functions such as WriteText and ReadKeys rather than through a window. The slots
// share one process, so a slot that changes the application or its environment has to undo that
// itself, as the translators and the LOSMARK_ variables show.
class SideWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Every text of the side windows shows whole at their fixed sizes.
  void windowTextsShowInFull() {
    Program program;
    // One window at a time is shown, measured and hidden again. The measuring waits for exposure,
    // since a window that was never shown may not have its final layout.
    for (QWidget* window : std::initializer_list<QWidget*>{program.form3(), program.form4(), program.form5(),
                                                           program.form6(), program.form7()}) {
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      const QStringList cut = losmark::testing::CutTexts(window);
      QVERIFY2(cut.isEmpty(), qPrintable(window->windowTitle() + QStringLiteral(": ") + cut.join(QStringLiteral("; "))));
      window->hide();
    }
    // The contact card beneath the licence text.
    program.form5()->HideMemo();
    program.form5()->show();
    QVERIFY(QTest::qWaitForWindowExposed(program.form5()));
    const QStringList cut = losmark::testing::CutTexts(program.form5());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
  }

  // Qt's own texts are German: the question boxes' buttons, the text fields' menus and the file
  // dialog's dates and sizes. A missing translation file leaves the texts English and is no
  // error; the program's own texts never change.
  void qtTextsAreGerman() {
    QTemporaryDir empty;
    // The English case has to come first: once the installation below succeeds, the translators
    // stay with the application until the end of this slot.
    QVERIFY(!InstallQtTranslation(*qApp, empty.path()));
    QCOMPARE(questionButtons(), (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
    QVERIFY2(InstallQtTranslation(*qApp, QtTranslationFolder()), qPrintable(QtTranslationFolder()));
    QCOMPARE(questionButtons(), (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
    const QStringList menu = contextMenuTexts();
    QVERIFY2(menu.contains(QStringLiteral("&Kopieren")) && menu.contains(QStringLiteral("Alles auswählen")),
             qPrintable(menu.join(QStringLiteral(", "))));
    // The file dialog's dates and sizes are German too, whatever the environment's locale.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("liste.txt")));
    // 1536 bytes are 1.5 times 1024, so the size column needs decimals and its German comma
    // becomes visible. The flush comes before the time is set, because bytes still buffered would
    // be written on closing and change the modification time again.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(1536, 'x')) == 1536 && file.flush());
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 18), QTime(14, 5)), QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(fileDialogColumns(folder.path(), QStringLiteral("liste.txt")),
             (QStringList{QStringLiteral("18.12.26 14:05"), QStringLiteral("1,50 KiB")}));
    {
      // The inner block ends the program's windows before the translators are removed below. They
      // are opened while the German translation is active, which shows that it leaves their own
      // texts as they are.
      Program program;
      program.form2()->show();
      program.form5()->show();
      QCOMPARE(program.form2()->ui->Button1->text(), QStringLiteral("Minimieren"));
      QCOMPARE(program.form2()->ui->CheckBox3->text(), QStringLiteral("Nicht anzeigen"));
      QCOMPARE(program.form5()->ui->Button1->text(), QStringLiteral("Schließen"));
    }
    // The translators are children of the application and would otherwise outlive this slot,
    // giving the following ones German Qt texts.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }

  // The dialog windows have a dialog border without minimise and maximise buttons and
  // keep their size.
  void windowsHaveAFixedDialogFrame() {
    Program program;
    for (QWidget* window : std::initializer_list<QWidget*>{program.form2(), program.form3(), program.form4(),
                                                           program.form5(), program.form6(), program.form7()}) {
      const Qt::WindowFlags flags = window->windowFlags();
      const QString name = QString::fromLatin1(window->metaObject()->className());
      // The mask cuts off the hint bits, so the window type alone is compared. The hints are
      // checked separately below.
      QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
      // With CustomizeWindowHint, Qt takes the frame's buttons from the given hints alone and adds
      // none of its defaults, so the missing minimise and maximise hints really mean missing
      // buttons.
      QVERIFY2(flags & Qt::CustomizeWindowHint && flags & Qt::WindowSystemMenuHint, qPrintable(name));
      QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)), qPrintable(name));
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      // Equal minimum, maximum and current sizes leave nothing to drag. They are compared after
      // exposure, when the shown size is in effect.
      QVERIFY2(window->minimumSize() == window->size() && window->maximumSize() == window->size(), qPrintable(name));
      window->hide();
    }
  }

  // The windows that make the main dialog wait, and the boxes over a window, are transient
  // for it: the window manager keeps them above it. Only a visible one is the window the dialog
  // waits for; the hidden ones stay transient for it.
  void waitingWindowsStayAboveTheirOwner() {
    Program program;
    TForm2* main = program.form2();
    main->show();
    main->ui->Button3->click();  // the entries window
    // form7 leads the list because the click above has already opened it, so its show() changes
    // nothing. Each window is closed before the next is opened, so there is one candidate at a
    // time for WindowWaitingAbove().
    for (QWidget* window : std::initializer_list<QWidget*>{program.form7(), program.form5(), program.form6(),
                                                           program.form4(), program.form3()}) {
      window->show();
      const QString name = QString::fromLatin1(window->metaObject()->className());
      // Read after show(), because a widget has no window handle until its native window has been
      // created.
      QVERIFY2(window->windowHandle()->transientParent() == main->windowHandle(), qPrintable(name));
      QVERIFY2(WindowWaitingAbove(main) == window, qPrintable(name + " is not taken for the window the dialog waits for"));
      window->close();
      QVERIFY2(window->isHidden(), qPrintable(name));
      QWidget* waiting = WindowWaitingAbove(main);
      // The message may be built even when the check holds, and waiting is null in that case; the
      // conditional keeps it from being dereferenced.
      QVERIFY2(!waiting, qPrintable("the hidden " + QString::fromLatin1(waiting ? waiting->metaObject()->className() : "") +
                                    " is taken for the window the dialog waits for"));
    }
    // Filled in by the timer while the box is open, because the box is gone once question()
    // returns.
    QWindow* owner = nullptr;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&owner] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      owner = box->windowHandle()->transientParent();
      box->button(QMessageBox::No)->click();
    });
    timer.start(10);
    QtDialogs().question(program.form6(), QStringLiteral("Achtung"), QStringLiteral("Frage?"));
    // form6 was closed in the loop and is hidden here, yet still has to own the box. The first
    // operand rules out a pass in which no box was seen and both pointers are null.
    QVERIFY(owner && owner == program.form6()->windowHandle());
  }

  // Follows one list through its life: the first addition brings in the file's entries together
  // with the new one, later additions replace or append, and closing drops everything, so the next
  // opening starts empty. The steps build on each other and cannot be reordered.
  void listCollectsReplacesAndStartsFromTheFile() {
    Program program;
    QFile file(program.folder.filePath(QStringLiteral("drucken.fle")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[old.example]\r\nbob=xyz\r\n");
    file.close();
    TForm3& list = *program.form3();
    list.show();
    // The list takes the main dialog's place: opening it hides the dialog, and closing it further
    // down brings the dialog back.
    QVERIFY(program.form2()->isHidden());
    QVERIFY(list.ui->RichEdit1->toPlainText().isEmpty());  // the file's entries wait for the first addition

    fillList(*list.ui, QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"));
    list.Button4Click();
    QCOMPARE(list.ui->Edit1->text(), QStringLiteral("jjjkkklllm"));
    // The section from the file stays in front and the new one follows after a blank line. The
    // info text becomes the section name, the user name the key and the derived password the
    // value.
    QCOMPARE(list.ui->RichEdit1->toPlainText(), QStringLiteral("[old.example]\nbob=xyz\n\n[c]\na=jjjkkklllm\n"));

    // Same section and key: replaced; the general password when asked for.
    list.ui->CheckBox3->setChecked(true);
    list.Button4Click();
    // Section "c" and key "a" already exist, so their line is rewritten and not doubled. The
    // general password "b" follows the derived one after three spaces, in braces.
    QCOMPARE(list.ui->RichEdit1->toPlainText(), QStringLiteral("[old.example]\nbob=xyz\n\n[c]\na=jjjkkklllm   {b}\n"));

    // A failed check adds nothing, "Nur Losmark" neither; the next derivation adds again.
    fillList(*list.ui, QStringLiteral("c"), QString(), QStringLiteral("b"));
    list.Button4Click();
    QCOMPARE(program.dialogs.messages.size(), 1);
    QCOMPARE(program.dialogs.messages[0].text, QStringLiteral("Bitte geben Sie den Benutzernamen ein."));
    // The window was disabled while the message was up, so no second derivation could be started
    // behind it.
    QVERIFY(!program.dialogs.messages[0].windowWasEnabled);
    fillList(*list.ui, QStringLiteral("c"), QStringLiteral("z"), QStringLiteral("b"));
    list.Button1Click();
    QVERIFY(!list.ui->RichEdit1->toPlainText().contains(QStringLiteral("z=")));
    // Button1Click derives without adding to the list. The flag is back at 0 afterwards, so the
    // Button4Click that follows adds its entry again.
    QCOMPARE(list.DeriveOnly, 0);
    list.Button4Click();
    // The new key "z" goes below "a" in the existing section. The text is compared only up to the
    // equals sign, which leaves z's password open.
    QVERIFY(list.ui->RichEdit1->toPlainText().contains(QStringLiteral("[c]\na=jjjkkklllm   {b}\nz=")));

    list.close();
    // The collected entries contain passwords and do not outlive the window.
    QVERIFY(!list.PrintListIni);
    QVERIFY(!program.form2()->isHidden());
    list.show();
    QVERIFY(list.ui->RichEdit1->toPlainText().isEmpty());
    QVERIFY(list.ui->ComboBox3->currentText().isEmpty());
    QVERIFY(!list.ui->CheckBox3->isChecked());
  }

  void listPrintsOnePageIntoThePdf() {
    Program program;
    const QString pdf = program.folder.filePath(QStringLiteral("liste.pdf"));
    // Sends the print into this file. The variable is removed before the first check after
    // printing, because a failing check leaves the slot at once and would keep the variable set
    // for the slots that follow.
    qputenv("LOSMARK_PRINT_TO", QFile::encodeName(pdf));
    TForm3& list = *program.form3();
    list.show();
    QStringList lines;
    // At 4 mm a line, 120 entries need 480 mm, more than the 297 mm height of an A4 page, so the
    // list is sure to reach the end of the page.
    for (int i = 0; i < 120; ++i) lines.append(QStringLiteral("user%1=pw%1").arg(i));
    list.ui->RichEdit1->setPlainText(QStringLiteral("[site]\n") + lines.join(u'\n'));
    list.Button2Click();
    qunsetenv("LOSMARK_PRINT_TO");
    QVERIFY(program.dialogs.errors.isEmpty());
    // The page shows passwords in plain text, so only the owner may read the file.
    QCOMPARE(FileMode(pdf), 0600);
    // Exactly one page: entries that do not fit are left out and do not move to a second page.
    QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));

    // Every line starts 25 mm right of the first line's edge (the printable area's left
    // plus 25 mm); list lines 4 mm apart.
    const QString bbox = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<double> lineX;
    QList<double> lineY;
    QString text;
    double lastY = -1;
    for (auto it = word.globalMatch(bbox); it.hasNext();) {
      const auto m = it.next();
      const double y = m.captured(2).toDouble();
      text += m.captured(3) + u' ';
      // A jump of more than 2 points in height starts a new line. List lines lie about 11.3 points
      // apart, while words of one line have nearly the same top. Only the first word's x is
      // stored, which is where the line starts.
      if (qAbs(y - lastY) > 2) {
        lineX.append(m.captured(1).toDouble());
        lineY.append(y);
        lastY = y;
      }
    }
    QVERIFY(text.startsWith(QStringLiteral("Losmark 1.0 - Kennwort-Liste Der Kennwortgenerator")));
    QVERIFY(text.contains(QStringLiteral("user0=pw0")));
    QVERIFY(!text.contains(QStringLiteral("user119=")));  // the page ends first
    // PDF coordinates count 72 points to the inch of 25.4 mm, so 1 mm is about 2.83 points.
    const double mm = 72.0 / 25.4;
    for (const double x : lineX) QVERIFY2(qAbs(x - lineX[0]) < 0.5, qPrintable(QString::number(x)));
    // pdftotext measures from the edge of the paper, not of the printable area, and that margin
    // may vary. With 10 mm assumed for it, a start between 23 and 47 mm passes.
    QVERIFY(qAbs(lineX[0] - (25 * mm + 10 * mm)) < 12 * mm);  // some printable margin, then 25 mm
    // The first five line tops are skipped, so the spacing of the page's head does not count. From
    // there each pair of neighbours has to be 4 mm apart, with a tolerance of 0.3 points, about a
    // tenth of a millimetre.
    for (qsizetype i = 5; i + 1 < lineY.size(); ++i) QVERIFY(qAbs(lineY[i + 1] - lineY[i] - 4 * mm) < 0.3);
  }

  void entriesWindowSelectsFromTheLastToTheFirst() {
    Program program;
    // A stored name is a key with an empty value. "anna" also goes into the info texts, so the
    // deletion further down can show that it touches one section only.
    WriteText(kUserNames, QStringLiteral("anna"), QString());
    WriteText(kUserNames, QStringLiteral("bert"), QString());
    WriteText(kUserNames, QStringLiteral("carl"), QString());
    WriteText(kInfoTexts, QStringLiteral("anna"), QString());
    TForm2& main = *program.form2();
    main.show();
    main.ui->Button2->click();  // user names
    TForm7& entries = *program.form7();
    QVERIFY(!entries.isHidden());
    // The main dialog is disabled, not hidden, while the entries window is open, and closing that
    // window enables it again.
    QVERIFY(!main.isEnabled());
    QCOMPARE(entries.windowTitle(), kUserNames);
    QCOMPARE(entries.ui->ListBox1->count(), 3);
    // Rows 1 and 2 are "bert" and "carl". Taken from the last to the first, "carl" goes into the
    // field and is then overwritten, so "bert" remains.
    entries.ui->ListBox1->item(1)->setSelected(true);
    entries.ui->ListBox1->item(2)->setSelected(true);
    entries.Button3Click();
    QCOMPARE(main.ui->ComboBox1->currentText(), QStringLiteral("bert"));
    QVERIFY(entries.isHidden());
    QVERIFY(main.isEnabled());

    // Deleting two names leaves the info text of the same text alone.
    main.ui->Button2->click();
    // Rows 0 and 2 with an unselected one between them: deleting a row moves up the rows behind
    // it, so an index that slipped would remove "bert" or leave "carl".
    entries.ui->ListBox1->item(0)->setSelected(true);
    entries.ui->ListBox1->item(2)->setSelected(true);
    entries.Button2Click();
    QCOMPARE(ReadKeys(kUserNames), QStringList{QStringLiteral("bert")});
    QCOMPARE(entries.ui->ListBox1->count(), 1);
    QCOMPARE(ReadKeys(kInfoTexts), QStringList{QStringLiteral("anna")});
    entries.close();
  }

  void entriesWindowLinkedInfoTextFillsItsUserName() {
    Program program;
    TForm2& main = *program.form2();
    main.show();
    main.ui->CheckBox9->setChecked(true);
    main.ui->CheckBox13->setChecked(true);
    // The value stored with an info text is the user name linked to it, here "dora" for
    // "mail.example".
    WriteText(kInfoTexts, QStringLiteral("mail.example"), QStringLiteral("dora"));
    main.ui->Button3->click();
    TForm7& entries = *program.form7();
    entries.ui->ListBox1->item(0)->setSelected(true);
    // Return in the list takes over the selected entry, so no button has to be pressed.
    QTest::keyClick(entries.ui->ListBox1, Qt::Key_Return);
    QCOMPARE(main.ui->ComboBox3->currentText(), QStringLiteral("mail.example"));
    QCOMPARE(main.ui->ComboBox1->currentText(), QStringLiteral("dora"));
    // The linked name is also remembered as a user name of its own and heads the main dialog's
    // drop-down list, although only an info text was chosen.
    QCOMPARE(ReadKeys(kUserNames), QStringList{QStringLiteral("dora")});
    QCOMPARE(main.ui->ComboBox1->findText(QStringLiteral("dora")), 0);
  }

  void infoWindowShowsLicenceOrCardAndTheMailLink() {
    Program program;
    TForm2& main = *program.form2();
    main.show();
    TForm5& info = *program.form5();
    QTest::mouseDClick(main.ui->Image2, Qt::LeftButton);
    QVERIFY(!info.isHidden());
    // The same window object serves both purposes: a double click on the picture opens it with the
    // licence hidden, and Button15 further down has to bring the licence back after that.
    QVERIFY(info.ui->Memo1->isHidden());
    QVERIFY(!main.isEnabled());
    QVERIFY(info.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(info.windowTitle(), QStringLiteral("Losmark 1.0 [Build: 1.0.1.2]"));
    QTest::mouseClick(info.ui->Label7, Qt::LeftButton);
    QCOMPARE(program.browser.opened.last(),
             QStringLiteral("mailto:losmark@halvoreth.example?subject=Nachricht%20von%20Losmark-Nutzer"));
    // The key goes to the button, yet closes the window, and closing enables the main dialog
    // again.
    QTest::keyClick(info.ui->Button1, Qt::Key_Escape);
    QVERIFY(info.isHidden());
    QVERIFY(main.isEnabled());
    main.ui->Button15->click();  // the licence again
    QVERIFY(!info.ui->Memo1->isHidden());
    QVERIFY(info.ui->Memo1->toPlainText().startsWith(QStringLiteral("Lizenzvertrag")));
    info.close();
  }

  void helpAndLinksOpenTheirAddresses() {
    // The host and port of the web addresses expected at the end come from this variable.
    qputenv("LOSMARK_WEB_HOST", "127.0.0.1:8099");
    Program program;
    TForm2& main = *program.form2();
    main.show();
    main.ui->PageControl1->setCurrentIndex(1);
    // The page that is open decides the anchor: page 1 gives "#Name-/Kennwortgenerator" here, page
    // 3 gives "#Hilfe/Info" later. This button also hides the dialog, so it has to be shown again
    // before the next click.
    main.ui->Button19->click();
    QVERIFY(main.isHidden());
    main.show();
    main.ui->Button17->click();
    main.ui->Button16->click();
    QTest::mouseClick(main.ui->Label20, Qt::LeftButton);
    QVERIFY(!main.isHidden());  // the links keep it open
    // An empty file is enough, since its presence alone turns the help from the web address to the
    // local one. It is created before the page change, after which the button's caption is
    // checked.
    QFile help(program.folder.filePath(QStringLiteral("hilfe.htm")));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    main.ui->PageControl1->setCurrentIndex(3);
    QCOMPARE(main.ui->Button14->text(), QStringLiteral("Hilfe [offline verfügbar]"));
    main.ui->Button19->click();
    main.show();
    main.ui->Button14->click();
    qunsetenv("LOSMARK_WEB_HOST");
    const QString local = QUrl::fromLocalFile(program.folder.filePath(QStringLiteral("hilfe.htm"))).toString();
    // The list holds one entry for each click, in click order, so an address opened twice or not
    // at all fails too.
    QCOMPARE(program.browser.opened,
             (QStringList{QStringLiteral("http://127.0.0.1:8099/losmark/hilfe.htm#Name-/Kennwortgenerator"),
                          QStringLiteral("http://127.0.0.1:8099/losmark/faq.htm"),
                          QStringLiteral("http://127.0.0.1:8099\\form.htm#Losmark%A01.0:%A0Problem-/Fehlermeldung"),
                          QStringLiteral("http://127.0.0.1:8099"), local + QStringLiteral("#Hilfe/Info"), local}));
  }

  void deleteAllClearsAndSwitchesSavingOff() {
    Program program;
    TForm2& main = *program.form2();
    // A stored 8 that must not come through: after the deletion Edit5 and Edit6 show 4 and 12.
    WriteText(kOptions, QStringLiteral("Min-Laenge"), QStringLiteral("8"));
    WriteText(kUserNames, QStringLiteral("bob"), QString());
    main.show();
    main.ui->ComboBox1->setEditText(QStringLiteral("bob"));
    main.ui->Edit2->setText(QStringLiteral("pw"));
    main.ui->ComboBox3->setEditText(QStringLiteral("site"));
    // A derived password starts Timer1. The deletion has to stop it as well as clear the field,
    // which is checked further down.
    main.Button4Click();
    QVERIFY(main.Timer1->isActive());
    main.ui->CheckBox2->setChecked(true);
    main.ui->Edit7->setText(QStringLiteral("random"));
    main.ui->CheckBox12->setChecked(true);
    // Answers are given to the questions in order, false for No and true for Yes. The No run comes
    // first, while there is still something to keep.
    program.dialogs.answers = {false};
    main.Button10Click();
    QCOMPARE(ReadKeys(kUserNames), QStringList{QStringLiteral("bob")});  // No keeps everything
    program.dialogs.answers = {true};
    main.Button10Click();
    QVERIFY(!program.dialogs.questions.last().windowWasEnabled);
    QVERIFY(SettingsIni.IsEmpty());
    // Clearing the stored entries is not enough, as saving has to be off as well; the flag
    // therefore goes to 0 together with the empty settings.
    QCOMPARE(SaveSettings, 0);
    QVERIFY(main.isEnabled());
    QVERIFY(main.ui->ComboBox1->currentText().isEmpty() && main.ui->Edit1->text().isEmpty());
    QVERIFY(main.ui->Edit7->text().isEmpty() && !main.ui->CheckBox2->isChecked() && !main.ui->CheckBox12->isChecked());
    QCOMPARE(main.ui->Edit5->text(), QStringLiteral("4"));
    QCOMPARE(main.ui->Edit6->text(), QStringLiteral("12"));
    QVERIFY(!main.Timer1->isActive());
    QCOMPARE(main.ui->ComboBox1->count(), 0);
    QVERIFY(program.registry.values.isEmpty());  // the autostart entry went
  }

  void desktopShortcutOnceThenItExists() {
    Program program;
    TForm2& main = *program.form2();
    main.show();
    main.Button18Click();  // no desktop folder: nothing at all
    QVERIFY(program.dialogs.messages.isEmpty());
    QVERIFY(QDir().mkpath(program.ctx.desktopFolder));
    main.Button18Click();
    main.Button18Click();
    // Three clicks, two messages: the one without a desktop folder stayed silent, the next created
    // the link, and the last found it there.
    QCOMPARE(program.dialogs.messages.size(), 2);
    QCOMPARE(program.dialogs.messages[0].caption, QStringLiteral("Losmark 1.0"));
    QCOMPARE(program.dialogs.messages[0].text, QStringLiteral("Eine Verknüpfung auf dem Desktop wurde erstellt."));
    QCOMPARE(program.dialogs.messages[1].text, QStringLiteral("Eine Verknüpfung auf dem Desktop ist bereits vorhanden."));
    const QString entry = DesktopLinkPath(program.ctx.desktopFolder);
    // The entry has to be executable, as desktops commonly refuse to start one that is not.
    QCOMPARE(FileMode(entry), 0755);
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY(validate.waitForFinished(10000));
    // The validator reports problems as text, so empty output is required in addition to exit code
    // 0, which would let mere warnings pass.
    QCOMPARE(QString::fromUtf8(validate.readAll()), QString());
    QCOMPARE(validate.exitCode(), 0);
  }

  void desktopEntryQuotesTheProgramPath() {
    QCOMPARE(DesktopEntryText(QStringLiteral("/opt/a b/$x\"100%`\\losmark")),
             QByteArray("[Desktop Entry]\nType=Application\nName=Losmark 1.0\n"
                        "Exec=\"/opt/a b/\\\\$x\\\\\"100%%\\\\`\\\\\\\\losmark\"\n"));
  }

  void uninstallWritesAndStartsTheScriptThenEnds() {
    Program program;
    TForm2& main = *program.form2();
    main.show();
    QVERIFY(QDir().mkpath(program.ctx.desktopFolder));
    // Creates the desktop link, so the uninstall has one to remove.
    main.Button18Click();
    program.writeSettingsFile({QStringLiteral("[Optionen]"), QStringLiteral("Speichern=1")});
    // An entry that is not the program's own. It has to be the only one left after the uninstall.
    program.registry.values[QStringLiteral("x|y")] = QStringLiteral("kept");

    program.dialogs.answers = {false};  // No: nothing happens
    main.Button9Click();
    QVERIFY(!program.launcher.ended);
    QVERIFY(main.isEnabled());

    // The first Yes agrees to the uninstall itself, the second to deleting the settings file.
    program.dialogs.answers = {true, true};
    main.Button9Click();
    const QString script = program.folder.filePath(QStringLiteral("Losmark.sh"));
    // The script lies beside the program and takes its name with the ending replaced, as
    // "losmark.bin" gives "losmark.sh".
    QCOMPARE(UninstallScriptPath(QStringLiteral("/opt/losmark.bin")), QStringLiteral("/opt/losmark.sh"));
    QCOMPARE(program.dialogs.questions.last().text, QStringLiteral("Soll die Konfigurationsdatei auch gelöscht werden?"));
    QVERIFY(!QFile::exists(program.settingsFile()));
    QVERIFY(!QFile::exists(DesktopLinkPath(program.ctx.desktopFolder)));
    QCOMPARE(program.registry.values.keys(), QStringList{QStringLiteral("x|y")});
    QCOMPARE(program.launcher.program, QStringLiteral("/bin/sh"));
    // The first argument is the script for the shell to run. The script then sees the program's
    // path as $1, its own path as $2 and the id of the running process as $3.
    QCOMPARE(program.launcher.arguments,
             (QStringList{script, program.ctx.programPath, script, QString::number(QCoreApplication::applicationPid())}));
    QVERIFY(program.launcher.ended);
    // With -n the shell only parses the script, so its syntax is checked without deleting
    // anything.
    QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-n"), script}), 0);

    // The script itself against a copy and a process that has ended.
    QFile copy(program.ctx.programPath);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.close();
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForFinished());
    // processId() returns 0 once a process has finished, and 999999 is passed in that case.
    const qint64 pid = ended.processId() ? ended.processId() : 999999;
    QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {script, program.ctx.programPath, script, QString::number(pid)}), 0);
    QVERIFY(!QFile::exists(program.ctx.programPath));
    // The script removes itself last, after the program, and so leaves nothing behind in the
    // folder.
    QVERIFY(!QFile::exists(script));
  }

  void uninstallScriptThatCannotBeWrittenIsReported() {
    Program program;
    TForm2& main = *program.form2();
    main.show();
    // A path that is a directory cannot be opened for writing, which forces the error without
    // depending on access rights.
    QVERIFY(QDir().mkpath(program.folder.filePath(QStringLiteral("Losmark.sh"))));  // a folder in its place
    program.dialogs.answers = {true};
    main.Button9Click();
    QCOMPARE(program.dialogs.errors.size(), 1);
    QVERIFY(program.dialogs.errors[0].startsWith(QStringLiteral("E/A-Fehler")));
    // Without a script nothing may be ended: the program keeps running and its dialog is usable
    // again.
    QVERIFY(!program.launcher.ended);
    QVERIFY(main.isEnabled() && !main.isHidden());
  }
};

// The generated .moc file is included after the class, because a class with Q_OBJECT that is
// declared in a source file needs its meta-object code compiled in the same unit.
QTEST_MAIN(SideWindowsTest)
#include "tst_side_windows.moc"
