// The Qt message box: buttons, Help that keeps the box open, Escape, and the handler's answers.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "engine/common/messages.h"
#include "engine/common/text_convert.h"
#include "ui/message_dialog.h"
#include "ui/qt_message_handler.h"

namespace {

// Runs `step` on the modal box as soon as it is shown; closes every box after a few seconds so
// that a broken step can never leave a test waiting.
void WhenBoxShows(std::function<void(TMessageDialog*)> step) {
  // The timer has to exist before the blocking call, because the step can run only from the event
  // loop inside that call.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, step] {
    if (auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget())) {
      // Stopping before the step makes it run once, even if the step itself processes events. The
      // timer is inside its own signal here, so it is deleted later rather than at once.
      poll->stop();
      poll->deleteLater();
      step(box);
    }
  });
  poll->start();
  QTimer::singleShot(5000, [] {
    if (auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget())) box->done(-1);
  });
}

QStringList ButtonTexts(const TMessageDialog& dialog) {
  QStringList texts;
  // The order of this list fixes the order of the result, whatever the layout on screen; buttons
  // the box lacks are left out.
  for (int id : {idbtn::Yes, idbtn::No, idbtn::OK, idbtn::Cancel})
    if (QPushButton* b = dialog.Button(id)) texts << b->text();
  return texts;
}

}  // namespace

// Calls that show a box block until it closes, so each test that drives one queues its clicks or
// keys with WhenBoxShows first and checks the returned answer afterwards.
class MessageDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { SetMessageHandler(&handler_); }
  void cleanup() {
    // The help hook of one test captures a local variable by reference, so it must not stay
    // installed once that test has returned.
    SetMessageHandler(nullptr);
    SetHelpHook(nullptr);
  }

  void showsTextCaptionAndButtons() {
    TMessageDialog dialog(BuildMessageBox(Utf8ToCp1252("Änderungen speichern? & mehr"),
                                          mbkind::Confirmation, 11, 0));
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Bestätigung"));
    // The ampersand in the message comes back as typed, while in button texts it marks the
    // shortcut letter.
    QCOMPARE(dialog.Text(), QString::fromUtf8("Änderungen speichern? & mehr"));
    QCOMPARE(ButtonTexts(dialog), (QStringList{"&Ja", "&Nein", "Abbrechen"}));
    QVERIFY(dialog.HelpButton() == nullptr);
    QVERIFY(dialog.Button(idbtn::Yes)->isDefault());

    // Yes is asked for together with OK but without No, and only OK is expected to remain.
    TMessageDialog reduced(BuildMessageBox("x", mbkind::Warning, mbbtn::Yes | mbbtn::OK, 0));
    QCOMPARE(ButtonTexts(reduced), QStringList{"OK"});
  }

  void helpButtonCallsHelpAndKeepsTheBoxOpen() {
    QList<int> contexts;
    SetHelpHook([&](std::int32_t context) { contexts << context; });
    bool openAfterHelp = false;
    WhenBoxShows([&](TMessageDialog* box) {
      // A failed check leaves only this lambda, so the box then stays open until the five-second
      // timer ends it.
      QVERIFY(box->HelpButton() != nullptr);
      QCOMPARE(box->HelpButton()->text(), QString("Hilfe"));
      QTest::mouseClick(box->HelpButton(), Qt::LeftButton);
      // The delay gives the event loop time to act on the Help click before visibility is read.
      // The box pointer is copied because the lambda's parameter is gone by then; the flag
      // outlives the call, which is still blocked in ShowError.
      QTimer::singleShot(50, [&, box] {
        openAfterHelp = box->isVisible();
        QTest::mouseClick(box->Button(idbtn::OK), Qt::LeftButton);
      });
    });
    ShowError(9, rc::AccessDenied, "C:");
    QCOMPARE(contexts, QList<int>{351});
    QVERIFY(openAfterHelp);
  }

  void answersAreTheButtonsPressed() {
    WhenBoxShows([](TMessageDialog* box) { QTest::mouseClick(box->Button(idbtn::No), Qt::LeftButton); });
    QCOMPARE(ShowMessageBox("Frage", mbkind::Confirmation, 11), idbtn::No);

    // Escape answers Cancel where the box has that button; the next case has only OK, and there
    // Escape counts as OK.
    WhenBoxShows([](TMessageDialog* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(ShowMessageBox("Frage", mbkind::Confirmation, 11), idbtn::Cancel);

    WhenBoxShows([](TMessageDialog* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(ShowMessageBox("Hinweis", mbkind::Information, mbbtn::OK), idbtn::OK);

    WhenBoxShows([](TMessageDialog* box) { QTest::keyClick(box, Qt::Key_Return); });
    QCOMPARE(ShowMessageBox("Weiter?", mbkind::Warning, 12), idbtn::OK);
  }

  void yesNoBoxIgnoresEscape() {
    bool openAfterEscape = false;
    WhenBoxShows([&](TMessageDialog* box) {
      QTest::keyClick(box, Qt::Key_Escape);
      // Neither Escape nor closing the window may end a box that offers only Yes and No, so it
      // must still be visible until Yes is clicked.
      box->close();
      openAfterEscape = box->isVisible();
      QTest::mouseClick(box->Button(idbtn::Yes), Qt::LeftButton);
    });
    QCOMPARE(ShowMessageBox("Ja oder nein?", mbkind::Confirmation, mbbtn::Yes | mbbtn::No), idbtn::Yes);
    QVERIFY(openAfterEscape);
  }

  void plainStartUpBox() {
    SetApplicationTitle("Dorvane");
    QString text, title;
    WhenBoxShows([&](TMessageDialog* box) {
      text = box->Text();
      title = box->windowTitle();
      QCOMPARE(ButtonTexts(*box), QStringList{"OK"});
      QTest::mouseClick(box->Button(idbtn::OK), Qt::LeftButton);
    });
    ShowPlainMessage("The file /tmp/Übung/dvwin.DBG was written!");
    // The title is shared by the whole program, so it is reset before the comparisons, which would
    // leave the function early on failure.
    SetApplicationTitle("");
    QCOMPARE(text, QString::fromUtf8("The file /tmp/Übung/dvwin.DBG was written!"));
    QCOMPARE(title, QString("Dorvane"));
  }

 private:
  TQtMessageHandler handler_;
};

QTEST_MAIN(MessageDialogTest)
#include "message_dialog_test.moc"
