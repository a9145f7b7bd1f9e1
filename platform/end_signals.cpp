#include "platform/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace win {
namespace {

volatile std::sig_atomic_t noted = 0;
int pipeFds[2] = {-1, -1};

void NoteSignal(int signal) {
  const int savedErrno = errno;
  if (noted == 0) noted = signal;
  const char byte = 1;
  // A full pipe already says enough.
  [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

bool InstallEndSignals() {
  if (pipeFds[0] >= 0) return true;
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = &NoteSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls: a transfer that runs when the signal comes must finish, not fail.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    // A signal ignored on purpose (nohup, SIGINT of a job started in the background) stays so.
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  return true;
}

int EndSignalFd() { return pipeFds[0]; }

int EndSignal() { return noted; }

}  // namespace win
