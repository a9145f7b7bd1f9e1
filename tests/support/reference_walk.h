// What two outside readers of a disk list, walked here from the bytes alone (no engine code), so
// that the engine's own picture of a disk can be held against it: the Linux kernel's msdos reader
// (which libblkid, and with it partx, follows) and sfdisk (libfdisk's dos label). Plain C++, so
// that the fuzz build can use it too.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace dvref {

enum class OwnerKind : std::uint8_t {
  Table,      // the MBR, or an EBR a reader took a drive or a link from
  Primary,    // an MBR entry the reader does not walk as a chain
  Container,  // an extended MBR entry the reader walks
  Logical,    // a drive of an EBR
};

struct OwnedSpan {
  std::uint64_t First = 0;
  std::uint64_t Last = 0;  // inclusive
  OwnerKind Kind = OwnerKind::Primary;
  bool operator==(const OwnedSpan&) const = default;
};

// One partition as the tool lists it (an extended MBR entry with its whole count).
struct Listed {
  std::uint64_t Start = 0;
  std::uint64_t Size = 0;
  auto operator<=>(const Listed&) const = default;
};

struct ReaderView {
  std::vector<Listed> Partitions;  // MBR slots first, then the drives in the order walked
  std::vector<OwnedSpan> Owned;
  // The drives among Partitions that reach beyond their extended partition: libblkid (and with
  // it partx) leaves them out, the kernel and sfdisk list them.
  std::vector<Listed> BeyondChain;
};

struct DiskReading {
  ReaderView Kernel;
  ReaderView Sfdisk;
  std::vector<OwnedSpan> Union;  // both views' spans, each once
};

using TSector = std::array<std::uint8_t, 512>;
// False when the sector cannot be read (beyond the disk's end).
using SectorReader = std::function<bool(std::uint64_t sector, TSector& bytes)>;

// Bound on the EBRs one chain's walk reads.
inline constexpr int kMaxRecords = 128;

DiskReading WalkDisk(const SectorReader& read);
DiskReading WalkImage(const std::filesystem::path& image);

// The partitions as a set (sorted, each once): the kernel lists a drive again for every time a
// loop reaches it, libblkid once.
std::vector<Listed> Distinct(std::vector<Listed> partitions);

const char* KindName(OwnerKind kind);
inline std::ostream& operator<<(std::ostream& out, const OwnedSpan& s) {
  return out << KindName(s.Kind) << " " << s.First << "-" << s.Last;
}
inline std::ostream& operator<<(std::ostream& out, const Listed& p) {
  return out << "{start " << p.Start << ", " << p.Size << " sectors}";
}

}  // namespace dvref
