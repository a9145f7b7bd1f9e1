#pragma once

#include "losmark/app/platform/hot_keys.h"

#include <QHash>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

struct _XDisplay;

namespace losmark::platform {

// The program's own connection to the X server for hot keys and typing, apart from the
// one of the widget toolkit. Errors on it never end the program.
class X11Connection {
 public:
  // Null when $DISPLAY names no reachable server.
  static std::shared_ptr<X11Connection> open();
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  _XDisplay* display() const { return display_; }
  // Sends everything and returns the first X error code raised meanwhile (0: none).
  int syncAndTakeError();

 private:
  explicit X11Connection(_XDisplay* display) : display_(display) {}
  _XDisplay* display_;
};

// Passive grabs on the root window, for every combination of NumLock and CapsLock.
class X11HotKeys : public HotKeys {
  Q_OBJECT
 public:
  explicit X11HotKeys(std::shared_ptr<X11Connection> connection, QObject* parent = nullptr);
  ~X11HotKeys() override;
  bool registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) override;
  void unregisterHotKey(int id) override;
  // Handles the events that have arrived on the connection.
  void processEvents();

 private:
  struct Grab {
    int id;
    int keycode;
    unsigned modifiers;
  };
  void ungrab(const Grab& grab);

  std::shared_ptr<X11Connection> connection_;
  QSocketNotifier* notifier_ = nullptr;
  QList<Grab> grabs_;
};

// XTest key events into the focused window, one key per character.
class X11KeyTyper : public KeyTyper {
 public:
  // hotKeys gets the events that arrive while typing (may be null).
  X11KeyTyper(std::shared_ptr<X11Connection> connection, X11HotKeys* hotKeys);
  ~X11KeyTyper() override;
  void typeText(const QString& text) override;
  static bool available(_XDisplay* display);

 private:
  struct Key {
    int keycode = 0;
    bool shift = false;
  };
  bool waitUntilKeysReleased();
  // Where a keysym is on the keymap (Shift for level 2); 0 when it is not there. The
  // spare keycodes count only through spares_.
  Key findKey(unsigned long keysym);
  // Keycodes without any keysym: they carry the characters the keymap lacks.
  QList<int> emptyKeycodes();
  // Binds spare keycodes to the keysyms that the keymap lacks, for a whole batch of the
  // text: a client may read the changed map only after the keys have arrived.
  void bindMissing(const QList<unsigned long>& keysyms);
  // Lets every client handle the keys sent so far before the spares change again.
  void settle();
  void releaseSpares();
  void press(const Key& key);

  std::shared_ptr<X11Connection> connection_;
  X11HotKeys* hotKeys_;
  QList<int> pool_;                   // the spare keycodes of the current typing
  QHash<unsigned long, int> spares_;  // keysym -> keycode bound for the moment
  QHash<int, unsigned long> bound_;   // keycode -> keysym, as left by the last binding
  QTimer releaseTimer_;
  bool typing_ = false;
};

}  // namespace losmark::platform
