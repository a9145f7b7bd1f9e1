// Size limits of an entry, formatting, and copying a partition onto another table's entry.
#include <algorithm>

#include "engine/disk/disk.h"
#include "engine/disk/write_guard.h"
#include "engine/fs/boot_sector_io.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_size.h"
#include "engine/fs/fat_volume.h"
#include "engine/fs/fs_dispatch.h"
#include "engine/fs/fs_extended.h"
#include "engine/fs/partition_copy.h"
#include "engine/tables/partition_table.h"
#include "engine/tables/partition_types.h"
#include "engine/tables/table_volume.h"

namespace {

std::uint32_t SizeOf(const TTableEntry& e) { return e.Last - e.First + 1; }

TResult UnlockLetter(TDriveInfo& info) {
  if (!drv::IsLetter(info.Drive) || info.Handle == -1) return rc::Ok;
  return UnlockDrive(info);
}

// The destination of a copy: the partition table in the cell, never a blind cast.
TPartitionTable* DestTable(TableRef dest) { return dynamic_cast<TPartitionTable*>(TableOf(dest)); }

// The type of a copied file system over the entry's place and size; a file system without a type
// of its own keeps Fallback.
std::uint8_t CopiedType(const TDriveInfo& disk, const TTableEntry& entry, TFileSystem fileSystem, std::uint8_t fallback) {
  std::uint8_t id = fallback;
  if (FileSystemToPartitionId(disk, TVolumeStart(entry.First), SizeOf(entry), fileSystem, id) != rc::Ok) id = fallback;
  return id;
}

// The destination's entry as a copy leaves it before the fit to its cylinder: it keeps its place
// and takes at most its own size; its type is the one of the copied file system there.
TTableEntry CopiedEntry(const TDriveInfo& disk, const TTableEntry& src, TTableEntry entry, TFileSystem fileSystem) {
  entry.Last = entry.First + std::min(SizeOf(src), SizeOf(entry)) - 1;
  entry.ID = CopiedType(disk, entry, fileSystem, src.ID);
  entry.New = 0;
  return entry;
}

// Size Max of a partition from First, cut where it would run past End; Present when End lies
// before First.
std::uint32_t CappedAt(std::uint32_t first, std::uint32_t max, std::uint32_t end, std::uint32_t present) {
  if (std::uint64_t(first) + max - 1 <= end) return max;
  return end >= first ? end - first + 1 : present;
}

// The last sector of the cylinder that holds Last.
std::uint64_t CylinderEnd(std::uint32_t last, std::uint64_t cylinder) { return (last / cylinder + 1) * cylinder - 1; }

}  // namespace

TResult TPartitionTable::GetSizeLimits(std::uint8_t index, std::uint32_t& minSectors, std::uint32_t& maxSectors) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  if (!IsUsed(index)) return rc::UnusedEntry;
  const TTableEntry e = Entries[index];
  const std::uint32_t present = e.Last >= e.First ? SizeOf(e) : 0;
  std::uint32_t freeEnd = 0;
  TResult result = FindFreeEnd(e.First, freeEnd);
  std::uint32_t lo = present, hi = present;

  if (SizedByChain(e.ID)) {
    // Judged by type: the logical drives set the minimum, the disk's end the maximum. A chain
    // that cannot be read (a drive outside the partition) keeps it at its present size.
    std::uint32_t used = 0, available = 0;
    if (GetExtendedSizes(*Drive, e.First, e.Last, used, available) != rc::Ok) {
      minSectors = maxSectors = present;
      return rc::Ok;
    }
    lo = used;
    hi = available;
  } else if (e.New) {
    lo = 0;
    if (result == rc::Ok && freeEnd >= e.First) hi = freeEnd - e.First + 1;
  } else if (result == rc::Ok) {
    TEntryVolume volume;
    result = OpenEntryVolume(*Drive, e, volume);
    if (result != rc::Ok) return result;
    std::uint32_t fsMin = 0, fsMax = 0;
    if (GetFSSizeLimits(volume.Info, volume.Start, fsMin, fsMax) == rc::Ok) {
      lo = fsMin;
      hi = fsMax;
    }
    // Rounding up to a whole cylinder would only go past the file system's own maximum, which it
    // could not be resized to; so the maximum stays as the file system gives it.
    result = CloseEntryVolume(volume);
    if (result != rc::Ok) return result;
    // The file system is resized at once, the table written later: a partition still on disk
    // behind the entry bounds it even when the table no longer lists it.
    hi = CappedAt(e.First, hi, std::min(DiskFreeEnd(index), PictureFreeEnd(index, e, LastSector)), present);
  }
  if (result == rc::Ok) hi = CappedAt(e.First, hi, freeEnd, present);  // an entry beyond the last whole cylinder
  minSectors = lo;
  maxSectors = hi;
  return result;
}

bool TPartitionTable::HoldsLogicalDrives(std::uint8_t index) const {
  return ValidIndex(index) && Kind != tablekind::Extended && IsLogicalDriveContainer(Entries[index].ID);
}

TResult TPartitionTable::CanFormat(std::uint8_t index, TFileSystem fileSystem, bool& possible) {
  possible = false;
  if (!ValidIndex(index)) return rc::InvalidParameter;
  if (!IsUsed(index)) return rc::UnusedEntry;
  if (TakesNoFileSystem(index)) return rc::InvalidParameter;
  const TTableEntry& e = Entries[index];
  return ::CanFormat(*Drive, TVolumeStart(e.First), SizeOf(e), fileSystem, possible);
}

TResult TPartitionTable::OpenEntryToWrite(std::uint8_t index, TEntryVolume& volume, std::uint32_t& size) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  if (ReadResult != rc::Ok) return ReadResult;
  if (!IsUsed(index)) return rc::UnusedEntry;
  const TResult writable = CheckWriteInto(index, Entries[index]);
  if (writable != rc::Ok) return writable;
  size = SizeOf(Entries[index]);
  return OpenEntryVolume(*Drive, Entries[index], volume, size - 1);
}

TResult TPartitionTable::FormatType(std::uint8_t index, TFileSystem fileSystem, std::uint8_t& id) {
  if (!ValidIndex(index)) return rc::InvalidParameter;
  if (!IsUsed(index)) return rc::UnusedEntry;
  // A file system without a type of its own keeps the entry's.
  id = CopiedType(*Drive, Entries[index], fileSystem, Entries[index].ID);
  return rc::Ok;
}

TResult TPartitionTable::Format(std::uint8_t index, TFileSystem fileSystem) {
  TEntryVolume volume;
  std::uint32_t size = 0;
  TResult result = OpenEntryToWrite(index, volume, size);
  if (result != rc::Ok) return result;
  // The type the volume will need is decided before anything is written, and a table that could
  // not take it refuses the format: no volume may stay under a type that says another.
  std::uint8_t id = 0;
  const bool typed = FormatType(index, fileSystem, id) == rc::Ok && id != Entries[index].ID;
  if (typed) {
    TTableEntry retyped = Entries[index];
    retyped.ID = id;
    result = CheckWritableWith(index, retyped);
    if (result != rc::Ok) {
      CloseEntryVolume(volume);
      return result;
    }
  }
  TWriteScope scope;
  scope.Allow(Drive->Drive, Entries[index].First, Entries[index].Last);
  // The name goes in as the label with the format, so that no later write can leave the boot
  // record and the root directory naming two labels.
  result = FormatPartition(volume.Info, volume.Start, size, fileSystem, Entries[index].Name);
  if (result == rc::Ok) {
    Entries[index].New = 0;
    TFSData data;
    result = GetFSData(volume.Info, volume.Start, data);
    if (result == rc::Ok && data.Label != Entries[index].Name) {
      data.Label = Entries[index].Name;
      result = SetFSData(volume.Info, volume.Start, data);
    }
  }
  const bool retype = typed && result == rc::Ok;
  // The volume is released before the entry is stored: storing it opens the volume again.
  const TResult unlock = CloseEntryVolume(volume);
  if (result == rc::Ok) result = unlock;
  if (retype) {
    TTableEntry entry = Entries[index];
    entry.ID = id;
    ChangeEntry(index, entry);
  }
  return result;
}

TResult TPartitionTable::ClearStart(std::uint8_t index) {
  TEntryVolume volume;
  std::uint32_t size = 0;
  TResult result = OpenEntryToWrite(index, volume, size);
  if (result != rc::Ok) return result;
  TWriteScope scope;
  scope.Allow(Drive->Drive, Entries[index].First, Entries[index].Last);
  result = ClearVolumeStart(volume.Info, volume.Start, size);
  // On the disk before whatever follows (the entry's table) is written.
  if (result == rc::Ok) result = FlushDrive(volume.Info);
  const TResult unlock = CloseEntryVolume(volume);
  return result != rc::Ok ? result : unlock;
}

void TPartitionTable::ReleaseCopyContext() {
  if (!CopyContext) return;
  UnlockLetter(CopyContext->Source);
  UnlockLetter(CopyContext->Dest);
  delete CopyContext;
  CopyContext = nullptr;
  CopyWrites.clear();
}

void TPartitionTable::AllowCopyWrites(TWriteScope& scope) const {
  for (const TWriteScope::TRange& r : CopyWrites) scope.Allow(r.Disk, r.First, r.Last);
}

TResult TPartitionTable::CopyBegin(std::uint8_t source, TableRef dest, std::uint8_t destIndex, void* userData,
                                   TCopyProgress progress, std::uint32_t& count) {
  count = 0;
  if (!ValidIndex(source)) return rc::InvalidParameter;
  TPartitionTable* target = DestTable(dest);
  if (!target) return rc::NotSupportedByTable;
  if (!target->ValidIndex(destIndex)) return rc::InvalidParameter;
  if (target->ReadResult != rc::Ok) return target->ReadResult;
  if (CopyContext) return rc::InvalidParameter;  // one copy per source table at a time
  if (!IsUsed(source) || !target->IsUsed(destIndex)) return rc::UnusedEntry;
  const TTableEntry src = Entries[source];
  const TTableEntry dst = target->Entries[destIndex];
  if (src.First > src.Last || target->TakesNoFileSystem(dst)) return rc::InvalidParameter;
  if (Drive->Heads != target->Drive->Heads || Drive->SectorsPerTrack != target->Drive->SectorsPerTrack)
    return rc::GeometryMismatch;
  // The same partition can stand in two tables of one disk (the MBR, the boot manager's list, the
  // logical drives): a copy onto its own sectors would clear the source before reading it.
  if (Drive->Drive == target->Drive->Drive && RangesShareSector(src.First, src.Last, dst.First, dst.Last))
    return rc::Overlap;
  std::uint32_t minSize = 0, maxSize = 0;
  TResult result = GetSizeLimits(source, minSize, maxSize);
  if (result != rc::Ok) return result;
  if (minSize > SizeOf(dst)) return rc::InvalidParameter;
  result = target->CheckWriteInto(destIndex, dst);
  if (result != rc::Ok) return result;
  // The copy ends with the destination table's write: a table that cannot take the copied entry
  // refuses the copy before its first write.
  TSectorBuffer first{};
  result = ReadBootSector(*Drive, src.First, first);
  if (result == rc::Ok)
    result = target->CheckWritableWith(destIndex, CopiedEntry(*target->Drive, src, dst, DetectFileSystem(first)));
  if (result != rc::Ok) return result;

  // What the copy may write: the destination out to where its fit to the cylinder may take it,
  // and the destination's table, which its end may write.
  {
    const std::uint64_t cylinder = target->CylinderSize();
    const auto reach = cylinder == 0 ? dst.Last
                                     : static_cast<std::uint32_t>(std::min<std::uint64_t>(CylinderEnd(dst.Last, cylinder),
                                                                                          target->LastSector));
    TWriteScope planned;
    planned.Allow(target->Drive->Drive, dst.First, target->PictureFreeEnd(destIndex, dst, std::max(dst.Last, reach)));
    target->AllowTableSectors(planned);
    CopyWrites = planned.Allowed();
  }
  TWriteScope scope;
  AllowCopyWrites(scope);

  TEntryVolume from, to;
  result = OpenEntryVolume(*Drive, src, from);
  if (result != rc::Ok) return result;
  result = OpenEntryVolume(*target->Drive, dst, to);
  if (result != rc::Ok) {
    CloseEntryVolume(from);
    return result;
  }
  auto context = new TFSCopyData;
  result = InitFSCopy(*context, from.Info, from.Start.Start, to.Info, to.Start, userData, progress, minSize);
  CopyContext = context;
  if (result != rc::Ok) {
    DoneFSCopy(*context);
    ReleaseCopyContext();
    return result;
  }
  count = minSize;
  return rc::Ok;
}

TResult TPartitionTable::CopyStep(std::uint32_t sectors) {
  if (!CopyContext) return rc::InvalidParameter;
  TWriteScope scope;
  AllowCopyWrites(scope);
  const TResult result = CopyFSBlock(*CopyContext, sectors);
  if (result == rc::Ok) return rc::Ok;
  // A copy that did not complete leaves its entry as it was, and the copy's order no file system
  // (DoneFSCopy zeros the head again where part of it was written): the volumes are released
  // here, so that a CopyEnd after it finds nothing to finish.
  DoneFSCopy(*CopyContext);
  ReleaseCopyContext();
  return result;
}

TResult TPartitionTable::CopyEnd(std::uint8_t source, TableRef dest, std::uint8_t destIndex, bool writeTable) {
  if (!CopyContext) return rc::Ok;
  if (!ValidIndex(source)) return rc::InvalidParameter;
  TPartitionTable* target = DestTable(dest);
  if (!target) return rc::NotSupportedByTable;
  if (!target->ValidIndex(destIndex)) return rc::InvalidParameter;

  TWriteScope scope;
  AllowCopyWrites(scope);
  TFSCopyData& copy = *CopyContext;
  const TFileSystem fileSystem = copy.SourceFileSystem;
  TTableEntry entry = CopiedEntry(*target->Drive, Entries[source], target->Entries[destIndex], fileSystem);
  TResult result = rc::Ok;
  const bool whole = copy.HeadCleared && IsWholeCopy(copy);
  const bool fat = IsFATType(fileSystem) && whole;
  bool tableWritten = false;
  // The entry as the copy leaves it reaches the disk while its volume has no boot record (no
  // signature) yet.
  if (writeTable && whole)
    copy.BeforeRecord = [target, destIndex, &entry, &tableWritten] {
      const TTableEntry kept = target->Entries[destIndex];
      target->Entries[destIndex] = entry;
      target->Modified = true;
      const TResult written = target->WriteTable();
      if (written != rc::Ok) target->Entries[destIndex] = kept;
      tableWritten = written == rc::Ok;
      return written;
    };
  if (fat) {
    result = target->FinishCopiedFAT(destIndex, copy, entry);
    // Nothing of a copy whose end failed stays a volume: its head is zeroed again.
    if (result != rc::Ok) copy.Stopped = true;
  }
  const TResult done = DoneFSCopy(copy);
  if (result == rc::Ok) result = done;
  for (TDriveInfo* info : {&copy.Source, &copy.Dest}) {
    const TResult unlock = UnlockLetter(*info);
    if (result == rc::Ok) result = unlock;
  }
  ReleaseCopyContext();
  // A FAT volume already carries the entry's size and name: storing the entry writes nothing, and
  // a table written before its boot record holds it already.
  if (result == rc::Ok && !tableWritten) result = target->ChangeEntry(destIndex, entry);
  if (result != rc::Ok || fat) return result;

  const std::uint64_t cylinder = target->CylinderSize();
  if (cylinder == 0 || entry.Last < cylinder) return rc::Ok;  // an end in cylinder 0 stays
  const std::uint64_t rounded =
      std::min<std::uint64_t>(CylinderEnd(entry.Last, cylinder), target->PictureFreeEnd(destIndex, entry, target->LastSector));
  std::uint32_t minSize = 0, maxSize = 0;
  result = target->GetSizeLimits(destIndex, minSize, maxSize);
  if (result != rc::Ok) return result;
  if (rounded != entry.Last && rounded >= std::uint64_t(entry.First) + minSize - 1 &&
      rounded <= std::uint64_t(entry.First) + maxSize - 1) {
    entry.Last = static_cast<std::uint32_t>(rounded);
    result = target->ChangeEntry(destIndex, entry);
  }
  return result;
}

TResult TPartitionTable::FinishCopiedFAT(std::uint8_t index, TFSCopyData& copy, TTableEntry& entry) {
  // The final boot record is built in memory: this disk's geometry and place, the entry's size
  // (out to its cylinder's end where the file system and the free space allow), its name.
  TSectorBuffer record = *copy.Buffer;
  TResult code = AdaptCopiedFATRecord(copy.Dest, copy.DestStart, record);
  const auto fit = [&](std::uint32_t size) {
    copy.DestStart.PartitionSectors = size;
    std::uint32_t total = 0;
    TResult r = GetFATTotalSectors(copy.Dest, record, total);
    if (r == rc::Ok && total != size) r = FitFATRecordSize(copy.Dest, copy.DestStart, record, size);
    return r;
  };
  // A volume whose FAT cannot address its whole entry takes the entry down to the largest size it
  // can have: the copy then stands whole, the sectors behind it are free again.
  std::uint32_t fitsMin = 0, fitsMax = 0;
  if (code == rc::Ok &&
      GetFATSizeLimits(copy.Dest, copy.DestStart, record, fitsMin, fitsMax, GetFATType(record)) == rc::Ok &&
      fitsMax < SizeOf(entry))
    entry.Last = entry.First + fitsMax - 1;
  if (code == rc::Ok) code = fit(SizeOf(entry));
  const std::uint64_t cylinder = CylinderSize();
  if (code == rc::Ok && cylinder != 0 && entry.Last >= cylinder) {  // an end in cylinder 0 stays
    const std::uint64_t rounded = CylinderEnd(entry.Last, cylinder);
    const std::uint32_t present = SizeOf(entry);
    std::uint32_t lo = present, hi = present, freeEnd = 0;
    code = FindFreeEnd(entry.First, freeEnd);
    if (code == rc::Ok && GetFATSizeLimits(copy.Dest, copy.DestStart, record, lo, hi, GetFATType(record)) != rc::Ok)
      lo = hi = present;
    // The fit stops before the first sector the disk gives to anyone else (an EBR and a logical
    // drive in the rest of the cylinder).
    const std::uint32_t free = std::min({DiskFreeEnd(index), freeEnd, PictureFreeEnd(index, entry, LastSector)});
    hi = CappedAt(entry.First, hi, free, present);
    if (code == rc::Ok && rounded != entry.Last && rounded >= std::uint64_t(entry.First) + lo - 1 &&
        rounded <= std::uint64_t(entry.First) + hi - 1) {
      entry.Last = static_cast<std::uint32_t>(rounded);
      code = fit(SizeOf(entry));
    }
  }
  // The fit may carry the volume past a type's bound (FAT16 past 32 MB): the type is the end's.
  entry.ID = CopiedType(*Drive, entry, copy.SourceFileSystem, entry.ID);
  if (code == rc::Ok) code = FinishFATCopy(copy, record, entry.Name);
  return code;
}
