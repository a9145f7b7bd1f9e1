/*
 * Reads a chain of extended boot records into a fixed list of logical drives and writes such a
 * list back as a chain. Reading follows the links from the extended partition's first sector and
 * checks each record before going on. Writing plans the records, checks their places and builds
 * the images in memory before the first write, so a refused layout or a failed read leaves the
 * disk unchanged. In both directions a drive's start counts from its own EBR and a link's start
 * from the extended partition.
 */
#include "engine/tables/extended_chain.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/tables/boot_code_install.h"
#include "engine/tables/boot_record.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/primary_table.h"

namespace {

// Type the writer gives its links; the reader follows any extended type.
inline constexpr std::uint8_t kLinkId = 0x05;

// Is 0 without a geometry, so callers test it before dividing. With 255 heads and 63 sectors it is
// 16065.
std::uint64_t CylinderSize(const TDriveInfo& drive) {
  return std::uint64_t{drive.Heads} * drive.SectorsPerTrack;
}

// Rounds down: with 16065 sectors per cylinder, 16128 gives 16065.
std::uint64_t CylinderStartOf(const TDriveInfo& drive, std::uint64_t sector) {
  return sector - sector % CylinderSize(drive);
}

TEbrEntry ParseEbrEntry(const std::uint8_t* b, std::uint64_t base) {
  TEbrEntry e;
  e.Boot = b[0];
  e.ID = b[4];
  e.StartChs = UnpackChs(b + 1);
  e.EndChs = UnpackChs(b + 5);
  // The sum is kept in 64 bits, as base plus a stored start can pass FFFFFFFFh; the walk checks
  // that before narrowing.
  e.Start = base + GetLE32(b + 8);
  e.Count = GetLE32(b + 12);
  return e;
}

// One EBR read as the Linux kernel and sfdisk read it (ParseEbrSlots); Blank when it is all zero,
// where a chain ends.
struct TEbrRecord : TEbrSlots {
  bool Blank = false;
};

TResult ReadEbrRecord(const TDriveInfo& drive, std::uint64_t extStart, std::uint64_t sector, TEbrRecord& record) {
  record = TEbrRecord{};
  auto image = MakeSectorBuffer(drive);
  const TResult result = ReadSector(drive, static_cast<std::uint32_t>(sector), image.data());
  if (result != rc::Ok) return result;
  if (!IsBootSignature(image.data())) {
    // The code is InvalidEbr either way; Blank lets the walk tell a chain's end from a damaged
    // record.
    record.Blank = std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0; });
    return rc::InvalidEbr;
  }
  static_cast<TEbrSlots&>(record) = ParseEbrSlots(image.data(), sector, extStart);
  return rc::Ok;
}

// The EBR's drive as sfdisk picks it: the first with a type.
const TEbrEntry* PickedDrive(const TEbrRecord& record) {
  // The result points into the record and lives no longer than it. Drives can hold entries of type
  // 0, from slots 1 and 2.
  for (const TEbrEntry& d : record.Drives)
    if (d.ID != 0) return &d;
  return nullptr;
}

// Order of the link checks: cylinder start, CHS conversion, inside the extended partition.
TResult CheckLink(const TDriveInfo& drive, std::uint64_t extStart, std::uint64_t extLast, std::uint64_t next) {
  if (next % CylinderSize(drive) != 0) return rc::InvalidEbr;
  // Has to precede the cast below, which would cut off the upper bits.
  if (next > 0xFFFFFFFFull) return rc::OutOfRange;
  TCHS chs;
  // The converted address is not used; what counts is whether the conversion succeeds.
  const TResult result = SectorToCHS(drive, static_cast<std::uint32_t>(next), chs);
  if (result != rc::Ok) return result;
  if (next < extStart || next > extLast) return rc::InvalidEbr;
  return rc::Ok;
}

TResult WalkExtendedChain(const TDriveInfo& drive, std::uint64_t extStart, std::uint64_t extLast,
                          std::vector<TEbrEntry>& found) {
  found.clear();
  if (CylinderSize(drive) == 0) return rc::NoGeometry;
  std::set<std::uint64_t> visited;
  std::uint64_t current = extStart;
  while (true) {
    // Stops a loop as well as an overlong chain. The insert also counts the record, so a size of 1
    // below means the first EBR.
    if (visited.size() >= static_cast<std::size_t>(kMaxChainRecords) || !visited.insert(current).second)
      return rc::InvalidEbr;
    TEbrRecord record;
    const TResult read = ReadEbrRecord(drive, extStart, current, record);
    // A missing first EBR means "no logical drives yet", a zeroed sector the chain's end; any
    // other sector without signature would hide drives.
    if (read == rc::InvalidEbr && (visited.size() == 1 || record.Blank)) return rc::Ok;
    if (read != rc::Ok) return read;
    const TEbrEntry* picked = PickedDrive(record);
    // An EBR holding just a link gives an empty entry with ID 0, which the checks below pass over.
    const TEbrEntry partition = picked ? *picked : TEbrEntry{};
    const TEbrEntry& link = record.Link;
    const bool continues = link.ID != 0;
    const std::uint64_t next = continues ? link.Start : extStart;
    if (partition.ID != 0) {
      // Start plus Count is the sector after the drive, so a drive may end exactly on FFFFFFFFh.
      if (partition.Start > 0xFFFFFFFFull || partition.Start + partition.Count > 0x100000000ull) return rc::OutOfRange;
      // A drive reaching out of its extended partition lies over another partition: formatting or
      // copying it would destroy that one, so the chain is refused as one beyond the disk is.
      if (partition.Start < extStart || partition.Start + partition.Count > std::uint64_t{extLast} + 1)
        return rc::OutOfRange;
      // Stays in the list even if a later check fails: the caller gets the drives found so far
      // along with the error.
      found.push_back(partition);
    }
    // The table holds one drive per EBR: a save would drop the others the kernel lists.
    if (record.Drives.size() > (picked ? 1u : 0u)) return rc::InvalidEbr;
    // An untyped entry in slot 3 or 4 that ends within the extended partition may be a drive to
    // other readers, so the chain is refused; one reaching beyond is ignored.
    for (const TEbrEntry& u : record.Untyped)
      if (u.Start + u.Count <= std::uint64_t{extLast} + 1) return rc::InvalidEbr;
    if (continues) {
      const TResult checked = CheckLink(drive, extStart, extLast, next);
      if (checked != rc::Ok) return checked;
    }
    // A drive cannot begin on the next EBR's sector. Without a link, next is extStart, so the test
    // then covers the first EBR.
    if (partition.ID != 0 && partition.Start == next) return rc::DataError;
    if (!continues) return rc::Ok;
    // Tested only when another record follows, so a full list whose chain ends here is accepted.
    if (found.size() == static_cast<std::size_t>(kMaxLogicalDrives)) return rc::InvalidParameter;
    current = next;
  }
}

// One EBR as the writer plans it.
struct TEbrPlan {
  std::uint64_t Sector = 0;
  std::optional<std::size_t> Partition;  // item index
  std::optional<std::size_t> Link;       // item index of the next EBR's partition
  bool LinkActive = false;
};

std::vector<TEbrPlan> PlanChain(const TDriveInfo& drive, std::uint64_t extStart, const TChainItems& items) {
  // The first item with PartitionID 0 ends the list; anything after it is ignored.
  std::size_t used = 0;
  while (used < items.size() && items[used].PartitionID != 0) ++used;
  // Links before the last bootable drive are marked active, so active links lead from the first
  // EBR to it. With three drives and item 1 bootable, the link of EBR 0 is active and that of EBR
  // 1 is not.
  std::optional<std::size_t> lastActive;
  for (std::size_t i = 0; i < used; ++i)
    if (items[i].Boot) lastActive = i;

  std::vector<TEbrPlan> plan;
  // Readers start at extStart, so an EBR must be there even if no drive needs it. With 16065
  // sectors per cylinder, extStart 16065 and a first drive at 32193, a leading EBR at 16065 links
  // to the one at 32130.
  if (used == 0 || CylinderStartOf(drive, items[0].StartSector) != extStart) {
    TEbrPlan leading;
    leading.Sector = extStart;
    if (used > 0) leading.Link = 0;
    leading.LinkActive = lastActive.has_value();
    plan.push_back(leading);
  }
  for (std::size_t i = 0; i < used; ++i) {
    TEbrPlan ebr;
    ebr.Sector = CylinderStartOf(drive, items[i].StartSector);
    ebr.Partition = i;
    if (i + 1 < used) ebr.Link = i + 1;
    ebr.LinkActive = lastActive && i < *lastActive;
    plan.push_back(ebr);
  }
  return plan;
}

std::vector<std::uint32_t> RecordSectors(const std::vector<TEbrPlan>& plan) {
  std::vector<std::uint32_t> sectors;
  for (const TEbrPlan& ebr : plan) sectors.push_back(static_cast<std::uint32_t>(ebr.Sector));
  return sectors;
}

bool PlacementAllowed(const std::vector<TEbrPlan>& plan, std::uint64_t extStart, std::uint64_t extLast,
                      const TChainItems& items) {
  for (const TPartitionEntry& item : items) {
    if (item.PartitionID == 0) break;
    if (item.StartSector < extStart || item.EndSector > extLast) return false;
  }
  std::set<std::uint64_t> sectors;
  for (const TEbrPlan& ebr : plan) {
    if (ebr.Sector == 0 || ebr.Sector < extStart || ebr.Sector > extLast) return false;
    // Two drives starting in the same cylinder would need the same EBR sector.
    if (!sectors.insert(ebr.Sector).second) return false;
    for (const TPartitionEntry& item : items) {
      if (item.PartitionID == 0) break;
      // Covers the drive's own EBR too: a drive starting right on a cylinder boundary leaves no
      // room for it. Overlapping drives are refused as well, since the later one's EBR either
      // repeats the other's sector or falls inside that drive.
      if (ebr.Sector >= item.StartSector && ebr.Sector <= item.EndSector) return false;
    }
  }
  return true;
}

// Base must not lie above first: 16128 with base 16065 gives a relative start of 63. The target is
// written only when encoding succeeds.
TResult EncodeInto(const TDriveInfo& drive, TRawEntry& raw, std::uint64_t first, std::uint64_t last,
                   std::uint64_t base, std::uint8_t* target) {
  raw.Start = static_cast<std::uint32_t>(first);
  raw.End = static_cast<std::uint32_t>(last);
  raw.RelStart = static_cast<std::uint32_t>(first - base);
  if (!SectorCount(first, last, raw.Count)) return rc::InvalidParameter;
  const TResult result = EncodePartitionEntry(drive, raw);
  if (result == rc::Ok) std::copy(raw.Raw.begin(), raw.Raw.end(), target);
  return result;
}

// Builds the new image of one EBR on top of its current contents.
TResult BuildEbr(const TDriveInfo& drive, std::uint64_t extStart, const TEbrPlan& ebr, const TChainItems& items,
                 std::vector<std::uint8_t>& image) {
  image = MakeSectorBuffer(drive);
  TResult result = ReadSector(drive, static_cast<std::uint32_t>(ebr.Sector), image.data());
  if (result != rc::Ok) return result;
  // Without a signature the sector holds no EBR, so its old bytes must not pass for boot code.
  if (!IsBootSignature(image.data())) {
    std::fill(image.begin(), image.end(), 0);
    SetBootSignature(image.data());
  }
  // Clears the four slots, so stale entries in slots 3 and 4 do not survive a save.
  std::fill_n(image.data() + EntryOffset(0), 4 * kPartitionEntrySize, 0);
  bool active = ebr.LinkActive && ebr.Link.has_value();
  if (ebr.Partition) {
    const TPartitionEntry& item = items[*ebr.Partition];
    TRawEntry raw;
    raw.Boot = item.Boot;
    raw.ID = item.PartitionID;
    result = EncodeInto(drive, raw, item.StartSector, item.EndSector, ebr.Sector, image.data() + EntryOffset(0));
    if (result != rc::Ok) return result;
    active = active || item.Boot;
  }
  if (ebr.Link) {
    const TPartitionEntry& next = items[*ebr.Link];
    TRawEntry raw;
    raw.Boot = ebr.LinkActive;
    raw.ID = kLinkId;
    // The link spans from the next EBR to the end of that EBR's drive. With extStart 16065 and a
    // next drive of 32193..48194, it starts at 32130, is stored as 16065 and counts 16065 sectors.
    result = EncodeInto(drive, raw, CylinderStartOf(drive, next.StartSector), next.EndSector, extStart,
                        image.data() + EntryOffset(1));
    if (result != rc::Ok) return result;
  }
  // Two zero bytes at the start mean no code. Existing code is kept in an active EBR and zeroed in
  // an inactive one; the zeroing stops before the entries.
  const bool hasCode = image[0] != 0 || image[1] != 0;
  if (active && !hasCode) return PutEBRCode(drive, image.data());
  if (!active && hasCode) std::fill_n(image.data(), kBootCodeSize, 0);
  return rc::Ok;
}

}  // namespace

TEbrSlots ParseEbrSlots(const std::uint8_t* sector, std::uint64_t at, std::uint64_t extStart) {
  TEbrSlots slots;
  for (int slot = 0; slot < 4; ++slot) {
    const std::uint8_t* raw = sector + EntryOffset(slot);
    const std::uint8_t id = raw[4];
    if (GetLE32(raw + 12) == 0) continue;
    // Has to come before the drive test, which would take type 0 as a drive; in slots 1 and 2 it
    // does so.
    if (id == 0 && slot >= 2) slots.Untyped.push_back(ParseEbrEntry(raw, at));
    else if (!IsLogicalDriveContainer(id)) slots.Drives.push_back(ParseEbrEntry(raw, at));
    else if (slots.Link.ID == 0) slots.Link = ParseEbrEntry(raw, extStart);
  }
  return slots;
}

TResult WriteExtendedChain(const TDriveInfo& drive, std::uint32_t extStart, std::uint32_t extLast,
                           const TChainItems& items, const TChainPlaceCheck& placeCheck) {
  if (CylinderSize(drive) == 0) return rc::NoGeometry;
  const std::vector<TEbrPlan> plan = PlanChain(drive, extStart, items);
  if (!PlacementAllowed(plan, extStart, extLast, items)) return rc::InvalidParameter;
  // Lets the caller refuse the EBR sectors before any of them is read or written.
  if (placeCheck) {
    const TResult placed = placeCheck(RecordSectors(plan));
    if (placed != rc::Ok) return placed;
  }
  std::vector<std::vector<std::uint8_t>> images(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const TResult result = BuildEbr(drive, extStart, plan[i], items, images[i]);
    if (result != rc::Ok) return result;
  }
  // Written in chain order: an error here leaves the records before it new and those after it old.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const TResult result = WriteSector(drive, static_cast<std::uint32_t>(plan[i].Sector), images[i].data());
    if (result != rc::Ok) return result;
  }
  return rc::Ok;
}

// Gives the sectors WriteExtendedChain would use for the same items, without testing the
// placement. An empty list still gives one, extStart.
std::vector<std::uint32_t> ChainRecordSectors(const TDriveInfo& drive, std::uint32_t extStart, const TChainItems& items) {
  if (CylinderSize(drive) == 0) return {};
  return RecordSectors(PlanChain(drive, extStart, items));
}

TResult ReadExtendedChain(const TDriveInfo& drive, std::uint32_t extStart, std::uint32_t extLast,
                          TChainItems& items) {
  // Unused items keep PartitionID 0, the end mark that the writer looks for.
  items.fill(TPartitionEntry{});
  std::vector<TEbrEntry> found;
  const TResult result = WalkExtendedChain(drive, extStart, extLast, found);
  for (std::size_t i = 0; i < found.size() && i < items.size(); ++i) {
    // The flag is the top bit: 80h gives 1, 00h gives 0.
    items[i].Boot = found[i].Boot >> 7;
    items[i].PartitionID = found[i].ID;
    items[i].StartSector = static_cast<std::uint32_t>(found[i].Start);
    // Count is at least 1, because ParseEbrSlots skips entries with a count of 0, so the end
    // cannot fall before the start.
    items[i].EndSector = static_cast<std::uint32_t>(found[i].Start + found[i].Count - 1);
  }
  return result;
}
