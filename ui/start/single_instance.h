// One copy of DVWin per user: the first copy holds a lock (flock, dropped by the kernel however
// the process ends) in the user's runtime folder ($XDG_RUNTIME_DIR, else a private 0700 folder in
// the temporary folder) and listens beside it; a later copy asks it to come to the front.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLocalServer;

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // Takes the lock when it is free and, holding it, starts listening.
  TSingleInstance();
  ~TSingleInstance() override;

  // False when another copy holds the lock.
  bool IsFirst() const { return first_; }
  // For a later copy: asks the first one to come to the front.
  void RaiseFirstCopy() const;

  // The folder the lock and the socket live in (empty when none can be used safely).
  static QString RuntimeFolder();
  static QString LockPath();
  static QString SocketPath();

 private:
  void OnConnection();
  int lockFd_ = -1;
  bool first_ = true;
  QLocalServer* server_ = nullptr;
};

// The window a later copy brings to the front (restored when minimised, raised, activated);
// the windows register theirs as they appear. None: nothing happens.
void SetWindowToRaise(QWidget* window);
QWidget* WindowToRaise();
// What a request of a later copy does (also for tests).
void RaiseRegisteredWindow();
