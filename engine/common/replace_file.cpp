#include "engine/common/replace_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/floppy_files.h"
#include "platform/private_file.h"

namespace fs = std::filesystem;

namespace {

TResult OpenErrorCode(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return rc::FolderNotOpened;
    case EACCES:
    case EPERM:
    case EROFS:
      return rc::AccessDenied;
    default:
      return rc::WriteError;
  }
}

// Exclusive creation, so an existing file of the same name is never reused; a file for the
// owner alone has mode 0600 from its creation on.
std::FILE* CreateTemporary(const fs::path& target, bool ownerOnly, fs::path& tmp, int& err) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = target;
    tmp += ".~" + std::to_string(stamp % 1000000007ULL) + "-" + std::to_string(counter++) + ".tmp";
    errno = 0;
    if (std::FILE* f = ownerOnly ? CreatePrivateFile(tmp.c_str()) : std::fopen(tmp.c_str(), "wbx")) return f;
    err = errno;
    if (err != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

TResult ReplaceFileContents(const std::string& path, std::string_view data, bool ownerOnly) {
  if (path.empty()) return rc::FileNotOpened;
  // A:\ and B:\ are the floppies of the device map; mtools puts the file there whole.
  if (floppy::IsFloppyPath(path)) return static_cast<TResult>(floppy::PutFile(path, data));
  const fs::path target(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) return rc::AccessDenied;

  fs::path tmp;
  int err = 0;
  std::FILE* f = CreateTemporary(target, ownerOnly, tmp, err);
  if (!f) return OpenErrorCode(err);

  bool ok = true;
  if (!data.empty()) ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (std::fflush(f) != 0) ok = false;
  if (std::fclose(f) != 0) ok = false;
  if (ok) {
    fs::rename(tmp, target, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove(tmp, ec);
    return rc::WriteError;
  }
  return rc::Ok;
}
