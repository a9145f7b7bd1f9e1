// Byte stores behind the device stand-in: a backing file (image or block device) kept open
// across handles, an in-memory store, and a test double that fails or shortens transfers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace win {

class IBlockBackend {
 public:
  virtual ~IBlockBackend() = default;
  virtual std::uint64_t Size() const = 0;
  virtual bool ReadOnly() const = 0;
  // Transfers at most n bytes at offset; returns the bytes moved, sets err (a Windows error) on failure.
  virtual bool Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) = 0;
  virtual bool Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) = 0;
  // Makes every write so far durable before any later one; sets err (a Windows error) on failure.
  // A store that keeps nothing in volatile memory has nothing to do.
  virtual bool Flush(std::uint32_t& /*err*/) { return true; }
  // Exclusive lock of a byte range for one holder; false when another holder has it.
  virtual bool LockRange(std::uint64_t offset, std::uint64_t length, int& lockId) = 0;
  virtual void UnlockRange(int lockId) = 0;
  // The backing file's path, empty for memory stores.
  virtual std::string Path() const { return {}; }
};

// A disk image or block device. Opened once; writes never extend it.
class FileBackend : public IBlockBackend {
 public:
  // Returns nullptr and sets error when the file cannot be used.
  static std::shared_ptr<FileBackend> Open(const std::string& path, std::string& error);
  ~FileBackend() override;
  std::uint64_t Size() const override { return size_; }
  bool ReadOnly() const override { return readOnly_; }
  bool Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) override;
  bool Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) override;
  // fdatasync: the page cache would otherwise store the writes in any order.
  bool Flush(std::uint32_t& err) override;
  bool LockRange(std::uint64_t offset, std::uint64_t length, int& lockId) override;
  void UnlockRange(int lockId) override;
  std::string Path() const override { return path_; }
  bool IsBlockDevice() const { return blockDevice_; }
  // The same file (one inode, whatever the path or link), the same block device (one device
  // number, whatever the node), or a loop device and its backing file, or two loop devices over
  // one file (at any offset: they share its bytes).
  bool SameStoreAs(const FileBackend& other) const;

 private:
  FileBackend() = default;
  struct HeldRange { int id; std::uint64_t offset, length; };
  std::vector<HeldRange> held_;  // this process's holders; a read-only file only gets shared OFD locks
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool readOnly_ = false;
  bool blockDevice_ = false;
  dev_t blockNumber_ = 0;  // of a block device
  struct FileId {
    dev_t Device;  // the file system holding it
    ino_t Inode;
    bool operator==(const FileId&) const = default;
  };
  std::optional<FileId> file_;  // an image, or the file behind a loop device
};

// Bytes in memory, for tests; locks are kept in-process.
class MemoryBackend : public IBlockBackend {
 public:
  explicit MemoryBackend(std::uint64_t size) : bytes_(size) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadOnly() const override { return readOnly_; }
  void SetReadOnly(bool ro) { readOnly_ = ro; }
  bool Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) override;
  bool Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) override;
  bool Flush(std::uint32_t& /*err*/) override { ++flushes_; return true; }
  bool LockRange(std::uint64_t offset, std::uint64_t length, int& lockId) override;
  void UnlockRange(int lockId) override;
  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  int Flushes() const { return flushes_; }

 private:
  struct Lock { int id; std::uint64_t offset, length; };
  std::vector<std::uint8_t> bytes_;
  int flushes_ = 0;
  std::vector<Lock> locks_;
  int nextLock_ = 1;
  bool readOnly_ = false;
};

// One write or flush that reached a store, in the order they came.
struct StoreEvent {
  enum Kind { Write, Flush } What;
  std::uint64_t Offset = 0;  // bytes; 0 for a flush
  std::uint64_t Length = 0;
};

// Test double over another store: fails the next k transfers with a chosen Windows error, or
// shortens them by a number of bytes, or fails one chosen write as a bad sector would, or the next
// flush. It records the writes and flushes that passed, in order.
class FaultyBackend : public IBlockBackend {
 public:
  explicit FaultyBackend(std::shared_ptr<IBlockBackend> inner) : inner_(std::move(inner)) {}
  void FailNext(int transfers, std::uint32_t winError) { failCount_ = transfers; failError_ = winError; }
  void ShortenNext(int transfers, std::size_t bytesMissing) { shortCount_ = transfers; shortBy_ = bytesMissing; }
  // Fails the n-th write from now on (1 = the next one) and every later write at the same offset,
  // so retries fail too; reads and the other writes pass. ClearWriteFault makes the sector good again.
  void FailNthWrite(int n, std::uint32_t winError);
  void ClearWriteFault() { writesUntilFault_ = 0; badWriteOffset_.reset(); }
  int Transfers() const { return transfers_; }
  int Writes() const { return writes_; }  // failed ones included
  std::uint64_t Size() const override { return inner_->Size(); }
  bool ReadOnly() const override { return inner_->ReadOnly(); }
  bool Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) override;
  bool Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) override;
  bool Flush(std::uint32_t& err) override;
  // Fails the n-th flush from now on (1 = the next one).
  void FailNthFlush(int n, std::uint32_t winError) { flushesUntilFault_ = n; flushFault_ = winError; }
  const std::vector<StoreEvent>& Events() const { return events_; }
  bool LockRange(std::uint64_t offset, std::uint64_t length, int& lockId) override { return inner_->LockRange(offset, length, lockId); }
  void UnlockRange(int lockId) override { inner_->UnlockRange(lockId); }
  std::string Path() const override { return inner_->Path(); }

 private:
  bool Inject(std::size_t& n, std::size_t& done, std::uint32_t& err);
  bool InjectWriteFault(std::uint64_t offset, std::size_t& done, std::uint32_t& err);
  std::shared_ptr<IBlockBackend> inner_;
  int failCount_ = 0;
  std::uint32_t failError_ = 0;
  int shortCount_ = 0;
  std::size_t shortBy_ = 0;
  int transfers_ = 0;
  int writes_ = 0;
  int writesUntilFault_ = 0;
  std::uint32_t writeFaultError_ = 0;
  std::optional<std::uint64_t> badWriteOffset_;
  int flushesUntilFault_ = 0;
  std::uint32_t flushFault_ = 0;
  std::vector<StoreEvent> events_;
};

}  // namespace win
