// Size limits of an entry, formatting, and copying a partition onto another table's entry.
#include <algorithm>

#include "engine/disk/disk.h"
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
    const std::uint32_t diskEnd = DiskFreeEnd(index);
    if (std::uint64_t(e.First) + hi - 1 > diskEnd) hi = diskEnd >= e.First ? diskEnd - e.First + 1 : present;
  }
  if (result == rc::Ok && std::uint64_t(e.First) + hi - 1 > freeEnd)
    hi = freeEnd >= e.First ? freeEnd - e.First + 1 : present;  // an entry beyond the last whole cylinder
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

TResult TPartitionTable::Format(std::uint8_t index, TFileSystem fileSystem) {
  TEntryVolume volume;
  std::uint32_t size = 0;
  TResult result = OpenEntryToWrite(index, volume, size);
  if (result != rc::Ok) return result;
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
  std::uint8_t id = Entries[index].ID;
  const bool typed = result == rc::Ok &&
                     FileSystemToPartitionId(volume.Info, volume.Start, size, fileSystem, id) == rc::Ok &&
                     id != Entries[index].ID;
  // The volume is released before the entry is stored: storing it opens the volume again.
  const TResult unlock = CloseEntryVolume(volume);
  if (result == rc::Ok) result = unlock;
  if (typed) {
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
  const TResult result = CopyFSBlock(*CopyContext, sectors);
  if (result == rc::Ok) return rc::Ok;
  // A copy that did not complete leaves its entry as it was, and the copy's order no file system
  // (DoneFSCopy zeros the head again where part of it was written): the volumes are released
  // here, so that a CopyEnd after it finds nothing to finish.
  DoneFSCopy(*CopyContext);
  ReleaseCopyContext();
  return result;
}

TResult TPartitionTable::CopyEnd(std::uint8_t source, TableRef dest, std::uint8_t destIndex) {
  if (!CopyContext) return rc::Ok;
  if (!ValidIndex(source)) return rc::InvalidParameter;
  TPartitionTable* target = DestTable(dest);
  if (!target) return rc::NotSupportedByTable;
  if (!target->ValidIndex(destIndex)) return rc::InvalidParameter;

  const TFileSystem fileSystem = CopyContext->SourceFileSystem;
  TResult result = DoneFSCopy(*CopyContext);
  for (TDriveInfo* info : {&CopyContext->Source, &CopyContext->Dest}) {
    const TResult unlock = UnlockLetter(*info);
    if (result == rc::Ok) result = unlock;
  }
  ReleaseCopyContext();

  TTableEntry entry = target->Entries[destIndex];
  const TTableEntry& src = Entries[source];
  // The destination keeps its place and takes at most its own size; the copied file system is
  // then fitted to it.
  entry.Last = entry.First + std::min(SizeOf(src), SizeOf(entry)) - 1;
  std::uint8_t id = src.ID;
  if (FileSystemToPartitionId(*target->Drive, TVolumeStart(entry.First), SizeOf(entry), fileSystem, id) != rc::Ok)
    id = src.ID;
  entry.ID = id;
  entry.New = 0;
  if (result == rc::Ok) result = target->ChangeEntry(destIndex, entry);
  if (result != rc::Ok) return result;

  const std::uint64_t cylinder = std::uint64_t(target->Drive->Heads) * target->Drive->SectorsPerTrack;
  if (cylinder == 0 || entry.Last < cylinder) return rc::Ok;  // an end in cylinder 0 stays
  const std::uint64_t rounded = (entry.Last / cylinder + 1) * cylinder - 1;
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
