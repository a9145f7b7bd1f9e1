#include "engine/fs/partition_copy.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/boot_sector_io.h"
#include "engine/fs/fat_label.h"
#include "engine/fs/fat_layout.h"
#include "engine/fs/fat_size.h"
#include "engine/fs/fat_volume.h"
#include "engine/fs/fs_dispatch.h"

namespace {

// The time of day as a fraction of a day (a date-time value whose date part is 0).
double TimeOfDay() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm* local = std::localtime(&now);
  if (!local) return 0.0;
  return (local->tm_hour * 3600.0 + local->tm_min * 60.0 + local->tm_sec) / 86400.0;
}

// Where the sector at a position of the copy's order lies in the partition, and how many sectors
// follow it there: the sectors after the head, then the head after its first block, then the
// first block. Positions past Total keep their place.
std::uint32_t SectorAt(const TFSCopyData& data, std::uint32_t position, std::uint32_t& run) {
  const std::uint32_t total = data.Total, head = data.HeadSectors;
  const std::uint32_t first = std::min(kCopyBlockSectors, head), body = total - head;
  if (position >= total) {
    run = 0xFFFFFFFF - position;
    return position;
  }
  if (position < body) {
    run = body - position;
    return head + position;
  }
  if (position < body + head - first) {
    run = body + head - first - position;
    return first + (position - body);
  }
  run = total - position;
  return position - (body + head - first);
}

// The positions of the copy's order before which everything written so far must be durable:
// the head's rest goes onto the whole body, the first block onto all the rest.
bool BarrierBefore(const TFSCopyData& data, std::uint32_t position) {
  const std::uint32_t head = data.HeadSectors, first = std::min(kCopyBlockSectors, head), body = data.Total - head;
  return position > 0 && position < data.Total && (position == body || position == body + head - first);
}

// The first block never goes out with the others. A FAT record is kept, to go out adapted to its
// new place after the writes of the copy's end; the rest of its block is written now. Any other
// file system's block is kept whole: the copy's end writes it once the table, where the copy
// writes it, is on the disk (WriteHeldBlock).
TResult WriteBlock(TFSCopyData& data, std::uint32_t at, std::uint8_t* buffer, std::uint8_t count) {
  const std::uint32_t start = data.DestStart.Start;
  if (at != 0) return BlockWriteSector(data.Dest, start + at, buffer, count);
  const std::size_t bytes = data.Dest.BytesPerSector;
  if (!IsFATType(data.SourceFileSystem)) {
    data.HeldBlock.assign(buffer, buffer + count * bytes);
    return rc::Ok;
  }
  std::copy_n(buffer, data.Buffer->size(), data.Buffer->begin());
  return count < 2 ? rc::Ok : BlockWriteSector(data.Dest, start + 1, buffer + bytes, static_cast<std::uint8_t>(count - 1));
}

// Whether a sector of the first block carries a signature by which some system takes the
// partition for a volume. The detector tells FAT apart only (whose boot record the copy's end
// writes on its own), so for anything else every usual place counts: sector 0 (NTFS, exFAT, XFS,
// an EBR), the 1 KiB at 1024 (the ext2/3/4 superblock, also HFS+), the end of the first 4 KiB
// (swap). Without them no system finds a volume however much of the rest is written.
bool CarriesSignature(std::uint32_t sector, std::uint32_t bytesPerSector) {
  const std::uint64_t from = std::uint64_t{sector} * bytesPerSector, to = from + bytesPerSector;
  const auto holds = [&](std::uint64_t lo, std::uint64_t hi) { return from < hi && lo < to; };
  return holds(0, 512) || holds(1024, 2048) || holds(4086, 4096);
}

// Writes the held first block's sectors that do (or do not) carry a signature, a run per write.
TResult WriteHeldSectors(TFSCopyData& data, bool signature) {
  const std::uint32_t bytes = data.Dest.BytesPerSector;
  const auto count = static_cast<std::uint32_t>(data.HeldBlock.size() / bytes);
  TResult code = rc::Ok;
  for (std::uint32_t i = 0; code == rc::Ok && i < count;) {
    if (CarriesSignature(i, bytes) != signature) {
      ++i;
      continue;
    }
    std::uint32_t end = i + 1;
    while (end < count && CarriesSignature(end, bytes) == signature) ++end;
    code = BlockWriteSector(data.Dest, data.DestStart.Start + i, data.HeldBlock.data() + i * bytes,
                            static_cast<std::uint8_t>(end - i));
    i = end;
  }
  return code;
}

// The end of a whole copy of another file system: BeforeRecord, the first block without its
// signatures, a flush, then the signatures alone, and a flush. A write torn by a power loss then
// never leaves a signature over sectors that do not go with it.
TResult WriteHeldBlock(TFSCopyData& data) {
  TResult code = data.BeforeRecord ? data.BeforeRecord() : rc::Ok;
  if (code == rc::Ok) code = WriteHeldSectors(data, false);
  if (code == rc::Ok) code = FlushDrive(data.Dest);
  if (code == rc::Ok) code = WriteHeldSectors(data, true);
  if (code == rc::Ok) code = FlushDrive(data.Dest);
  return code;
}

TResult CopyOneBlock(TFSCopyData& data, std::vector<std::uint8_t>& buffer, std::uint32_t at, std::uint32_t n,
                     double startTime) {
  const auto count = static_cast<std::uint8_t>(n);
  TResult code = BlockReadSector(data.Source, data.SourceStart + at, buffer.data(), count);
  if (code == rc::Ok) code = WriteBlock(data, at, buffer.data(), count);
  if (code != rc::Ok) return code;
  data.Done += n;
  if (data.UserData && data.Progress) code = data.Progress(data.UserData, data.Done, data.Total, startTime);
  return code;
}

// The destination's own marks go before anything is copied; the partition around it (and the
// drive record, a letter volume's own size) bounds them.
TResult ClearDestinationHead(TFSCopyData& data) {
  data.HeadCleared = true;
  const std::uint32_t maxSector = data.Dest.MaxSector;
  const std::uint64_t onDrive = std::uint64_t{maxSector} + 1 - std::min<std::uint64_t>(data.DestStart.Start, maxSector + 1ull);
  const std::uint64_t room = std::min<std::uint64_t>(std::max(data.DestStart.PartitionSectors, data.Total), onDrive);
  const TResult code = ClearVolumeStart(data.Dest, data.DestStart, static_cast<std::uint32_t>(room), data.HeadSectors);
  return code == rc::Ok ? FlushDrive(data.Dest) : code;
}

}  // namespace

TResult InitFSCopy(TFSCopyData& data, const TDriveInfo& source, std::uint32_t sourceStart, const TDriveInfo& dest,
                   TVolumeStart destStart, void* userData, TCopyProgress progress, std::uint32_t total) {
  data.Source = source;
  data.SourceStart = sourceStart;
  data.Dest = dest;
  data.DestStart = destStart;
  data.Total = total;
  data.Done = 0;
  data.UserData = userData;
  data.Progress = progress;
  data.Buffer = std::make_unique<TSectorBuffer>();
  data.Buffer->fill(0);
  const TResult code = ReadBootSector(source, sourceStart, *data.Buffer);
  data.SourceFileSystem = code == rc::Ok ? DetectFileSystem(*data.Buffer) : TFileSystem::DESTROYED;
  // Whole blocks, so that the progress calls keep to one per block.
  const std::uint64_t head = std::max<std::uint64_t>(kCopyBlockSectors, VolumeHeadSectors(source, *data.Buffer));
  data.HeadSectors = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(total, (head + kCopyBlockSectors - 1) / kCopyBlockSectors * kCopyBlockSectors));
  data.HeadCleared = false;
  data.HeadWritten = false;
  data.Stopped = false;
  data.RecordWritten = false;
  data.HeldBlock.clear();
  return code;
}

TResult CopyFSBlock(TFSCopyData& data, std::uint32_t count) {
  if (count == 0) return rc::Ok;
  // Room for a block of either drive's sectors.
  // Copies first: std::max would bind references to members of the packed drive records.
  const std::uint16_t sourceBytes = data.Source.BytesPerSector, destBytes = data.Dest.BytesPerSector;
  const std::size_t sectorBytes = std::max(sourceBytes, destBytes);
  std::vector<std::uint8_t> buffer(kCopyBlockSectors * sectorBytes);
  const double startTime = TimeOfDay();
  TResult code = data.HeadCleared ? rc::Ok : ClearDestinationHead(data);
  for (std::uint32_t left = count; code == rc::Ok && left > 0;) {
    std::uint32_t run = 0;
    const std::uint32_t at = SectorAt(data, data.Done, run);
    const std::uint32_t n = std::min({kCopyBlockSectors, left, run});
    if (BarrierBefore(data, data.Done)) code = FlushDrive(data.Dest);
    if (at < data.HeadSectors) data.HeadWritten = true;
    if (code == rc::Ok) code = CopyOneBlock(data, buffer, at, n, startTime);
    left -= n;
  }
  if (code != rc::Ok) data.Stopped = true;
  return code;
}

bool IsWholeCopy(const TFSCopyData& data) { return !data.Stopped && data.Done >= data.Total; }

TResult DoneFSCopy(TFSCopyData& data) {
  TResult code = rc::Ok;
  const bool complete = IsWholeCopy(data);
  if (!complete && data.HeadCleared && data.HeadWritten) {
    // Part of the head was copied (or all of it, and then the copy was stopped, or a write into
    // it failed part-way): it goes again, so that the destination holds no file system.
    code = ZeroVolumeHead(data.Dest, data.DestStart, data.HeadSectors);
  } else if (complete && data.HeadCleared && IsFATType(data.SourceFileSystem) && !data.RecordWritten && data.Buffer) {
    TSectorBuffer record = *data.Buffer;
    code = AdaptCopiedFATRecord(data.Dest, data.DestStart, record);
    if (code == rc::Ok) code = FinishFATCopy(data, record, {});
    // A copy whose end failed, even after its boot record, leaves no volume.
    if (code != rc::Ok) ZeroVolumeHead(data.Dest, data.DestStart, data.HeadSectors);
  } else if (complete && data.HeadCleared && !data.RecordWritten) {
    // Reported as copied only once it is on the disk.
    code = WriteHeldBlock(data);
    data.RecordWritten = code == rc::Ok;
    if (code != rc::Ok) ZeroVolumeHead(data.Dest, data.DestStart, data.HeadSectors);
  }
  data.Buffer.reset();
  data.HeldBlock.clear();
  return code;
}

TResult AdaptCopiedFATRecord(const TDriveInfo& dest, TVolumeStart destStart, TSectorBuffer& record) {
  TBPB bpb{};
  TResult code = ReadBPB(dest, record, bpb);
  if (code == rc::InvalidParameter) code = rc::Ok;  // the other disk's geometry, the normal case
  if (code != rc::Ok) return code;
  bpb.Heads = dest.Heads;
  bpb.SectorsPerTrack = dest.SectorsPerTrack;
  bpb.BytesPerSector = dest.BytesPerSector;
  bpb.HiddenSectors = destStart.FirstSector;
  std::memcpy(record.data() + fatofs::Bpb, &bpb, sizeof bpb);
  return rc::Ok;
}

TResult FinishFATCopy(TFSCopyData& data, TSectorBuffer& record, std::optional<std::string_view> label) {
  const TDriveInfo& dest = data.Dest;
  const TVolumeStart start = data.DestStart;
  TResult code = rc::Ok;
  bool relabelled = false;
  if (label) code = PutFATVolumeLabel(dest, start, record, *label, relabelled);
  if (code == rc::FileSystemNotSupported) code = rc::Ok;  // no FAT type string: the label stays
  // A new size needs an FSInfo record that counts its clusters; the backup region follows the
  // record as it will be, and the record itself goes last, alone, after all of it is on the disk.
  std::uint32_t copied = 0, total = 0;
  if (code == rc::Ok) code = GetFATTotalSectors(dest, *data.Buffer, copied);
  if (code == rc::InvalidParameter) code = rc::Ok;  // the copied record still names the other geometry
  if (code == rc::Ok) code = GetFATTotalSectors(dest, record, total);
  bool hasInfo = false;
  TFSInfoTail tail{};
  if (code == rc::Ok && total != copied) code = FSInfoTailOfRecord(dest, start, record, hasInfo, tail);
  if (code == rc::Ok && hasInfo) {
    code = WriteFSInfoTail(dest, start, record, tail);
    if (code == rc::FileSystemNotSupported) code = rc::Ok;  // the named sector holds no FSInfo record
  }
  if (code == rc::Ok && GetFATType(record) == TFileSystem::FAT32) code = WriteBootRegionBackup(dest, start, record);
  if (code == rc::Ok) code = FlushDrive(dest);
  if (code == rc::Ok && data.BeforeRecord) code = data.BeforeRecord();
  if (code == rc::Ok) code = WriteBootSector(dest, start.Start, record);
  if (code == rc::Ok) code = FlushDrive(dest);
  data.RecordWritten = code == rc::Ok;
  return code;
}

TResult FixCopiedFATBootSector(const TDriveInfo& dest, TVolumeStart destStart) {
  TSectorBuffer sector{};
  TResult code = ReadBootSector(dest, destStart.Start, sector);
  if (code == rc::Ok) code = AdaptCopiedFATRecord(dest, destStart, sector);
  TBPB bpb{};
  if (code == rc::Ok) code = ReadBPB(dest, sector, bpb);
  return code == rc::Ok ? WriteBPB(dest, destStart, sector, bpb) : code;
}
