/*
 * Provides a per-user temporary folder and files that stay locked while in use. The lock is the
 * sign between running copies: LockedFile holds an exclusive flock on its open descriptor, and
 * FileLocked probes for it before DeleteUnlockedFile removes anything. Create must succeed before
 * Write, and Release or the destructor ends the lock but leaves the file in place.
 */
#include "platform/library_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace win {

std::string PrivateTempFolder(std::string* refusal) {
  auto refuse = [refusal](const std::string& folder, const std::string& reason) {
    if (refusal) *refusal = folder + ": " + reason;
    return std::string();
  };
  std::string base;
  if (const char* t = std::getenv("TMPDIR"); t && *t) {
    base = t;
  } else {
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec).string();
    if (ec) return refuse("the temporary folder", ec.message());
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const uid_t uid = ::geteuid();
  std::string folder = base + "/dvwin-" + std::to_string(uid);
  // A folder that exists already is accepted here and judged by the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return refuse(folder, std::strerror(errno));
  struct stat st;
  // lstat describes a link itself, not its target, which the link check needs.
  if (::lstat(folder.c_str(), &st) != 0) return refuse(folder, std::strerror(errno));
  // Anybody who could swap the library between writing and loading it could run code as us.
  if (S_ISLNK(st.st_mode)) return refuse(folder, "a link, not a folder");
  if (!S_ISDIR(st.st_mode)) return refuse(folder, "not a folder");
  if (st.st_uid != uid) return refuse(folder, "owned by user " + std::to_string(st.st_uid));
  // Any permission bit for group or others refuses the folder: 0750 leaves 050.
  if ((st.st_mode & 077) != 0) return refuse(folder, "open to other users");
  return folder + "/";
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool FileLocked(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock conflicts only with an exclusive one, so probes do not disturb each other;
  // closing the descriptor drops it.
  bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

bool DeleteUnlockedFile(const std::string& path) {
  if (FileLocked(path)) return false;
  return ::unlink(path.c_str()) == 0;
}

LockedFile::Result LockedFile::Create(const std::string& path) {
  Release();
  // Locked before it gets its name, so that no other copy ever sees it unlocked and deletes it.
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Result::Failed;
  ::fchmod(fd, 0600);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Result::Failed;
  }
  // link fails when the name is taken, where rename would replace the file.
  const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
  // Saved at once, because the unlink below may change errno.
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!linked) {
    ::close(fd);
    return linkError == EEXIST ? Result::Exists : Result::Failed;
  }
  fd_ = fd;
  return Result::Ok;
}

bool LockedFile::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void LockedFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace win
