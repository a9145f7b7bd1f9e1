// A disk store for the harnesses: any size, unwritten sectors read as zeros, written sectors kept
// in a map, and a write outside the ranges the harness allows ends the run (a finding).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/block_backend.h"

namespace dvfuzz {

inline constexpr std::size_t kSector = 512;
using TSectorBytes = std::array<std::uint8_t, kSector>;

struct TSectorRange {
  std::uint64_t First = 0;
  std::uint64_t Last = 0;  // inclusive
};

class SparseStore : public win::IBlockBackend {
 public:
  SparseStore(std::string name, std::uint64_t sectors) : name_(std::move(name)), sectors_(sectors) {}

  std::uint64_t Size() const override { return sectors_ * kSector; }
  bool ReadOnly() const override { return false; }
  bool Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) override;
  bool Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) override;
  bool LockRange(std::uint64_t offset, std::uint64_t length, int& lockId) override;
  void UnlockRange(int lockId) override;

  std::uint64_t Sectors() const { return sectors_; }
  // Back to all zeros, no locks, no write allowed.
  void Clear();
  void Place(std::uint64_t sector, const std::uint8_t* bytes);
  TSectorBytes SectorAt(std::uint64_t sector) const;
  // The sectors that are not all zeros.
  const std::map<std::uint64_t, TSectorBytes>& Written() const { return written_; }
  void AllowWrites(std::vector<TSectorRange> ranges) { allowed_ = std::move(ranges); }
  // Called with the sectors of every write that is allowed, before it lands (kept by Clear).
  void OnWrite(std::function<void(const TSectorRange&)> hook) { onWrite_ = std::move(hook); }

 private:
  bool Allowed(std::uint64_t first, std::uint64_t last) const;
  std::string name_;
  std::uint64_t sectors_;
  std::map<std::uint64_t, TSectorBytes> written_;
  std::vector<TSectorRange> allowed_;
  std::function<void(const TSectorRange&)> onWrite_;
  struct Lock { int id; std::uint64_t offset, length; };
  std::vector<Lock> locks_;
  int nextLock_ = 1;
};

// The record format of the disk targets: a 4-byte little-endian sector number, then 512 bytes.
// A shorter tail is ignored.
void ForEachRecord(const std::uint8_t* data, std::size_t size,
                   const std::function<void(std::uint32_t sector, const std::uint8_t* bytes)>& place);

}  // namespace dvfuzz
