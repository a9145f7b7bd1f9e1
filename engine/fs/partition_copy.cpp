#include "engine/fs/partition_copy.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "engine/disk/hdisk.h"
#include "engine/fs/boot_sector_io.h"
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

TResult CopyOneBlock(TFSCopyData& data, std::vector<std::uint8_t>& buffer, std::uint32_t n, double startTime) {
  const auto count = static_cast<std::uint8_t>(n);
  TResult code = BlockReadSector(data.Source, data.SourceStart + data.Done, buffer.data(), count);
  if (code == rc::Ok) code = BlockWriteSector(data.Dest, data.DestStart.Start + data.Done, buffer.data(), count);
  if (code != rc::Ok) return code;
  data.Done += n;
  if (data.UserData && data.Progress) code = data.Progress(data.UserData, data.Done, data.Total, startTime);
  return code;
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
  return code;
}

TResult CopyFSBlock(TFSCopyData& data, std::uint32_t count) {
  // Room for a block of either drive's sectors.
  // Copies first: std::max would bind references to members of the packed drive records.
  const std::uint16_t sourceBytes = data.Source.BytesPerSector, destBytes = data.Dest.BytesPerSector;
  const std::size_t sectorBytes = std::max(sourceBytes, destBytes);
  std::vector<std::uint8_t> buffer(kCopyBlockSectors * sectorBytes);
  const double startTime = TimeOfDay();
  TResult code = rc::Ok;
  for (std::uint32_t block = 0; code == rc::Ok && block < count / kCopyBlockSectors; ++block)
    code = CopyOneBlock(data, buffer, kCopyBlockSectors, startTime);
  if (code == rc::Ok && count % kCopyBlockSectors != 0)
    code = CopyOneBlock(data, buffer, count % kCopyBlockSectors, startTime);
  return code;
}

TResult DoneFSCopy(TFSCopyData& data) {
  TResult code = rc::Ok;
  // Before the first block the destination still holds its own first sector: nothing to adapt.
  if (IsFATType(data.SourceFileSystem) && data.Done > 0) code = FixCopiedFATBootSector(data.Dest, data.DestStart);
  data.Buffer.reset();
  return code;
}

TResult FixCopiedFATBootSector(const TDriveInfo& dest, TVolumeStart destStart) {
  TSectorBuffer sector{};
  TResult code = ReadBootSector(dest, destStart.Start, sector);
  TBPB bpb{};
  if (code == rc::Ok) code = ReadBPB(dest, sector, bpb);
  if (code == rc::InvalidParameter) code = rc::Ok;  // the other disk's geometry, the normal case
  if (code != rc::Ok) return code;
  bpb.Heads = dest.Heads;
  bpb.SectorsPerTrack = dest.SectorsPerTrack;
  bpb.BytesPerSector = dest.BytesPerSector;
  bpb.HiddenSectors = destStart.FirstSector;
  return WriteBPB(dest, destStart, sector, bpb);
}
