// Hot keys and typing against a real X server (run under with_xvfb.sh): a key held by
// another client is refused without ending the program, a pressed hot key is reported,
// and typed text arrives exactly, also characters the keymap lacks.

#include "losmark/app/platform/x11_keyboard.h"

#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace losmark::platform;

class X11KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X server (with_xvfb.sh)");
  }

  void keyHeldByAnotherClientIsRefused() {
    auto first = X11Connection::open();
    auto second = X11Connection::open();
    QVERIFY(first && second);
    X11HotKeys holder(first);
    X11HotKeys latecomer(second);
    QVERIFY(holder.registerHotKey(1, Qt::ControlModifier | Qt::AltModifier, Qt::Key_F9));
    QVERIFY(!latecomer.registerHotKey(1, Qt::ControlModifier | Qt::AltModifier, Qt::Key_F9));
    QVERIFY(latecomer.registerHotKey(2, Qt::ControlModifier | Qt::AltModifier, Qt::Key_F8));

    // The holder still gets its key, with NumLock on as well.
    QSignalSpy fired(&holder, &HotKeys::activated);
    QVERIFY(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Num_Lock"),
                                                          QStringLiteral("ctrl+alt+F9"), QStringLiteral("Num_Lock")}) == 0);
    QVERIFY(fired.wait(3000));
    QCOMPARE(fired.value(0).value(0).toInt(), 1);
  }

  void typedTextArrivesInTheFocusedWindow_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("capitals and digits") << "hBhMI7Mi05";
    QTest::newRow("punctuation and blanks") << "a b!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    QTest::newRow("not on the keymap") << QStringLiteral("Jörg ß €");
  }
  void typedTextArrivesInTheFocusedWindow() {
    QFETCH(QString, text);
    QLineEdit target;
    target.setWindowTitle(QStringLiteral("target"));
    target.show();
    target.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&target));
    target.setFocus();

    auto connection = X11Connection::open();
    QVERIFY(connection);
    X11KeyTyper typer(connection, nullptr);
    typer.typeText(text);
    QTRY_COMPARE_WITH_TIMEOUT(target.text(), text, 5000);
  }
};

QTEST_MAIN(X11KeyboardTest)
#include "tst_x11_keyboard.moc"
