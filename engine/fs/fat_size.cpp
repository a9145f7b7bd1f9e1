/*
 * Searches the first FAT of an existing volume for free and used clusters, derives from it how
 * small or large the volume may become, and changes its size in the boot record. The searches
 * share one windowed scanner and differ only in direction and in the test applied to an entry. The
 * size limits join the geometry from the boot record, the scan result and the range the FAT type
 * admits. A resize fits the record in memory, writes it, then recounts the free clusters for the
 * FSInfo record, as that count must cover the new cluster range.
 */
#include "engine/fs/fat_size.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/fs/fat_layout.h"

namespace {

constexpr std::uint32_t kScanEntries = 5120;

// Scans the entries lo..hi of the first FAT window by window (windows on multiples of the window
// size) in the given direction; `found` is the first entry that `match` accepts, 0 when none.
template <typename Match>
TResult ScanFAT(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g, std::uint32_t lo,
                std::uint32_t hi, bool descending, Match match, std::uint32_t& found) {
  found = 0;
  if (lo > hi) return rc::Ok;
  // A window must be whole units, as ReadFATWindow refuses any other start. With 512-byte sectors
  // a FAT12 unit has 1024 entries and the window stays 5120; with 4096-byte sectors it has 8192,
  // the division gives 0 and max picks one unit. UnitEntries must not be 0, which GetFATGeometry
  // ensures.
  const std::uint32_t window = std::max(g.UnitEntries, kScanEntries / g.UnitEntries * g.UnitEntries);
  std::vector<std::uint8_t> buffer(std::size_t{window} * g.Bits / 8);
  const std::uint64_t firstWindow = lo - lo % window;
  const std::uint64_t lastWindow = hi - hi % window;
  const std::uint64_t windows = (lastWindow - firstWindow) / window + 1;
  for (std::uint64_t i = 0; i < windows; ++i) {
    // For lo = 2, hi = 12000 and 5120-entry windows the starts are 0, 5120 and 10240, taken
    // backwards when descending. Entries are clipped to lo..hi, but each read still begins at the
    // window start.
    const std::uint64_t wf = descending ? lastWindow - i * window : firstWindow + i * window;
    const std::uint64_t from = std::max<std::uint64_t>(lo, wf);
    const std::uint64_t to = std::min<std::uint64_t>(hi, wf + window - 1);
    const TResult code = ReadFATWindow(drive, start, g, static_cast<std::uint32_t>(wf),
                                       static_cast<std::uint32_t>(to - wf + 1), buffer.data(), buffer.size());
    if (code != rc::Ok) return code;
    // Counting an offset up from 0 keeps the unsigned entry from wrapping in the descending case.
    // Match sees the entries one by one in scan order, and CountFreeClusters depends on that.
    for (std::uint64_t k = 0; k <= to - from; ++k) {
      const std::uint64_t entry = descending ? to - k : from + k;
      if (match(GetFATEntryValue(buffer.data(), static_cast<std::uint32_t>(entry - wf), g.Type))) {
        found = static_cast<std::uint32_t>(entry);
        return rc::Ok;
      }
    }
  }
  return rc::Ok;
}

std::uint64_t Overhead(const TFATGeometry& g) { return g.FirstDataSector(); }

// Smallest and largest size that CheckFATSize admits for the type on this drive from Start.
void SizeRange(const TDriveInfo& drive, TVolumeStart start, TFileSystem type, std::uint64_t& low,
               std::uint64_t& high) {
  const std::uint64_t mib = SectorsPerMiB(drive.BytesPerSector);
  low = type == TFileSystem::FAT16 ? 4 * mib : type == TFileSystem::FAT32 ? 32 * mib : 1;
  high = type == TFileSystem::FAT12 ? 32 * mib
         : type == TFileSystem::FAT16 ? 4ull * SectorsPerGiB(drive.BytesPerSector)
                                      : 0xFFFFFFFFull;
  const std::uint32_t maxSector = drive.MaxSector;  // a copy: the drive record is packed
  // Sectors from Start to the end of the drive, both included: MaxSector 999 and Start 100 give
  // 900. Clamping Start keeps the unsigned difference at 1 or more.
  const std::uint64_t toDriveEnd = std::uint64_t{maxSector} + 1 - std::min(start.Start, maxSector);
  high = std::min(high, toDriveEnd);
}

// A record that ReadBPB32 refuses counts as having no FSInfo, so the caller gets false and not an
// error. The range test is the one WriteFSInfoTail enforces.
bool HasFSInfo(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector) {
  TBPB32 image;
  return ReadBPB32(drive, start, sector, image) == rc::Ok && image.FSInfoSector != 0 &&
         image.FSInfoSector < image.Bpb.ReservedSectors;
}

}  // namespace

TResult FindFreeCluster(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g, std::uint32_t from,
                        std::uint32_t& cluster) {
  if (!FATRules(g.Type)) return rc::FileSystemNotSupported;
  const std::uint32_t highest = g.HighestCluster();
  if (!g.IsValidCluster(from)) from = 2;
  auto isFree = [](std::uint32_t value) { return value == kFATFreeValue; };
  TResult code = ScanFAT(drive, start, g, from, highest, false, isFree, cluster);
  // Wraps to the clusters below the hint; with from = 2 the range 2..1 is empty. A result of 0 can
  // stand for none because entries 0 and 1 are not scanned.
  if (code == rc::Ok && cluster == 0) code = ScanFAT(drive, start, g, 2, from - 1, false, isFree, cluster);
  if (code == rc::Ok && cluster == 0) code = rc::NoFreeCluster;
  return code;
}

TResult FindLastUsedCluster(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g,
                            std::uint32_t& last) {
  const TFATTypeRules* rules = FATRules(g.Type);
  if (!rules) return rc::FileSystemNotSupported;
  last = 0;
  // Bad clusters hold no data, so they do not keep the volume from shrinking; links and
  // end-of-chain marks do. An empty volume yields 0 and is raised to the floor below.
  auto isUsed = [rules](std::uint32_t value) { return value != kFATFreeValue && value != rules->BadCluster; };
  const TResult code = ScanFAT(drive, start, g, 2, g.HighestCluster(), true, isUsed, last);
  last = std::max(last, rules->LastUsedFloor);
  return code;
}

// Uses the scan as a plain walk: the lambda rejects every entry, so the whole range is visited,
// and a counter starting at 2 stays in step because ScanFAT ascends one entry at a time.
TResult CountFreeClusters(const TDriveInfo& drive, TVolumeStart start, const TFATGeometry& g,
                          std::uint32_t& freeCount, std::uint32_t& firstFree) {
  if (!FATRules(g.Type)) return rc::FileSystemNotSupported;
  freeCount = 0;
  firstFree = 0;
  std::uint32_t none = 0;
  std::uint64_t entry = 2;
  return ScanFAT(drive, start, g, 2, g.HighestCluster(), false,
                 [&](std::uint32_t value) {
                   if (value == kFATFreeValue) {
                     if (!firstFree) firstFree = static_cast<std::uint32_t>(entry);
                     ++freeCount;
                   }
                   ++entry;
                   return false;
                 },
                 none);
}

TResult GetFATMaxSize(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                      std::uint32_t& maxSize, TFileSystem type) {
  TFATGeometry g;
  const TResult code = GetFATGeometry(drive, start, sector, type, g);
  if (code != rc::Ok) return code;
  const std::uint64_t entries = g.FATEntries();
  // Entries 0 and 1 belong to no cluster. A FAT of 25,600 entries serves 25,598 clusters; at 4
  // sectors each behind 233 sectors of overhead that makes 102,625 sectors, if neither MaxClusters
  // nor the upper bound is lower.
  std::uint64_t capacity = entries > 2 ? entries - 2 : 0;
  capacity = std::min<std::uint64_t>(capacity, FATRules(type)->MaxClusters);
  std::uint64_t size = Overhead(g) + std::uint64_t{g.SectorsPerCluster} * capacity;
  std::uint64_t low, high;
  SizeRange(drive, start, type, low, high);
  maxSize = static_cast<std::uint32_t>(std::min(size, high));
  return rc::Ok;
}

TResult GetFATMinSize(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                      std::uint32_t& minSize, TFileSystem type) {
  TFATGeometry g;
  TResult code = GetFATGeometry(drive, start, sector, type, g);
  std::uint32_t last = 0;
  if (code == rc::Ok) code = FindLastUsedCluster(drive, start, g, last);
  if (code != rc::Ok) return code;
  // Data clusters 2..Last need Last - 1 clusters; N = Last + 1 keeps the cluster count of the type.
  std::uint64_t size = Overhead(g) + std::uint64_t{g.SectorsPerCluster} * (std::uint64_t{last} + 1);
  std::uint64_t low, high;
  SizeRange(drive, start, type, low, high);
  // With last = 1000, 4 sectors per cluster and 233 of overhead the size is 233 + 4 x 1001 = 4237,
  // unless the type's lower bound is higher. The result may exceed the present size;
  // GetFATSizeLimits caps it.
  minSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(size, low), 0xFFFFFFFFull));
  return rc::Ok;
}

TResult GetFATSizeLimits(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector,
                         std::uint32_t& minSize, std::uint32_t& maxSize, TFileSystem type) {
  TFATGeometry g;
  TResult code = GetFATGeometry(drive, start, sector, type, g);
  std::uint32_t keepAll = 0, addressable = 0;
  if (code == rc::Ok) code = GetFATMinSize(drive, start, sector, keepAll, type);
  if (code == rc::Ok) code = GetFATMaxSize(drive, start, sector, addressable, type);
  if (code != rc::Ok) return code;
  const std::uint32_t current = g.TotalSectors;
  // Until the checks below pass, both limits name the present size, so the early returns with Ok
  // offer no change.
  minSize = maxSize = current;
  if (CheckFATLayoutOfType(sector, type) != rc::Ok) return rc::Ok;
  // The sizes ResizeFAT accepts: CheckFATSize's range and a cluster count that says the type and
  // that the FAT can address. They form one range; the limits offer only sizes inside it.
  const TFATTypeRules* rules = FATRules(type);
  const std::uint64_t entries = g.FATEntries();
  const std::uint64_t clustersMax = std::min<std::uint64_t>(rules->MaxClusters, entries > 2 ? entries - 2 : 0);
  if (clustersMax < rules->MinClusters) return rc::Ok;
  std::uint64_t low, high;
  SizeRange(drive, start, type, low, high);
  const std::uint64_t acceptedLow = std::max(low, Overhead(g) + std::uint64_t{g.SectorsPerCluster} * rules->MinClusters);
  // Includes the sectors of an unfinished cluster, which FATClusterCount rounds away: 233 + 4 x
  // 25,599 - 1 = 102,628 still gives 25,598 clusters, and one sector more would give 25,599.
  const std::uint64_t acceptedHigh =
      std::min(high, Overhead(g) + std::uint64_t{g.SectorsPerCluster} * (clustersMax + 1) - 1);
  // A volume whose own size the resize would refuse keeps it: no size next to it is known to work.
  if (current < acceptedLow || current > acceptedHigh) return rc::Ok;
  // The present size keeps every cluster, so the range reaches it even where the two spare
  // clusters of the minimum or the whole clusters of the maximum would leave it out.
  minSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(keepAll, acceptedLow), current));
  maxSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(addressable, acceptedHigh), current));
  return rc::Ok;
}

// Works on the buffer alone and changes it only after the checks have passed, so a refused size
// leaves the record as it was.
TResult FitFATRecordSize(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::uint32_t newSize) {
  TBPB bpb;
  TResult code = ReadBPB(drive, sector, bpb);
  if (code != rc::Ok) return code;
  const TFileSystem type = GetFATType(sector);
  code = CheckFATSize(drive, start, newSize, type);
  if (code == rc::Ok && start.PartitionSectors != 0 && newSize > start.PartitionSectors) code = rc::InvalidParameter;
  if (code == rc::Ok) code = CheckFATLayoutOfType(sector, type);
  TFATGeometry g;
  if (code == rc::Ok) code = GetFATGeometry(drive, start, sector, type, g);
  if (code != rc::Ok) return code;
  // The new cluster count must fit the FAT as it is and still say the type the volume carries.
  const std::uint64_t clusters = FATClusterCount(newSize, g.ReservedSectors, g.NumberOfFATs, g.SectorsPerFAT,
                                                 g.RootSectors, g.SectorsPerCluster);
  if (!IsClusterCountOfType(clusters, type) || clusters + 2 > g.FATEntries()) return rc::InvalidParameter;
  // At most one field is nonzero, since readers take the 16-bit one whenever it is not 0: 65,535
  // goes there, 65,536 into the 32-bit one.
  bpb.TotalSectors16 = newSize <= 0xFFFF ? static_cast<std::uint16_t>(newSize) : 0;
  bpb.TotalSectors32 = newSize <= 0xFFFF ? 0 : newSize;
  std::memcpy(sector.data() + fatofs::Bpb, &bpb, sizeof bpb);
  return rc::Ok;
}

TResult FSInfoTailOfRecord(const TDriveInfo& drive, TVolumeStart start, const TSectorBuffer& sector, bool& has,
                           TFSInfoTail& tail) {
  has = GetFATType(sector) == TFileSystem::FAT32 && HasFSInfo(drive, start, sector);
  if (!has) return rc::Ok;
  // The free count and the next-free hint must describe the cluster range the record names.
  TFATGeometry g;
  std::uint32_t freeCount = 0, firstFree = 0;
  TResult code = GetFATGeometry(drive, start, sector, TFileSystem::FAT32, g);
  if (code == rc::Ok) code = CountFreeClusters(drive, start, g, freeCount, firstFree);
  // With no free cluster there is no valid hint, so the unknown mark is stored instead of 0.
  if (code == rc::Ok) tail = MakeFSInfoTail(freeCount, firstFree ? firstFree : kFSInfoUnknown);
  return code;
}

// The order matters: WriteBPB puts the fitted record on the drive before UpdateFSInfo copies the
// boot region from there to the backup. The copy WriteBPB makes for FAT32 still holds the old
// FSInfo record. An error can come back after the new size has been written.
TResult ResizeFAT(const TDriveInfo& drive, TVolumeStart start, TSectorBuffer& sector, std::uint32_t newSize) {
  TResult code = FitFATRecordSize(drive, start, sector, newSize);
  TBPB bpb;
  if (code == rc::Ok) code = ReadBPB(drive, sector, bpb);
  if (code == rc::Ok) code = WriteBPB(drive, start, sector, bpb);
  bool has = false;
  TFSInfoTail tail{};
  if (code == rc::Ok) code = FSInfoTailOfRecord(drive, start, sector, has, tail);
  if (code == rc::Ok && has) {
    code = UpdateFSInfo(drive, start, sector, tail, TFileSystem::FAT32);
    if (code == rc::FileSystemNotSupported) code = rc::Ok;  // the named sector holds no FSInfo record
  }
  return code;
}
