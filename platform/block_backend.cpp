/*
 * Serves byte-range reads, writes, flushes and range locks over a file or block device, over
 * memory, and through a wrapper that injects faults. The two real stores check bounds before
 * moving bytes, and writes check for read-only even before that; the count goes to done and a
 * Windows error to err. File locks live on descriptors of their own, apart from the one used for
 * transfers. The wrapper decides on a fault before it calls the inner store and logs only what got
 * through.
 */
#include "platform/block_backend.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/win_types.h"

namespace win {

namespace {
// The direction matters: EACCES becomes ERROR_WRITE_PROTECT for a write but ERROR_ACCESS_DENIED
// for a read.
std::uint32_t WinErrorFromErrno(int e, bool write) {
  switch (e) {
    case EROFS:
    case EPERM:
    case EACCES: return write ? ERROR_WRITE_PROTECT : ERROR_ACCESS_DENIED;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEDIUM:
    case ENXIO: return ERROR_NOT_READY;
    default: return write ? ERROR_WRITE_FAULT : ERROR_READ_FAULT;
  }
}

// The file behind a loop device, as the kernel gives it; none for another device or a loop
// device without one.
std::optional<std::pair<dev_t, ino_t>> LoopBackingFile(int fd, dev_t number) {
  if (major(number) != LOOP_MAJOR) return std::nullopt;
  loop_info64 info {};
  if (::ioctl(fd, LOOP_GET_STATUS64, &info) != 0) return std::nullopt;
  // The kernel encodes the file system's number in the 32-bit form (12-bit major, 20-bit minor).
  const auto encoded = info.lo_device;
  // Example: 0x100803 gives major 8 and minor 0x103, the minor's low byte coming from bits 0-7 and
  // its rest from bit 20 up. Rebuilding a dev_t makes the value comparable with st_dev of an image
  // file.
  const dev_t device = makedev((encoded & 0xfff00) >> 8, (encoded & 0xff) | ((encoded >> 12) & 0xfff00));
  return std::pair{device, static_cast<ino_t>(info.lo_inode)};
}

// A transfer that runs past the end of the store fails as Windows fails it on a device.
bool BeyondEnd(std::uint64_t offset, std::size_t n, std::uint64_t size) {
  // Subtracting instead of adding offset and n avoids wrap-around. With size 1000 and offset 900,
  // n = 100 passes and 101 fails.
  return offset > size || n > size - offset;
}
}  // namespace

std::shared_ptr<FileBackend> FileBackend::Open(const std::string& path, std::string& error) {
  std::shared_ptr<FileBackend> b(new FileBackend());
  b->path_ = path;
  b->fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  // Only a refusal of write access leads to the read-only attempt; a missing file, for example,
  // fails with the first open's errno.
  if (b->fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    b->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    b->readOnly_ = true;
  }
  if (b->fd_ < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(b->fd_, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (S_ISBLK(st.st_mode)) {
    b->blockDevice_ = true;
    b->blockNumber_ = st.st_rdev;
    // A loop device thus carries two identities, its own device number and its backing file, and
    // SameStoreAs can match on either.
    if (auto backing = LoopBackingFile(b->fd_, st.st_rdev)) b->file_ = FileId{backing->first, backing->second};
    int logical = 0;
    if (::ioctl(b->fd_, BLKSSZGET, &logical) != 0 || logical != 512) {
      error = path + ": logical sector size " + std::to_string(logical) + " bytes; only 512-byte sectors are supported";
      return nullptr;
    }
    std::uint64_t bytes = 0;
    // st_size does not give the capacity of a block device, so the kernel is asked for it.
    if (::ioctl(b->fd_, BLKGETSIZE64, &bytes) != 0) {
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    b->size_ = bytes;
  } else if (S_ISREG(st.st_mode)) {
    b->size_ = static_cast<std::uint64_t>(st.st_size);
    b->file_ = FileId{st.st_dev, st.st_ino};
  } else {
    error = path + ": neither a disk image nor a block device";
    return nullptr;
  }
  return b;
}

bool FileBackend::SameStoreAs(const FileBackend& other) const {
  if (blockDevice_ && other.blockDevice_ && blockNumber_ == other.blockNumber_) return true;
  return file_ && other.file_ && *file_ == *other.file_;
}

FileBackend::~FileBackend() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
// Moves all n bytes with pread/pwrite, resuming after short transfers and interruptions.
template <typename Op>
bool MoveAll(Op op, std::size_t n, std::size_t& done, std::uint32_t& err, bool write) {
  while (done < n) {
    ssize_t r = op(done);
    if (r < 0) {
      // done has not moved, so the retry repeats the same piece.
      if (errno == EINTR) continue;
      err = WinErrorFromErrno(errno, write);
      return false;
    }
    // End of file ends the loop without an error, so a true result can come with done below n; the
    // caller has to compare them.
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return true;
}
}  // namespace

bool FileBackend::Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) {
  done = 0;
  if (BeyondEnd(offset, n, size_)) { err = ERROR_INVALID_PARAMETER; return false; }
  auto* p = static_cast<std::uint8_t*>(data);
  // pread and pwrite take their position as an argument, so users of the shared fd_ do not disturb
  // each other through a file position.
  return MoveAll([&](std::size_t at) { return ::pread(fd_, p + at, n - at, static_cast<off_t>(offset + at)); },
                 n, done, err, false);
}

bool FileBackend::Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) {
  done = 0;
  if (readOnly_) { err = ERROR_WRITE_PROTECT; return false; }
  if (BeyondEnd(offset, n, size_)) { err = ERROR_INVALID_PARAMETER; return false; }
  auto* p = static_cast<const std::uint8_t*>(data);
  return MoveAll([&](std::size_t at) { return ::pwrite(fd_, p + at, n - at, static_cast<off_t>(offset + at)); },
                 n, done, err, true);
}

bool FileBackend::Flush(std::uint32_t& err) {
  if (readOnly_) return true;
  while (::fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    err = WinErrorFromErrno(errno, true);
    return false;
  }
  return true;
}

// A lock holder gets its own open file description, so that OFD locks of two holders of the
// same range conflict, also across processes, while different ranges of one disk do not.
bool FileBackend::LockRange(std::uint64_t offset, std::uint64_t length, int& lockId) {
  // Ranges are half-open: 0-100 and 100-200 do not overlap. This check is what separates holders
  // of a read-only file within this object, as their shared OFD locks would not conflict.
  for (const HeldRange& h : held_)
    if (offset < h.offset + h.length && h.offset < offset + length) return false;
  int fd = ::open(path_.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return false;
  // Zero initialisation also sets l_pid to 0, which the OFD lock commands require.
  struct flock fl {};
  fl.l_type = readOnly_ ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    ::close(fd);
    return false;
  }
  // The descriptor serves as the lock's id and must stay open as long as the lock is held; closing
  // it in UnlockRange releases the lock.
  lockId = fd;
  held_.push_back({fd, offset, length});
  return true;
}

void FileBackend::UnlockRange(int lockId) {
  if (lockId < 0) return;
  std::erase_if(held_, [&](const HeldRange& h) { return h.id == lockId; });
  ::close(lockId);
}

bool MemoryBackend::Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) {
  done = 0;
  if (BeyondEnd(offset, n, bytes_.size())) { err = ERROR_INVALID_PARAMETER; return false; }
  std::memcpy(data, bytes_.data() + offset, n);
  done = n;
  return true;
}

bool MemoryBackend::Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) {
  done = 0;
  if (readOnly_) { err = ERROR_WRITE_PROTECT; return false; }
  if (BeyondEnd(offset, n, bytes_.size())) { err = ERROR_INVALID_PARAMETER; return false; }
  std::memcpy(bytes_.data() + offset, data, n);
  done = n;
  return true;
}

bool MemoryBackend::LockRange(std::uint64_t offset, std::uint64_t length, int& lockId) {
  for (const Lock& l : locks_)
    if (offset < l.offset + l.length && l.offset < offset + length) return false;
  // Ids count up from 1 and are not reused after an unlock.
  lockId = nextLock_++;
  locks_.push_back({lockId, offset, length});
  return true;
}

void MemoryBackend::UnlockRange(int lockId) {
  std::erase_if(locks_, [&](const Lock& l) { return l.id == lockId; });
}

// A pending failure goes before a pending shortening and does not use it up.
bool FaultyBackend::Inject(std::size_t& n, std::size_t& done, std::uint32_t& err) {
  ++transfers_;
  if (failCount_ > 0) {
    --failCount_;
    done = 0;
    err = failError_;
    return false;
  }
  if (shortCount_ > 0) {
    --shortCount_;
    // Changes the caller's n, so the inner store moves less and still succeeds: 4096 with shortBy_
    // 512 moves 3584 bytes.
    n = n > shortBy_ ? n - shortBy_ : 0;
  }
  return true;
}

bool FaultyBackend::Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) {
  if (!Inject(n, done, err)) return false;
  return inner_->Read(offset, data, n, done, err);
}

void FaultyBackend::FailNthWrite(int n, std::uint32_t winError) {
  writesUntilFault_ = n;
  writeFaultError_ = winError;
  badWriteOffset_.reset();
}

bool FaultyBackend::InjectWriteFault(std::uint64_t offset, std::size_t& done, std::uint32_t& err) {
  ++writes_;
  // With n = 3 the counter reaches 0 at the third write, whose offset then becomes the bad one. A
  // counter already at 0 stays idle.
  if (writesUntilFault_ > 0 && --writesUntilFault_ == 0) badWriteOffset_ = offset;
  // Compares start offsets only; a write that begins elsewhere passes even if it covers the bad
  // place.
  if (badWriteOffset_ && *badWriteOffset_ == offset) {
    done = 0;
    err = writeFaultError_;
    return false;
  }
  return true;
}

bool FaultyBackend::Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) {
  if (!InjectWriteFault(offset, done, err)) {
    // Inject is not reached on this path, so the transfer is counted here; pending FailNext and
    // ShortenNext counts stay untouched.
    ++transfers_;
    return false;
  }
  if (!Inject(n, done, err)) return false;
  const bool ok = inner_->Write(offset, data, n, done, err);
  // Logs the bytes really moved, also when the inner write failed partway.
  if (done) events_.push_back({StoreEvent::Write, offset, done});
  return ok;
}

bool FaultyBackend::Flush(std::uint32_t& err) {
  // Fires once: the counter then rests at 0 and the next flush passes, unlike a write fault, which
  // persists.
  if (flushesUntilFault_ > 0 && --flushesUntilFault_ == 0) {
    err = flushFault_;
    return false;
  }
  if (!inner_->Flush(err)) return false;
  events_.push_back({StoreEvent::Flush, 0, 0});
  return true;
}

}  // namespace win
