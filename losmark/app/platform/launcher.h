#pragma once

#include <QString>
#include <QStringList>

namespace losmark::platform {

// Starts a program apart from this one, and ends this program at once.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // The program with its arguments, no shell between; false when it cannot start.
  virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
  // Leaves the event loop without the normal exit: the windows are then destroyed, the
  // settings are not saved.
  virtual void endProgram() = 0;
};

class ProcessLauncher : public Launcher {
 public:
  bool startDetached(const QString& program, const QStringList& arguments) override;
  void endProgram() override;
};

}  // namespace losmark::platform
