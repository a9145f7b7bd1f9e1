// Keys as the user presses them, for the window tests: they reach the focused widget of the active
// window, and Tab moves the focus only there.
#pragma once
#include <QApplication>
#include <QStringList>
#include <QtTest>

namespace dvtest {

inline void ActivateWindow(QWidget& window) {
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QTRY_COMPARE(QApplication::activeWindow(), &window);
}

// "Tab", "Enter", "Esc", "Space", "Up", "Insert", or a text to type.
inline void PressKeys(const QStringList& keys) {
  static const QMap<QString, Qt::Key> named = {{"Tab", Qt::Key_Tab},     {"Enter", Qt::Key_Return}, {"Esc", Qt::Key_Escape},
                                               {"Space", Qt::Key_Space}, {"Up", Qt::Key_Up},        {"Insert", Qt::Key_Insert}};
  for (const QString& key : keys) {
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(focused, qPrintable("no focus for " + key));
    if (named.contains(key)) QTest::keyClick(focused, named.value(key));
    else QTest::keyClicks(focused, key);
  }
}

}  // namespace dvtest
