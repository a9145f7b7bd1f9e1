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
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(win::EndSignalFd()), QSocketNotifier::Read,
                                       QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
    notifier->setEnabled(false);
    ActOnEndSignal();
  });
  SetEndRequestHook([] { return ProgramEndSignal() != 0; });
}

int ProgramEndSignal() {
  const int signal = win::EndSignal();
  if (signal != 0) ActOnEndSignal();
  return signal;
}
