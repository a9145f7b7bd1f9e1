/*
 * Holds the entries of one partition table in memory and checks an edit against the other entries
 * before taking it over. Editing methods first demand a valid index and a successful read
 * (ReadResult), then change Entries; the table on disk follows only with a later write.
 * ChangeEntry also reaches the disk at once, where it resizes or relabels the file system inside
 * the partition. FindFreeStart and FindFreeEnd work out the free range that GetEntry proposes for
 * an unused slot. In a boot-manager table, deleting and moving entries also keeps the attached
 * profiles' references in step.
 */
#include "engine/tables/partition_table.h"

#include <algorithm>

#include "engine/disk/disk.h"
#include "engine/disk/write_guard.h"
#include "engine/fs/fs_dispatch.h"
#include "engine/fs/fs_extended.h"
#include "engine/tables/image_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/table_volume.h"

namespace {

// An entry that starts at sector 0 overlaps nothing here, so one read from disk does not block
// edits of the others.
bool RangesOverlap(const TTableEntry& a, const TTableEntry& b) {
  return a.First > 0 && b.First > 0 && RangesShareSector(a.First, a.Last, b.First, b.Last);
}

// Gives null when the attached table is not a TImageTable; callers then have no references to
// update.
TImageTable* AttachedProfiles(TableRef ref) { return dynamic_cast<TImageTable*>(TableOf(ref)); }

// A logical drive must lie inside its extended partition, else it covers another partition.
bool OutsideExtended(const TPartitionTable& table, const TTableEntry& e) {
  return table.Kind == tablekind::Extended && (e.First < table.FirstSector || e.Last > table.LastSector);
}

}  // namespace

TPartitionTable::TPartitionTable(std::uint8_t kind, DriveNum drive, std::uint32_t firstSector,
                                 std::uint32_t lastSector, std::uint8_t* pModified, TResult& err)
    : TTable(kind, pModified, err), Drive(std::make_unique<TDriveInfo>()), FirstSector(firstSector),
      LastSector(lastSector) {
  err = QueryDriveInfo(drive, *Drive);
}

TPartitionTable::~TPartitionTable() { ReleaseCopyContext(); }

std::unique_ptr<TPartitionTable> TPartitionTable::Create(std::uint8_t kind, DriveNum drive, std::uint32_t firstSector,
                                                         std::uint32_t lastSector, std::uint8_t* pModified,
                                                         TResult& err) {
  auto table = std::make_unique<TPartitionTable>(kind, drive, firstSector, lastSector, pModified, err);
  // Reading needs the drive record, so it is skipped when the constructor's drive query failed.
  // The table is returned in either case.
  if (err == rc::Ok) err = table->ReadTable();
  return table;
}

// 255 heads of 63 sectors give 16065. The result is 0 without a geometry, which has to be ruled
// out before dividing by it.
std::uint32_t TPartitionTable::CylinderSize() const { return std::uint32_t(Drive->Heads) * Drive->SectorsPerTrack; }

TResult TPartitionTable::Check() {
  if (ReadResult != rc::Ok) return ReadResult;
  return CheckEntries(Entries);
}

TResult TPartitionTable::CheckEntries(const std::array<TTableEntry, kMaxTableEntries>& entries) const {
  TResult result = rc::Ok;
  TCHS start;  // the most recently converted start: after a failure the later entries are judged by it
  for (std::uint8_t i = 0; i < EntryCount(); ++i) {
    const TTableEntry& e = entries[i];
    if (e.ID == 0) continue;
    if (result == rc::Ok) {
      const TResult code = LbaToChs(e.First, start);
      if (code != rc::Ok) result = code;
    }
    // Head 0 of cylinder 0 is the MBR's track: sectors 0 to 62 with 63 sectors per track.
    if (start.Cylinder == 0 && start.Head == 0) result = rc::StartsAtCylinder0Head0;
    if (e.First > e.Last) result = rc::FirstAfterLast;
    // Once a code is set, overlaps are no longer looked for, but the entries that follow still
    // pass the two tests above and may replace the code.
    if (result != rc::Ok) continue;
    for (std::uint8_t j = 0; j < EntryCount(); ++j) {
      const TTableEntry& o = entries[j];
      if (j == i || o.ID == 0) continue;
      // Asks only whether e ends inside o, which is enough because the loops meet each pair both
      // ways round: for 100-200 and 150-180 it is the second entry that ends inside the first.
      if (e.First > 0 && o.First > 0 && o.First <= e.Last && e.Last <= o.Last) result = rc::Overlap;
    }
  }
  return result;
}

// Judges one entry of the given array, not of Entries, so a planned state can be tested before it
// is taken over. The first failure is returned, and faults that lie only in other entries do not
// count.
TResult TPartitionTable::CheckEntryAmong(const std::array<TTableEntry, kMaxTableEntries>& entries,
                                        std::uint8_t index) const {
  const TTableEntry& e = entries[index];
  if (e.ID == 0) return rc::Ok;
  TCHS start;
  const TResult code = LbaToChs(e.First, start);
  if (code != rc::Ok) return code;
  if (start.Cylinder == 0 && start.Head == 0) return rc::StartsAtCylinder0Head0;
  if (e.First > e.Last) return rc::FirstAfterLast;
  for (std::uint8_t j = 0; j < EntryCount(); ++j) {
    const TTableEntry& o = entries[j];
    // An entry that ends before it starts owns no sector; the writer refuses it by itself.
    if (j == index || o.ID == 0 || e.First == 0 || o.First == 0 || o.First > o.Last) continue;
    // Either one's end inside the other, as Check judges each pair from both sides.
    if ((o.First <= e.Last && e.Last <= o.Last) || (e.First <= o.Last && o.Last <= e.Last)) return rc::Overlap;
  }
  return rc::Ok;
}

// Leaves Modified alone, so a caller that wants the change written has to see to the flag itself.
void TPartitionTable::ClearEntry(std::uint8_t index) {
  if (index < kMaxTableEntries) Entries[index] = TTableEntry{};
}

TResult TPartitionTable::DeleteEntry(std::uint8_t index) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  if (ReadResult != rc::Ok) return ReadResult;
  if (!IsUsed(index)) return rc::UnusedEntry;
  if (Kind == tablekind::BootManager) {
    if (TImageTable* profiles = AttachedProfiles(ProfileTableRef)) {
      // The profiles come first: if they refuse, the entry is still in place.
      const TResult code = profiles->RemovePartitionRefs(Drive->Drive, index);
      if (code != rc::Ok) return code;
    }
  }
  const TResult code = TTable::DeleteEntry(index);
  if (code == rc::Ok) ClearEntry(index);
  return code;
}

TResult TPartitionTable::AddEntry(std::uint8_t index, const TTableEntry& entry) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  if (ReadResult != rc::Ok) return ReadResult;
  // Sector 0 is the MBR: an entry there (the proposal of a full disk) would overwrite it.
  if (entry.First == 0 || entry.Last == 0 || OutsideExtended(*this, entry)) return rc::InvalidParameter;
  // The slot's own old entry is left out, as the new one replaces it.
  for (std::uint8_t j = 0; j < EntryCount(); ++j)
    if (j != index && IsUsed(j) && RangesOverlap(entry, Entries[j])) return rc::Overlap;
  Modified = true;
  Entries[index] = entry;
  // Until this mark is gone, ChangeEntry does not touch a file system for the entry, since New
  // must be 0 for that.
  Entries[index].New = 1;
  return rc::Ok;
}

// Last sector the entry can grow to, judged by DiskEntries instead of the edited Entries. If an
// entry at 1000 is followed on disk by one at 5000 that is deleted only in memory, the result is
// still 4999.
std::uint32_t TPartitionTable::DiskFreeEnd(std::uint8_t index) const {
  const TTableEntry& self = Entries[index];
  std::uint32_t end = LastSector;
  for (std::uint8_t j = 0; j < EntryCount(); ++j) {
    const TTableEntry& o = DiskEntries[j];
    // The own partition is known by its start, not by its index, because MoveEntry changes indexes
    // in Entries alone.
    if (o.ID == 0 || o.First == self.First) continue;  // the entry's own partition
    if (o.First > self.First && o.First - 1 < end) end = o.First - 1;
  }
  return end;
}

// Entries[index] is replaced only after all checks and file system writes have succeeded. The
// caller's entry can change as well: New is set in it when the slot was unused.
TResult TPartitionTable::ChangeEntry(std::uint8_t index, TTableEntry& entry) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  if (ReadResult != rc::Ok) return ReadResult;
  const bool wasUsed = IsUsed(index);
  if (!wasUsed) entry.New = 1;
  // An entry read at sector 0 may still be retyped or activated, but none is moved there.
  const bool placed = !wasUsed || entry.First != Entries[index].First || entry.Last != Entries[index].Last;
  if ((placed && entry.First == 0) || OutsideExtended(*this, entry)) return rc::InvalidParameter;
  for (std::uint8_t j = 0; j < EntryCount(); ++j)
    if (j != index && IsUsed(j) && RangesOverlap(entry, Entries[j])) return rc::Overlap;
  // Has to come before the subtraction, which would wrap for a last sector below the first. Both
  // ends count: 63 to 1062 is 1000 sectors.
  if (entry.First > entry.Last) return rc::InvalidParameter;
  const std::uint32_t newSize = entry.Last - entry.First + 1;
  // A reference into Entries, so it shows the previous state only until the assignment at the end.
  const TTableEntry& old = Entries[index];

  // An extended partition is judged by its type: its logical drives must still fit.
  if (wasUsed && SizedByChain(entry.ID) && SizedByChain(old.ID) && entry.First == old.First &&
      newSize != old.Last - old.First + 1) {
    const TResult code = CheckExtendedSize(*Drive, entry.First, old.Last, newSize);
    if (code != rc::Ok) return code;
  } else if (entry.New == 0 && !SizedByChain(entry.ID) && entry.First != 0) {  // sector 0 is the MBR itself
    // The file system is resized at once, the table only at the next write: it may not grow over
    // a partition that is still on disk.
    if (entry.Last > old.Last && entry.First == old.First && entry.Last > DiskFreeEnd(index)) return rc::Overlap;
    TEntryVolume volume;
    // Once the volume is open, failures are collected in code instead of returned, so that
    // CloseEntryVolume is reached.
    TResult code = OpenEntryVolume(*Drive, entry, volume);
    if (code != rc::Ok) return code;
    TFSData data;
    // File system data that cannot be read is no error: nothing is resized or relabelled, and the
    // table entry still changes.
    if (GetFSData(volume.Info, volume.Start, data) == rc::Ok) {
      // Only what is written is judged: a retype or an activation writes nothing here, nor does
      // an extended boot record found at the start (its size is only checked against its chain).
      if (data.FileSystem != TFileSystem::EXTENDED && (data.Size != newSize || data.Label != entry.Name))
        code = CheckWriteInto(index, entry);
      TWriteScope scope;
      // Covers the old and the new extent: for 1000-2999 shrunk to 1000-1999, writes up to 2999
      // stay allowed. The scope lasts for both SetFSData calls.
      scope.Allow(Drive->Drive, entry.First, std::max(entry.Last, old.Last));
      // The size goes first, and the label is written only if the resize succeeded.
      if (code == rc::Ok && data.Size != newSize) {
        data.Size = newSize;
        code = SetFSData(volume.Info, volume.Start, data);
      }
      if (code == rc::Ok && data.Label != entry.Name) {
        data.Label = entry.Name;
        code = SetFSData(volume.Info, volume.Start, data);
        // A file system without support for this call does not stop the table change over a label;
        // the resize above makes no such exception.
        if (code == rc::FileSystemNotSupported) code = rc::Ok;
      }
    }
    // Closed after success and failure alike; an earlier error takes precedence over one from
    // closing.
    const TResult unlock = CloseEntryVolume(volume);
    if (code == rc::Ok) code = unlock;
    if (code != rc::Ok) return code;
  }
  Modified = true;
  Entries[index] = entry;
  return rc::Ok;
}

bool TPartitionTable::SetActive(std::uint8_t index) {
  if (!ValidIndex(index) || ReadResult != rc::Ok || !IsUsed(index)) return false;
  // Every flag is cleared first, so at most one entry stays active.
  for (std::uint8_t j = 0; j < EntryCount(); ++j) Entries[j].Boot = 0;
  Entries[index].Boot = 1;
  Modified = true;
  return true;
}

// Takes the entry out and shifts those between by one, keeping their order: moving index 1 to 3
// turns A B C D into A C D B. The profiles follow by swaps of neighbouring indexes, which add up
// to the same rearrangement.
bool TPartitionTable::MoveEntry(std::uint8_t from, std::uint8_t to) {
  if (from == to || !ValidIndex(from) || !ValidIndex(to) || ReadResult != rc::Ok || !IsUsed(from)) return false;
  TImageTable* profiles = Kind == tablekind::BootManager ? AttachedProfiles(ProfileTableRef) : nullptr;
  const TTableEntry taken = Entries[from];
  if (from < to) {
    for (std::uint8_t k = from; k < to; ++k) {
      Entries[k] = Entries[k + 1];
      if (profiles) profiles->SwapPartitionRefs(Drive->Drive, k, k + 1);
    }
  } else {
    // Runs downwards so that each entry is copied before its slot is overwritten.
    for (std::uint8_t k = from; k > to; --k) {
      Entries[k] = Entries[k - 1];
      if (profiles) profiles->SwapPartitionRefs(Drive->Drive, k, k - 1);
    }
  }
  Entries[to] = taken;
  Modified = true;
  return true;
}

bool TPartitionTable::IsUsed(std::uint8_t index) { return ValidIndex(index) && Entries[index].ID != 0; }

// Takes the lowest acceptable sector in and gives the first free place at or after it back. On an
// error the value may already have been moved, so it must not be used.
TResult TPartitionTable::FindFreeStart(std::uint32_t& sector) {
  const std::uint64_t cylinder = CylinderSize();
  if (cylinder == 0) return rc::NoGeometry;
  // Keeps the proposal off the first track, which holds the MBR.
  if (sector < Drive->SectorsPerTrack) sector = Drive->SectorsPerTrack;
  if (sector < FirstSector) sector = FirstSector;
  // A logical drive needs head 0 of its cylinder for its EBR; when the extended partition begins
  // inside a cylinder, that head lies before it (on the MBR, for a partition at head 1 of
  // cylinder 0), so the first drive goes to the next cylinder.
  if (Kind == tablekind::Extended && sector / cylinder * cylinder < FirstSector) {
    const std::uint64_t next = (sector / cylinder + 1) * cylinder;
    if (next > 0xFFFFFFFFu) return rc::OutOfRange;
    sector = static_cast<std::uint32_t>(next);
  }
  // Entries need not be sorted here, so after each move the search starts over: the new cylinder
  // may belong to an entry already passed. The sector only grows, so the loop ends.
  for (bool moved = true; moved;) {
    moved = false;
    TCHS at;
    TResult code = LbaToChs(sector, at);
    if (code != rc::Ok) return code;
    for (std::uint8_t i = 0; i < EntryCount(); ++i) {
      if (!IsUsed(i)) continue;
      TCHS first, last;
      code = LbaToChs(Entries[i].First, first);
      if (code == rc::Ok) code = LbaToChs(Entries[i].Last, last);
      if (code != rc::Ok) return code;
      // A cylinder counts as taken even if an entry covers just part of it. With 16065 sectors per
      // cylinder, an entry ending in cylinder 9 moves the sector to 160650.
      if (first.Cylinder <= at.Cylinder && at.Cylinder <= last.Cylinder) {
        const std::uint64_t next = (std::uint64_t(last.Cylinder) + 1) * cylinder;
        if (next > 0xFFFFFFFFu) return rc::OutOfRange;
        sector = static_cast<std::uint32_t>(next);
        moved = true;
        break;
      }
    }
  }
  // Head 0 is kept for the drive's EBR, so the drive starts at head 1: with 63 sectors per track,
  // 160650 becomes 160713.
  if (Kind == tablekind::Extended && sector % cylinder < Drive->SectorsPerTrack) {
    const std::uint64_t headOne = sector / cylinder * cylinder + Drive->SectorsPerTrack;
    if (headOne > 0xFFFFFFFFu) return rc::OutOfRange;
    sector = static_cast<std::uint32_t>(headOne);
  }
  return rc::Ok;
}

TResult TPartitionTable::FindFreeEnd(std::uint32_t start, std::uint32_t& endSector) {
  endSector = 0;
  // Start 0 means that no start was found; the answer is end 0 without an error.
  if (start == 0) return rc::Ok;
  const std::uint64_t cylinder = CylinderSize();
  if (cylinder == 0) return rc::NoGeometry;
  std::uint32_t end = LastSector;
  for (std::uint8_t i = 0; i < EntryCount(); ++i)
    if (IsUsed(i) && Entries[i].First > start && Entries[i].First < end) end = Entries[i].First - 1;
  TCHS chs;
  const TResult code = LbaToChs(end, chs);
  // Cuts back to the end of the last whole cylinder: with 16065 sectors per cylinder, 100000
  // becomes 96389. An end already on a cylinder's last sector stays.
  if ((std::uint64_t(end) + 1) % cylinder != 0) {
    const std::uint64_t cyl = end / cylinder;
    end = cyl == 0 ? 0 : static_cast<std::uint32_t>(cyl * cylinder - 1);
  }
  // An end of 0 reports that there is no room, as when the gap closes before its first cylinder is
  // complete.
  if (end < Drive->SectorsPerTrack || end < start) end = 0;
  endSector = end;
  return code;
}

// For an unused slot this returns a proposal and leaves Entries unchanged; it becomes an entry
// only through AddEntry or ChangeEntry.
TResult TPartitionTable::GetEntry(std::uint8_t index, TTableEntry& entry) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  if (IsUsed(index)) {
    entry = Entries[index];
    return rc::Ok;
  }
  entry = TTableEntry{};
  entry.First = Drive->SectorsPerTrack;
  if (FindFreeStart(entry.First) != rc::Ok) entry.First = 0;
  if (FindFreeEnd(entry.First, entry.Last) != rc::Ok) entry.Last = 0;
  // Without room both sectors are 0, which AddEntry refuses.
  if (entry.Last == 0) entry.First = 0;
  entry.ID = 0x06;
  TCHS chs;
  return LbaToChs(entry.Last, chs);
}

TResult TPartitionTable::IsInUse(std::uint8_t index, bool& inUse) {
  inUse = false;
  if (!ValidIndex(index)) return rc::InvalidParameter;
  const TTableEntry& e = Entries[index];
  if (!drv::IsLetter(e.Letter)) return rc::Ok;
  TDriveInfo volume;
  const TResult code = QueryDriveInfo(e.Letter, volume);
  if (code != rc::Ok) return code;
  // The lock serves as a probe: failing to get it counts as in use, and a lock obtained is
  // released at once. The answer therefore holds only for that moment.
  if (LockDrive(volume) != rc::Ok) {
    inUse = true;
    return rc::Ok;
  }
  return UnlockDrive(volume);
}

TResult TPartitionTable::AnyInUse(bool& inUse) {
  inUse = false;
  for (std::uint8_t i = 0; i < EntryCount(); ++i) {
    bool one = false;
    const TResult code = IsInUse(i, one);
    if (code != rc::Ok) return code;
    // The loop goes on after a hit, so an error at a later entry is still returned.
    inUse = inUse || one;
  }
  return rc::Ok;
}

bool TPartitionTable::HasExtended() {
  for (std::uint8_t i = 0; i < EntryCount(); ++i)
    if (IsExtendedType(Entries[i].ID)) return true;
  return false;
}

// The leading :: is needed here and below: without it the name would find the member itself, which
// takes no drive.
TResult TPartitionTable::ChsToLba(const TCHS& chs, std::uint32_t& sector) const { return ::ChsToLba(*Drive, chs, sector); }
TResult TPartitionTable::LbaToChs(std::uint32_t sector, TCHS& chs) const { return ::LbaToChs(*Drive, sector, chs); }
