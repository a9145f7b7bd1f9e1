#include "support/reference_walk.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace dvref {

namespace {

struct Entry {
  std::uint8_t Type = 0;
  std::uint32_t Start = 0;  // as stored: relative to whatever the record's reader takes it from
  std::uint32_t Count = 0;
};

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

Entry EntryAt(const TSector& s, int slot) {
  const std::uint8_t* e = s.data() + 446 + 16 * slot;
  return {e[4], Le32(e + 8), Le32(e + 12)};
}

bool Signed(const TSector& s) { return s[510] == 0x55 && s[511] == 0xAA; }
bool AllZero(const TSector& s) {
  return std::all_of(s.begin(), s.end(), [](std::uint8_t b) { return b == 0; });
}
bool Extended(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

enum class Reader { Kernel, Sfdisk };

void Own(ReaderView& view, std::uint64_t first, std::uint64_t count, OwnerKind kind) {
  view.Owned.push_back({first, first + count - 1, kind});
}

// The chain of the extended partition First..First+Size-1, walked by its links.
void WalkChain(Reader reader, const SectorReader& read, std::uint64_t first, std::uint64_t size, ReaderView& view) {
  std::uint64_t at = first, atSize = size;
  std::set<std::uint64_t> seen;
  for (int records = 0; records < kMaxRecords && seen.insert(at).second; ++records) {
    TSector s{};
    if (!read(at, s) || AllZero(s)) return;
    // The kernel stops at an EBR without the signature; sfdisk only warns and reads it.
    if (reader == Reader::Kernel && !Signed(s)) return;
    Entry entries[4];
    for (int slot = 0; slot < 4; ++slot) entries[slot] = EntryAt(s, slot);
    bool listed = false;
    for (int slot = 0; slot < 4; ++slot) {
      const Entry& e = entries[slot];
      if (e.Count == 0 || Extended(e.Type)) continue;
      const std::uint64_t abs = at + e.Start;
      if (reader == Reader::Kernel) {
        // Slots 3 and 4 often hold junk: the kernel takes them only inside the link's range and
        // the extended partition.
        if (slot >= 2 && (e.Start + std::uint64_t{e.Count} > atSize || abs < first || abs + e.Count > first + size))
          continue;
      } else if (e.Type == 0 || listed) {
        continue;  // sfdisk: the first typed entry only
      }
      view.Partitions.push_back({abs, e.Count});
      if (abs < first || abs + e.Count > first + size) view.BeyondChain.push_back({abs, e.Count});
      Own(view, abs, e.Count, OwnerKind::Logical);
      listed = true;
    }
    // The link is the first extended entry with a count, in any slot.
    const Entry* link = nullptr;
    for (const Entry& e : entries)
      if (!link && e.Count != 0 && Extended(e.Type)) link = &e;
    if (listed || link) Own(view, at, 1, OwnerKind::Table);
    if (!link) return;
    at = first + link->Start;
    atSize = link->Count;
  }
}

ReaderView Walk(Reader reader, const SectorReader& read) {
  ReaderView view;
  TSector mbr{};
  if (!read(0, mbr) || !Signed(mbr)) return view;
  Own(view, 0, 1, OwnerKind::Table);
  bool walked = false;
  for (int slot = 0; slot < 4; ++slot) {
    const Entry e = EntryAt(mbr, slot);
    // Every reader lists an entry with a count, whatever its type (00h too).
    if (e.Count == 0) continue;
    view.Partitions.push_back({e.Start, e.Count});
    // sfdisk walks the first extended entry only, the kernel every one.
    const bool chain = Extended(e.Type) && e.Start != 0 && (reader == Reader::Kernel || !walked);
    Own(view, e.Start, e.Count, chain ? OwnerKind::Container : OwnerKind::Primary);
    if (!chain) continue;
    walked = true;
    WalkChain(reader, read, e.Start, e.Count, view);
  }
  return view;
}

}  // namespace

DiskReading WalkDisk(const SectorReader& read) {
  DiskReading r;
  r.Kernel = Walk(Reader::Kernel, read);
  r.Sfdisk = Walk(Reader::Sfdisk, read);
  for (const ReaderView* v : {&r.Kernel, &r.Sfdisk})
    for (const OwnedSpan& s : v->Owned)
      if (std::find(r.Union.begin(), r.Union.end(), s) == r.Union.end()) r.Union.push_back(s);
  return r;
}

DiskReading WalkImage(const std::filesystem::path& image) {
  std::ifstream in(image, std::ios::binary);
  const std::uint64_t sectors = std::filesystem::file_size(image) / 512;
  return WalkDisk([&](std::uint64_t sector, TSector& bytes) {
    if (sector >= sectors) return false;
    in.seekg(static_cast<std::streamoff>(sector * 512));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), 512));
  });
}

std::vector<Listed> Distinct(std::vector<Listed> partitions) {
  std::sort(partitions.begin(), partitions.end());
  partitions.erase(std::unique(partitions.begin(), partitions.end()), partitions.end());
  return partitions;
}

const char* KindName(OwnerKind kind) {
  switch (kind) {
    case OwnerKind::Table: return "table sector";
    case OwnerKind::Primary: return "primary";
    case OwnerKind::Container: return "extended partition";
    case OwnerKind::Logical: return "logical drive";
  }
  return "?";
}

}  // namespace dvref
