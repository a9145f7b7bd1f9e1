#pragma once

#include <QString>

namespace losmark::platform {

// Guards against a second running copy of the program.
class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // True when no other copy holds the claim; the claim lasts as long as this object.
  virtual bool claim() = 0;
};

// A lock file in the user's runtime folder, held with flock(): the kernel drops
// the lock when the process ends, however it ends.
class FileLockSingleInstance : public SingleInstance {
 public:
  explicit FileLockSingleInstance(const QString& name);
  ~FileLockSingleInstance() override;
  FileLockSingleInstance(const FileLockSingleInstance&) = delete;
  FileLockSingleInstance& operator=(const FileLockSingleInstance&) = delete;

  bool claim() override;

  // $XDG_RUNTIME_DIR, or a private folder in the temporary folder when it is unset.
  static QString runtimeFolder();

 private:
  QString name_;
  int fd_ = -1;
};

}  // namespace losmark::platform
