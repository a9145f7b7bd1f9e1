/*
 * Keeps a disk as a map from sector number to contents, holding only sectors that are not all
 * zeros. Read and Write split a byte range at sector boundaries and look up each piece. Write is
 * checked against the allowed ranges and reported to the hook, while Place bypasses both so that a
 * harness can lay down an image. Clear returns to an empty disk on which a write needs a new
 * AllowWrites.
 */
#include "fuzz/support/sparse_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win_types.h"

namespace dvfuzz {

namespace {

bool AllZero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

bool SparseStore::Read(std::uint64_t offset, void* data, std::size_t n, std::size_t& done, std::uint32_t& err) {
  done = 0;
  // Testing the offset first keeps the subtraction from wrapping, which offset + n could do. A
  // range past the end fails whole, with done at 0.
  if (offset > Size() || n > Size() - offset) {
    err = win::ERROR_INVALID_PARAMETER;
    return false;
  }
  auto* out = static_cast<std::uint8_t*>(data);
  while (done < n) {
    const std::uint64_t pos = offset + done;
    const std::uint64_t sector = pos / kSector;
    const std::size_t within = pos % kSector;
    // A read of 600 bytes at offset 500 takes 12 bytes of sector 0, 512 of sector 1 and 76 of
    // sector 2.
    const std::size_t part = std::min(n - done, kSector - within);
    auto it = written_.find(sector);
    if (it == written_.end()) std::memset(out + done, 0, part);
    else std::memcpy(out + done, it->second.data() + within, part);
    done += part;
  }
  return true;
}

bool SparseStore::Write(std::uint64_t offset, const void* data, std::size_t n, std::size_t& done, std::uint32_t& err) {
  done = 0;
  if (offset > Size() || n > Size() - offset) {
    err = win::ERROR_INVALID_PARAMETER;
    return false;
  }
  // Must precede the next line: with n and offset both 0, offset + n - 1 would wrap to a huge last
  // sector.
  if (n == 0) return true;
  const std::uint64_t first = offset / kSector, last = (offset + n - 1) / kSector;
  // Checked before a byte is changed, so the contents at the abort are those before the offending
  // write.
  if (!Allowed(first, last)) {
    std::fprintf(stderr, "\n*** write to %s sectors %llu to %llu, outside every range this input allows\n",
                 name_.c_str(), static_cast<unsigned long long>(first), static_cast<unsigned long long>(last));
    std::abort();
  }
  // SectorAt still returns the old contents while the hook runs.
  if (onWrite_) onWrite_({first, last});
  const auto* in = static_cast<const std::uint8_t*>(data);
  while (done < n) {
    const std::uint64_t pos = offset + done;
    const std::uint64_t sector = pos / kSector;
    const std::size_t within = pos % kSector;
    const std::size_t part = std::min(n - done, kSector - within);
    // Works on a copy of the whole sector, so that a partial write keeps the bytes around it.
    TSectorBytes bytes = SectorAt(sector);
    std::memcpy(bytes.data() + within, in + done, part);
    // Zero sectors are not kept, so that wipes of large volumes cost no memory.
    if (AllZero(bytes.data(), kSector)) written_.erase(sector);
    else written_[sector] = bytes;
    done += part;
  }
  return true;
}

bool SparseStore::LockRange(std::uint64_t offset, std::uint64_t length, int& lockId) {
  // Ranges are half-open: a lock on bytes 0 to 511 does not collide with one starting at 512. On a
  // collision lockId stays untouched.
  for (const Lock& l : locks_)
    if (offset < l.offset + l.length && l.offset < offset + length) return false;
  lockId = nextLock_++;
  locks_.push_back({lockId, offset, length});
  return true;
}

void SparseStore::UnlockRange(int lockId) {
  std::erase_if(locks_, [&](const Lock& l) { return l.id == lockId; });
}

void SparseStore::Clear() {
  written_.clear();
  allowed_.clear();
  // nextLock_ keeps counting, so an id handed out before Clear does not match a later lock.
  locks_.clear();
}

// Sectors past the end are skipped silently, so record numbers from an input need no check by the
// caller. When a sector is placed twice the last contents win, even if they are zeros.
void SparseStore::Place(std::uint64_t sector, const std::uint8_t* bytes) {
  if (sector >= sectors_) return;
  if (AllZero(bytes, kSector)) {
    written_.erase(sector);
    return;
  }
  TSectorBytes& s = written_[sector];
  std::memcpy(s.data(), bytes, kSector);
}

TSectorBytes SparseStore::SectorAt(std::uint64_t sector) const {
  auto it = written_.find(sector);
  return it == written_.end() ? TSectorBytes{} : it->second;
}

// One range must cover the whole write: with 0 to 9 and 10 to 19 allowed, a write to 5 to 12 is
// still refused.
bool SparseStore::Allowed(std::uint64_t first, std::uint64_t last) const {
  return std::any_of(allowed_.begin(), allowed_.end(),
                     [&](const TSectorRange& r) { return first >= r.First && last <= r.Last; });
}

void ForEachRecord(const std::uint8_t* data, std::size_t size,
                   const std::function<void(std::uint32_t, const std::uint8_t*)>& place) {
  constexpr std::size_t kRecord = 4 + kSector;
  for (std::size_t at = 0; at + kRecord <= size; at += kRecord) {
    const std::uint8_t* r = data + at;
    // The bytes 3F 00 00 00 give sector 63. The top byte is cast before shifting because 0x80 and
    // above would not fit a signed int.
    const std::uint32_t sector = r[0] | (r[1] << 8) | (r[2] << 16) | (static_cast<std::uint32_t>(r[3]) << 24);
    place(sector, r + 4);
  }
}

}  // namespace dvfuzz
