// Hot keys and typing against a real X server (run under with_xvfb.sh): a key held by
// another client is refused without ending the program, a pressed hot key is reported,
// and typed text arrives exactly, also characters the keymap lacks.

#include "losmark/app/platform/x11_keyboard.h"

#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>

using namespace losmark::platform;

class X11KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // ctest runs it under with_xvfb.sh; by hand without an X server it has nothing to test, in CI
    // that is a fault of the run.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
      if (qgetenv("CI") == "true") QFAIL("no X server (with_xvfb.sh)");
      QSKIP("needs an X server (with_xvfb.sh)");
    }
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

  // A server with few spare keycodes: they are bound anew for each batch of the text,
  // and a server with none refuses the text with an error before typing any of it.
  void fewSpareKeycodesStillTypeEveryCharacter_data() {
    QTest::addColumn<int>("spares");
    QTest::addColumn<bool>("typed");
    QTest::newRow("three spares") << 3 << true;
    QTest::newRow("none") << 0 << false;
  }
  void fewSpareKeycodesStillTypeEveryCharacter() {
    QFETCH(int, spares);
    QFETCH(bool, typed);
    const QString text = QStringLiteral("àáâãäåæçèéêëìíîïðñòóôõöøùúûüý");
    QLineEdit target;
    target.show();
    target.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&target));
    target.setFocus();

    auto occupier = X11Connection::open();
    QVERIFY(occupier);
    const QList<int> taken = occupySpareKeycodes(occupier->display(), spares);
    auto connection = X11Connection::open();
    X11KeyTyper typer(connection, nullptr);
    QString error;
    try {
      typer.typeText(QStringLiteral("ab") + text);
    } catch (const TypingError& e) {
      error = QString::fromUtf8(e.what());
    }
    if (typed) {
      QVERIFY(error.isEmpty());
      QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("ab") + text, 8000);
    } else {
      QCOMPARE(error, QStringLiteral("Das Zeichen U+00E0 kann nicht eingegeben werden."));
      QTest::qWait(300);
      QCOMPARE(target.text(), QString());
    }
    freeKeycodes(occupier->display(), taken);
  }

 private:
  // Binds every empty keycode but `keep` to a keysym of its own; returns them.
  static QList<int> occupySpareKeycodes(Display* display, int keep) {
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    QList<int> empty;
    for (int code = minCode; code <= maxCode; ++code) {
      bool none = true;
      for (int i = 0; i < perCode; ++i) none = none && map[(code - minCode) * perCode + i] == NoSymbol;
      if (none) empty.append(code);
    }
    XFree(map);
    const QList<int> taken = empty.mid(0, qMax(0, int(empty.size()) - keep));
    for (const int code : taken) {
      KeySym sym[1] = {KeySym(0x1000000 + 0x4E00 + code)};  // CJK ideographs, not in the text
      XChangeKeyboardMapping(display, code, 1, sym, 1);
    }
    XSync(display, False);
    return taken;
  }
  static void freeKeycodes(Display* display, const QList<int>& codes) {
    for (const int code : codes) {
      KeySym sym[1] = {NoSymbol};
      XChangeKeyboardMapping(display, code, 1, sym, 1);
    }
    XSync(display, False);
  }
};

QTEST_MAIN(X11KeyboardTest)
#include "tst_x11_keyboard.moc"
