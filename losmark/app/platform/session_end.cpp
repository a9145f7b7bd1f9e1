/*
 * Turns the session manager's request, SIGTERM and SIGHUP into the ending signal. The signal
 * handler writes a byte to signalPipe[0], and notifier_ reports it at signalPipe[1] in the event
 * loop, where emitting is allowed. The socket pair is made once per process and serves later
 * objects too.
 */
#include "losmark/app/platform/session_end.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace losmark::platform {

namespace {

// Signal handlers may only write to a descriptor; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[0], &byte, 1);
}

}  // namespace

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { emit ending(); });
  }
  // When this fails, no handler is installed and both signals keep their earlier effect.
  if (signalPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // Signals close together may be read at once and then give one ending.
    [[maybe_unused]] const ssize_t got = read(signalPipe[1], buffer, sizeof buffer);
    emit ending();
  });
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

SessionEnd::~SessionEnd() {
  // Once notifier_ is gone, nothing would read the handler's byte.
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

}  // namespace losmark::platform
