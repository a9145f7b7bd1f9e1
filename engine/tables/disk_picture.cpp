#include "engine/tables/disk_picture.h"

#include <algorithm>
#include <set>

#include "engine/disk/hdisk.h"
#include "engine/tables/boot_record.h"
#include "engine/tables/extended_chain.h"
#include "engine/tables/partition_entry_codec.h"
#include "engine/tables/partition_types.h"

namespace {

// An MBR entry as stored: its start relative to sector 0.
struct TSlot {
  std::uint8_t ID = 0;
  std::uint64_t Start = 0;
  std::uint32_t Count = 0;
};

TSlot SlotOf(const std::uint8_t* sector, int slot) {
  const std::uint8_t* p = sector + EntryOffset(slot);
  return {p[4], GetLE32(p + 8), GetLE32(p + 12)};
}

std::uint32_t Clamp(std::uint64_t sector) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(sector, 0xFFFFFFFFull)); }

void AddSpan(TDiskPicture& picture, std::uint64_t first, std::uint32_t count, TOwnerKind kind, std::uint32_t chain) {
  if (count == 0 || first > 0xFFFFFFFFull) return;
  picture.Add(static_cast<std::uint32_t>(first), Clamp(first + count - 1), kind, chain);
}

bool AllZero(const std::vector<std::uint8_t>& sector) {
  return std::all_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b == 0; });
}

// One chain, as the kernel walks it (every data entry with a count) and as sfdisk does (the
// first entry with a type), whatever the placement rules of this program's own reader.
void WalkChain(const TDriveInfo& disk, std::uint32_t extStart, std::uint32_t extLast, TDiskPicture& picture) {
  std::set<std::uint64_t> visited;
  auto sector = MakeSectorBuffer(disk);
  // The size of the range the current EBR was linked with (the first: the extended partition's).
  std::uint64_t linked = std::uint64_t{extLast} - extStart + 1;
  for (std::uint64_t current = extStart; current <= disk.MaxSector;) {
    if (!visited.insert(current).second) return;  // a loop: all of it was seen
    const bool bounded = visited.size() > static_cast<std::size_t>(kMaxPictureRecords);
    if (bounded || ReadSector(disk, static_cast<std::uint32_t>(current), sector.data()) != rc::Ok) {
      // What the rest of the chain lists is unknown: the whole extended partition counts.
      picture.Add(extStart, extLast, TOwnerKind::Record, extStart);
      return;
    }
    if (AllZero(sector)) return;
    const TEbrSlots slots = ParseEbrSlots(sector.data(), current, extStart);
    bool lists = false;
    const auto drive = [&](const TEbrEntry& d) {
      AddSpan(picture, d.Start, d.Count, TOwnerKind::Logical, extStart);
      lists = true;
    };
    for (const TEbrEntry& d : slots.Drives) drive(d);
    // Junk in entries 3 and 4 without a type: a drive only where the kernel takes it.
    for (const TEbrEntry& u : slots.Untyped)
      if (u.Start - current + u.Count <= linked && u.Start + u.Count <= std::uint64_t{extLast} + 1) drive(u);
    const bool link = slots.Link.ID != 0;
    if (lists || link) picture.Add(static_cast<std::uint32_t>(current), static_cast<std::uint32_t>(current),
                                   TOwnerKind::Record, extStart);
    if (!link) return;
    current = slots.Link.Start;
    linked = slots.Link.Count;
  }
}

}  // namespace

void TDiskPicture::Add(std::uint32_t first, std::uint32_t last, TOwnerKind kind, std::uint32_t chain) {
  Owned.push_back({first, last, kind, chain});
}

namespace {

bool IsTarget(const TOwnedRange& o, const TWriteTarget& t) {
  if (t.Logical)
    return (o.Kind == TOwnerKind::Container && o.First == t.Chain) ||
           (o.Kind == TOwnerKind::Logical && o.Chain == t.Chain && o.First == t.First);
  return (o.Kind == TOwnerKind::Primary || o.Kind == TOwnerKind::Container) && o.First == t.First;
}

}  // namespace

const TOwnedRange* TDiskPicture::Conflict(const TWriteTarget& target, std::uint32_t first, std::uint32_t last) const {
  if (first > last) return nullptr;
  for (const TOwnedRange& o : Owned)
    if (!IsTarget(o, target) && o.First <= last && first <= o.Last) return &o;
  return nullptr;
}

std::uint32_t TDiskPicture::FreeEnd(const TWriteTarget& target, std::uint32_t limit) const {
  std::uint32_t end = limit;
  for (const TOwnedRange& o : Owned) {
    if (IsTarget(o, target) || o.Last < target.First || o.First > end) continue;
    if (o.First <= target.First) return target.First == 0 ? 0 : target.First - 1;
    end = o.First - 1;
  }
  return end;
}

TResult ReadDiskPicture(const TDriveInfo& disk, TDiskPicture& picture) {
  picture.Owned.clear();
  picture.Add(0, 0, TOwnerKind::Record);
  auto mbr = MakeSectorBuffer(disk);
  const TResult read = ReadSector(disk, 0, mbr.data());
  if (read != rc::Ok) return read;
  if (!IsBootSignature(mbr.data())) return rc::Ok;  // no reader lists a partition then
  for (int i = 0; i < 4; ++i) {
    const TSlot s = SlotOf(mbr.data(), i);
    // The kernel and sfdisk list an entry with a count even without a type.
    if (s.Count == 0) continue;
    if (!IsLogicalDriveContainer(s.ID)) {
      AddSpan(picture, s.Start, s.Count, TOwnerKind::Primary, 0);
      continue;
    }
    const std::uint32_t first = static_cast<std::uint32_t>(s.Start);
    const std::uint32_t last = Clamp(s.Start + s.Count - 1);
    picture.Add(first, last, TOwnerKind::Container, first);
    WalkChain(disk, first, last, picture);
  }
  return rc::Ok;
}
