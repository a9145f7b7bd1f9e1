/*
 * Grabs global hot keys and types text as synthetic XTest key events, both over an X connection
 * that can be shared. X requests fail asynchronously, so onXError notes the first error and
 * syncAndTakeError fetches it after a round trip. X11HotKeys turns key presses that match its
 * grabs into activated signals. X11KeyTyper waits until the keyboard is released, maps the
 * characters to keysyms and presses their keys. Characters missing from the keymap are bound to
 * empty keycodes batch by batch, and a timer empties these again after typing.
 */
#include "losmark/app/platform/x11_keyboard.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

// X11 last: its macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace losmark::platform {

namespace {

// Errors of the program's own connections are noted here, never fatal. A BadAccess from
// a key that another client holds thus just leaves that key unused.
QList<Display*> ownDisplays;
int lastError = 0;
XErrorHandler previousHandler = nullptr;

// Xlib has one error handler per process, so errors of other displays, such as the toolkit's, go
// on to the handler that was there before. For own ones the first code stays until it is taken.
int onXError(Display* display, XErrorEvent* event) {
  if (ownDisplays.contains(display)) {
    if (!lastError) lastError = event->error_code;
    return 0;
  }
  return previousHandler ? previousHandler(display, event) : 0;
}

// NumLock has no fixed modifier bit; the row of the modifier map that lists its keycode tells
// which one it is. Row 4 (Mod2) gives 1 << 4 = 0x10. The result is 0 when no row lists it.
unsigned numLockMask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  for (int mod = 0; mod < 8 && numLock; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[mod * map->max_keypermod + k] == numLock) mask = 1u << mod;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

KeySym keysymOfQtKey(Qt::Key key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return XK_F1 + (key - Qt::Key_F1);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return XK_0 + (key - Qt::Key_0);
  return NoSymbol;
}

unsigned x11Modifiers(Qt::KeyboardModifiers modifiers) {
  unsigned mask = 0;
  if (modifiers & Qt::ControlModifier) mask |= ControlMask;
  if (modifiers & Qt::AltModifier) mask |= Mod1Mask;
  if (modifiers & Qt::ShiftModifier) mask |= ShiftMask;
  if (modifiers & Qt::MetaModifier) mask |= Mod4Mask;
  return mask;
}

// ä (0xE4) stays 0xE4, while € (0x20AC) becomes 0x010020AC. Control characters other than the five
// listed give NoSymbol, which typeText() rejects.
KeySym keysymOfCharacter(char32_t c) {
  switch (c) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0A:
    case 0x0D: return XK_Return;
    case 0x1B: return XK_Escape;
    default: break;
  }
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return NoSymbol;
  // Latin-1 keysyms equal their code points; the rest use the Unicode keysym range.
  if (c < 0x100) return c;
  return 0x01000000 | c;
}

}  // namespace

TypingError UntypableCharacter(QChar c) {
  const QString code = QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
  return TypingError(QStringLiteral("Das Zeichen U+%1 kann nicht eingegeben werden.").arg(code).toStdString());
}

std::shared_ptr<X11Connection> X11Connection::open() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  if (ownDisplays.isEmpty()) previousHandler = XSetErrorHandler(onXError);
  ownDisplays.append(display);
  return std::shared_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::~X11Connection() {
  // The display stays in ownDisplays until it is closed: an error raised while closing would
  // otherwise go to the previous handler.
  XCloseDisplay(display_);
  ownDisplays.removeAll(display_);
  if (ownDisplays.isEmpty()) XSetErrorHandler(previousHandler);
}

int X11Connection::syncAndTakeError() {
  // Waits for the server, so that errors of the requests sent before have reached onXError when
  // lastError is read. False keeps arrived events in the queue.
  XSync(display_, False);
  const int error = lastError;
  lastError = 0;
  return error;
}

X11HotKeys::X11HotKeys(std::shared_ptr<X11Connection> connection, QObject* parent)
    : HotKeys(parent), connection_(std::move(connection)) {
  notifier_ = new QSocketNotifier(ConnectionNumber(connection_->display()), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &X11HotKeys::processEvents);
}

X11HotKeys::~X11HotKeys() {
  for (const Grab& grab : grabs_) ungrab(grab);
  connection_->syncAndTakeError();
}

// X matches the modifiers of a grab exactly, so one hot key takes four grabs: without locks, with
// CapsLock, with NumLock and with both. It counts as registered only if none of them raised an
// error.
bool X11HotKeys::registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) {
  Display* display = connection_->display();
  const KeySym keysym = keysymOfQtKey(key);
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (!keycode) return false;
  const Grab grab{id, keycode, x11Modifiers(modifiers)};
  const unsigned numLock = numLockMask(display);
  const Window root = DefaultRootWindow(display);
  // Clears errors left by earlier requests; they would be taken for a failed grab below.
  connection_->syncAndTakeError();
  for (const unsigned extra : {0u, unsigned(LockMask), numLock, numLock | LockMask}) {
    XGrabKey(display, keycode, grab.modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
  }
  if (connection_->syncAndTakeError() != 0) {
    // Some of the four grabs may have succeeded and would go on swallowing the key.
    ungrab(grab);
    connection_->syncAndTakeError();
    return false;
  }
  grabs_.append(grab);
  return true;
}

void X11HotKeys::ungrab(const Grab& grab) {
  Display* display = connection_->display();
  const unsigned numLock = numLockMask(display);
  for (const unsigned extra : {0u, unsigned(LockMask), numLock, numLock | LockMask}) {
    XUngrabKey(display, grab.keycode, grab.modifiers | extra, DefaultRootWindow(display));
  }
}

void X11HotKeys::unregisterHotKey(int id) {
  for (qsizetype i = grabs_.size() - 1; i >= 0; --i) {
    if (grabs_[i].id != id) continue;
    ungrab(grabs_[i]);
    grabs_.removeAt(i);
  }
  connection_->syncAndTakeError();
}

void X11HotKeys::processEvents() {
  Display* display = connection_->display();
  const unsigned ignored = LockMask | numLockMask(display);
  QList<int> fired;
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type != KeyPress) continue;
    // Leaves only Shift, Ctrl, Alt and Super to compare. With NumLock at 0x10, Ctrl+Alt arrives as
    // 0x1C and becomes 0x0C, the value stored in the grab.
    const unsigned state = event.xkey.state & ~ignored & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    for (const Grab& grab : grabs_) {
      if (int(event.xkey.keycode) == grab.keycode && state == grab.modifiers) fired.append(grab.id);
    }
  }
  // Emitted after reading: a handler may type, which reads the connection itself.
  for (const int id : fired) emit activated(id);
}

X11KeyTyper::X11KeyTyper(std::shared_ptr<X11Connection> connection, X11HotKeys* hotKeys)
    : connection_(std::move(connection)), hotKeys_(hotKeys) {
  // The last spares stay bound for a second after typing, so that a client reading the map late
  // still finds their characters.
  releaseTimer_.setSingleShot(true);
  releaseTimer_.setInterval(1000);
  QObject::connect(&releaseTimer_, &QTimer::timeout, [this] { releaseSpares(); });
}

X11KeyTyper::~X11KeyTyper() { releaseSpares(); }

bool X11KeyTyper::available(_XDisplay* display) {
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(display, &event, &error, &major, &minor);
}

// Polls the server's bitmap of pressed keys (32 bytes, one bit per keycode) and blocks the calling
// thread meanwhile. After 3 seconds it gives up, and typeText() then types nothing.
bool X11KeyTyper::waitUntilKeysReleased() {
  // While the hot key is down its grab holds the keyboard, and Ctrl+Alt would still be
  // applied to every key sent.
  Display* display = connection_->display();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 3000) {
    char keys[32];
    XQueryKeymap(display, keys);
    bool anyDown = false;
    for (const char byte : keys) anyDown = anyDown || byte != 0;
    if (!anyDown) {
      QThread::msleep(20);  // lets the server finish the grab's release
      return true;
    }
    QThread::msleep(10);
  }
  return false;
}

// The checks made before typing_ is set throw with nothing typed yet. typing_ turns away a second
// call that comes in through the event loop of settle().
void X11KeyTyper::typeText(const QString& text) {
  if (text.isEmpty() || typing_) return;
  Display* display = connection_->display();
  if (!available(display) || !waitUntilKeysReleased()) return;
  // Also stops the timer, which could otherwise fire inside settle() and empty keycodes in use.
  releaseSpares();

  QList<unsigned long> keysyms;
  for (const QChar c : text) {
    const KeySym keysym = keysymOfCharacter(c.unicode());
    if (keysym == NoSymbol) throw UntypableCharacter(c);
    keysyms.append(keysym);
  }
  pool_ = emptyKeycodes();
  if (pool_.isEmpty()) {
    for (qsizetype i = 0; i < keysyms.size(); ++i) {
      if (!findKey(keysyms[i]).keycode) throw UntypableCharacter(text[i]);
    }
  }
  typing_ = true;

  Window target = 0, focus = 0;
  int revert = 0;
  XGetInputFocus(display, &target, &revert);
  // The text goes in batches of as many missing characters as there are spare keycodes;
  // the spares are bound anew for each batch.
  qsizetype pos = 0;
  while (pos < keysyms.size()) {
    QList<unsigned long> missing;
    qsizetype end = pos;
    // A batch ends before the first missing character that has no spare left. With two spares and
    // α, β and γ missing, "αβαγ" splits into "αβα" and "γ": the repeated α needs no second
    // keycode.
    for (; end < keysyms.size(); ++end) {
      const unsigned long keysym = keysyms[end];
      if (missing.contains(keysym) || findKey(keysym).keycode) continue;
      if (missing.size() == pool_.size()) break;
      missing.append(keysym);
    }
    if (end == pos) {
      typing_ = false;
      releaseSpares();
      throw UntypableCharacter(text[pos]);  // the keyboard has no spare keycode at all
    }
    // Clients may not have read the keys of the previous batch yet; rebinding their keycodes now
    // would turn them into other characters.
    if (pos > 0 && !missing.isEmpty()) settle();
    bindMissing(missing);
    for (; pos < end; ++pos) {
      // The rest of a password must never land in a window that took the focus meanwhile.
      XGetInputFocus(display, &focus, &revert);
      if (focus != target) {
        pos = keysyms.size();
        break;
      }
      const unsigned long keysym = keysyms[pos];
      press(spares_.contains(keysym) ? Key{spares_.value(keysym), false} : findKey(keysym));
    }
  }
  typing_ = false;
  connection_->syncAndTakeError();
  if (!spares_.isEmpty()) releaseTimer_.start();
  // The calls above may have read hot key events into Xlib's queue, where the socket notifier no
  // longer sees them.
  if (hotKeys_) hotKeys_->processEvents();
}

// Looks only at the current layout group and at levels 0 and 1. A character that needs AltGr thus
// counts as missing and goes through a spare.
X11KeyTyper::Key X11KeyTyper::findKey(unsigned long keysym) {
  Display* display = connection_->display();
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  // A spare bound for an earlier batch turns up here too, but is about to carry another character,
  // so it must not pass for a regular key.
  if (!keycode || pool_.contains(keycode)) return {};
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  for (int level = 0; level < 2; ++level) {
    if (XkbKeycodeToKeysym(display, keycode, state.group, level) != keysym) continue;
    bool shift = level == 1;
    KeySym lower = 0, upper = 0;
    XConvertCase(keysym, &lower, &upper);
    // With CapsLock on, "a" needs Shift and "A" does not, while "!" on level 1 still does.
    if ((state.locked_mods & LockMask) && lower != upper) shift = !shift;  // CapsLock inverts letters only
    return {keycode, shift};
  }
  return {};
}

QList<int> X11KeyTyper::emptyKeycodes() {
  Display* display = connection_->display();
  int minCode = 0, maxCode = 0, perCode = 0;
  XDisplayKeycodes(display, &minCode, &maxCode);
  KeySym* map = XGetKeyboardMapping(display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
  QList<int> codes;
  if (!map) return codes;
  for (int code = maxCode; code >= minCode; --code) {
    bool empty = true;
    for (int i = 0; i < perCode; ++i) empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
    if (empty) codes.append(code);
  }
  XFree(map);
  return codes;
}

void X11KeyTyper::bindMissing(const QList<unsigned long>& keysyms) {
  if (keysyms.isEmpty()) return;
  Display* display = connection_->display();
  // spares_ covers the current batch only. bound_ also keeps the keycodes of earlier batches, so
  // that releaseSpares() empties those the last batch did not reuse.
  spares_.clear();
  for (qsizetype i = 0; i < keysyms.size() && i < pool_.size(); ++i) {
    // With the keysym on both levels the key gives the character with or without Shift.
    KeySym binding[2] = {keysyms[i], keysyms[i]};
    XChangeKeyboardMapping(display, pool_[i], 2, binding, 1);
    spares_.insert(keysyms[i], pool_[i]);
    bound_.insert(pool_[i], keysyms[i]);
  }
  XSync(display, False);
  QThread::msleep(50);  // clients read the new map before the keys arrive
}

void X11KeyTyper::settle() {
  XSync(connection_->display(), False);
  // The program's own windows are clients too: their events must run meanwhile.
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
}

void X11KeyTyper::releaseSpares() {
  releaseTimer_.stop();
  spares_.clear();
  if (bound_.isEmpty()) return;
  Display* display = connection_->display();
  for (auto it = bound_.cbegin(); it != bound_.cend(); ++it) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display, it.key(), 2, none, 1);
  }
  bound_.clear();
  connection_->syncAndTakeError();
}

void X11KeyTyper::press(const Key& key) {
  Display* display = connection_->display();
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  const bool useShift = key.shift && shift;
  if (useShift) XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, key.keycode, True, CurrentTime);
  XTestFakeKeyEvent(display, key.keycode, False, CurrentTime);
  if (useShift) XTestFakeKeyEvent(display, shift, False, CurrentTime);
  XSync(display, False);
}

}  // namespace losmark::platform
