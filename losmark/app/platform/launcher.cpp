/*
 * Starts programs through QProcess and ends this one by making the event loop return 0.
 */
#include "losmark/app/platform/launcher.h"

#include <QCoreApplication>
#include <QProcess>

namespace losmark::platform {

bool ProcessLauncher::startDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

void ProcessLauncher::endProgram() { QCoreApplication::exit(0); }

}  // namespace losmark::platform
