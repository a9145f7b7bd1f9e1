#pragma once

#include <QObject>

class QSocketNotifier;

namespace losmark::platform {

// Reports the end of the desktop session: the session manager's request to save, and
// SIGTERM or SIGHUP. The program then closes the normal way, saving its settings.
class SessionEnd : public QObject {
  Q_OBJECT
 public:
  explicit SessionEnd(QObject* parent = nullptr);
  ~SessionEnd() override;

 signals:
  void ending();

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace losmark::platform
