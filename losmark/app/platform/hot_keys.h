#pragma once

#include <QObject>
#include <QString>

namespace losmark::platform {

// Keys that work in every program of the desktop.
class HotKeys : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // False when the key cannot be had (another program holds it); such a key does nothing.
  virtual bool registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) = 0;
  virtual void unregisterHotKey(int id) = 0;

 signals:
  void activated(int id);
};

// Types text into whatever window has the keyboard focus.
class KeyTyper {
 public:
  virtual ~KeyTyper() = default;
  // One character per byte of the original text; the caller has already replaced what
  // the program's code page cannot hold.
  virtual void typeText(const QString& text) = 0;
};

}  // namespace losmark::platform
