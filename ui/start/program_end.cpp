#include "ui/start/program_end.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <initializer_list>

#include "engine/common/messages.h"
#include "engine/common/system_services.h"
#include "engine/disk/hdisk.h"
#include "platform/end_signals.h"

namespace {

// Nobody is left to answer: the answer that changes nothing.
class TEndingAnswers : public IMessageHandler {
 public:
  int Show(const TMessageBox& box) override {
    for (int id : {idbtn::Cancel, idbtn::No})
      if (std::find(box.Buttons.begin(), box.Buttons.end(), id) != box.Buttons.end()) return id;
    return idbtn::OK;
  }
  void ShowPlain(const std::string&) override {}
};

TEndingAnswers endingAnswers;
bool actedOn = false;
QSocketNotifier* endNotifier = nullptr;
int holds = 0;

void ActOnEndSignal() {
  if (actedOn) return;
  actedOn = true;
  StopSectorWrites();
  SetMessageHandler(&endingAnswers);
  QCoreApplication::exit(128 + win::EndSignal());
}

}  // namespace

void InstallProgramEnd() {
  if (!win::InstallEndSignals()) return;
  endNotifier = new QSocketNotifier(static_cast<qintptr>(win::EndSignalFd()), QSocketNotifier::Read,
                                    QCoreApplication::instance());
  QObject::connect(endNotifier, &QSocketNotifier::activated, endNotifier, [] {
    endNotifier->setEnabled(false);
    ActOnEndSignal();
  });
  // Only asks: the command line stops before its next operation, a copy cancels itself and ends
  // in order; acting on it (no more writes) follows when the command line has finished.
  SetEndRequestHook([] { return win::EndSignal() != 0; });
}

TEndSignalHold::TEndSignalHold() {
  if (holds++ == 0 && endNotifier) endNotifier->setEnabled(false);
}

TEndSignalHold::~TEndSignalHold() {
  if (--holds == 0 && endNotifier && !actedOn) endNotifier->setEnabled(true);
}

int ProgramEndSignal() {
  const int signal = win::EndSignal();
  if (signal != 0) ActOnEndSignal();
  return signal;
}
