#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>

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

// A character of the text cannot be typed on this keyboard at all; nothing after it was
// typed. what() is UTF-8.
class TypingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Types text into whatever window has the keyboard focus.
class KeyTyper {
 public:
  virtual ~KeyTyper() = default;
  // One character per byte of the original text; the caller has already replaced what
  // the program's code page cannot hold. Throws TypingError.
  virtual void typeText(const QString& text) = 0;
};

// "Das Zeichen U+0001 kann nicht eingegeben werden."
TypingError UntypableCharacter(QChar c);

}  // namespace losmark::platform
