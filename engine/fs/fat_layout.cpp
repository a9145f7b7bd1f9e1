/*
 * Calculates the layout of a new FAT volume and fills the boot-record structures with it, in
 * memory only. CheckFATSize tests the range, GetSectorsPerCluster picks the cluster size, BuildBPB
 * fills the common block from that, and BuildBPB32 extends the finished block for FAT32. The
 * limits of each FAT type come from one table through FATRules, and the check and the record share
 * one formula for the FAT size so that they agree. Two further functions read and change single
 * entries in a caller's piece of FAT. The serial-number generator is the only state kept between
 * calls.
 */
#include "engine/fs/fat_layout.h"

#include <chrono>
#include <cstring>
#include <random>

#include "engine/disk/hdisk.h"

namespace {

// Cluster-count limits follow the published rule: FAT12 below 4085 clusters, FAT16 from 4087
// (4085 and 4086 are read differently by different systems), FAT32 from 65525.
constexpr TFATTypeRules kFAT12{12, 0x0FED, 2, 2, 0x0FF7, 0x0FFF, 32, "FAT12   "};
constexpr TFATTypeRules kFAT16{16, 0xFFED, 4087, 4086, 0xFFF7, 0xFFFF, 32, "FAT16   "};
constexpr TFATTypeRules kFAT32{32, 0x0FFFFFED, 65525, 65524, 0x0FFFFFF7, 0x0FFFFFFF, 0, "FAT32   "};

// With 512-byte sectors this makes 14 * 512 / 32 = 224 root entries.
constexpr std::uint32_t kFloppyFAT12RootSectors = 14;

bool TypeStringAt(const TSectorBuffer& sector, std::size_t offset, const char* type) {
  return std::memcmp(sector.data() + offset, type, 8) == 0;
}

// FAT32 needs the room for FSInfo, the second boot sector and the backup, which BuildBPB32 and the
// formatter place in sectors 1, 2 and from 6.
std::uint32_t ReservedSectorsOf(TFileSystem type) { return type == TFileSystem::FAT32 ? 32 : 1; }

// The type must be a FAT type, because the rules are used without a null test.
// GetSectorsPerCluster refuses other types before it comes here, and BuildBPB calls it first.
std::uint32_t RootSectorsOf(const TDriveInfo& drive, TFileSystem type) {
  if (type == TFileSystem::FAT12 && IsFloppyDrive(drive.Drive)) return kFloppyFAT12RootSectors;
  return FATRules(type)->RootSectors;
}

// Created at first use and seeded from the clock, then shared by SeedFATSerials and NextFATSerial.
std::mt19937& SerialGenerator() {
  static std::mt19937 generator(static_cast<std::uint32_t>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  return generator;
}

}  // namespace

// Null for a type that is not FAT; callers use this as their test for a supported type.
const TFATTypeRules* FATRules(TFileSystem type) {
  switch (type) {
    case TFileSystem::FAT12: return &kFAT12;
    case TFileSystem::FAT16: return &kFAT16;
    case TFileSystem::FAT32: return &kFAT32;
    default: return nullptr;
  }
}

// 2048 for 512-byte sectors. A sector size of zero gives 0 instead of a division by zero, so
// callers must check the size themselves.
std::uint32_t SectorsPerMiB(std::uint32_t bytesPerSector) {
  return bytesPerSector == 0 ? 0 : 0x100000u / bytesPerSector;
}

std::uint32_t SectorsPerGiB(std::uint32_t bytesPerSector) {
  return bytesPerSector == 0 ? 0 : 0x40000000u / bytesPerSector;
}

// Goes by the signature and the eight-byte type string, blanks included, and not by the cluster
// count. A volume whose string is missing or different is therefore UNKNOWN, even if its layout is
// sound.
TFileSystem GetFATType(const TSectorBuffer& sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return TFileSystem::UNKNOWN;
  if (TypeStringAt(sector, fatofs::TypeString16, kFAT12.TypeString)) return TFileSystem::FAT12;
  if (TypeStringAt(sector, fatofs::TypeString16, kFAT16.TypeString)) return TFileSystem::FAT16;
  if (TypeStringAt(sector, fatofs::TypeString32, kFAT32.TypeString)) return TFileSystem::FAT32;
  return TFileSystem::UNKNOWN;
}

TResult GetFATPartitionId(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, std::uint8_t& id,
                          TFileSystem type) {
  // The end is counted from FirstSector, in 64 bits so that a volume near the top of the range
  // does not wrap to a small number. It lies one past the last sector.
  const std::uint64_t end = std::uint64_t{start.FirstSector} + size;
  switch (type) {
    case TFileSystem::FAT12: id = 0x01; return rc::Ok;
    case TFileSystem::FAT16:
      // With 512-byte sectors the border is 65536: a volume of 65535 sectors gets 04h, one of
      // 65536 gets 06h, or 0Eh when its end reaches the CHS boundary.
      if (std::uint64_t{size} < 32ull * SectorsPerMiB(drive.BytesPerSector)) id = 0x04;
      else id = end < kCHSBoundary ? 0x06 : 0x0E;
      return rc::Ok;
    case TFileSystem::FAT32: id = end < kCHSBoundary ? 0x0B : 0x0C; return rc::Ok;
    default: id = 0; return rc::FileSystemNotSupported;
  }
}

TResult CheckFATSize(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type) {
  TResult code = rc::Ok;
  // The last sector may equal MaxSector. The sum is made in 64 bits, so a large start and size
  // cannot wrap and pass.
  if (size == 0 || std::uint64_t{start.Start} + size - 1 > drive.MaxSector) code = rc::InvalidParameter;
  const std::uint64_t mib = SectorsPerMiB(drive.BytesPerSector);
  switch (type) {
    case TFileSystem::FAT12:
      if (size > 32 * mib) code = rc::InvalidParameter;
      break;
    case TFileSystem::FAT16:
      // Both limits are allowed sizes: with 512-byte sectors, 8192 to 8388608 sectors.
      if (size < 4 * mib || size > 4ull * SectorsPerGiB(drive.BytesPerSector)) code = rc::InvalidParameter;
      break;
    case TFileSystem::FAT32:
      if (size < 32 * mib) code = rc::InvalidParameter;
      break;
    // An unsupported type takes precedence over a bad size, which lets CheckFATFormat tell an
    // error from a plain "no".
    default: return rc::FileSystemNotSupported;
  }
  // With a sector size of zero the limits above are zero too, and the FAT32 lower limit would
  // accept any size.
  if (drive.BytesPerSector == 0) code = rc::InvalidParameter;
  return code;
}

// Picks the cluster size and then proves it against the layout that results. The output is set
// only on success. Passing CheckFATSize is not enough: a FAT32 volume of 65536 sectors of 512
// bytes gets 8 sectors per cluster, so at most 8192 clusters, and is refused because FAT32 starts
// at 65525.
TResult GetSectorsPerCluster(const TDriveInfo& drive, std::uint32_t bytesPerSector, std::uint32_t size,
                             std::uint8_t& sectorsPerCluster, TFileSystem type) {
  const TFATTypeRules* rules = FATRules(type);
  if (!rules) return rc::FileSystemNotSupported;
  if (bytesPerSector == 0 || size == 0) return rc::InvalidParameter;
  std::uint64_t spc = 1;
  if (type == TFileSystem::FAT32) {
    const std::uint64_t gib = SectorsPerGiB(bytesPerSector);
    // Fixed steps by volume size: 10 GiB falls between 8 and 16 GiB and gets 16 sectors.
    spc = size >= 32 * gib ? 64 : size >= 16 * gib ? 32 : size >= 8 * gib ? 16 : 8;
  } else {
    // Rejects what even 128 sectors per cluster cannot cover, so the doubling below ends with a
    // size that fits. For a volume of three times MaxClusters it goes 1, 2, 4.
    if (size > std::uint64_t{rules->MaxClusters} * 128) return rc::InvalidParameter;
    while (spc < 128 && size > std::uint64_t{rules->MaxClusters} * spc) spc *= 2;
  }
  // FAT12 outside floppies has a minimum cluster size in bytes; smaller clusters are raised to it,
  // and it must be a whole number of sectors.
  if (type == TFileSystem::FAT12 && !IsFloppyDrive(drive.Drive)) {
    std::uint64_t clusterBytes = bytesPerSector * spc;
    if (clusterBytes < kFAT12MinClusterBytes) clusterBytes = kFAT12MinClusterBytes;
    if (clusterBytes % bytesPerSector != 0) return rc::InvalidParameter;
    spc = clusterBytes / bytesPerSector;
    if (spc > 128) return rc::InvalidParameter;
  }
  // The count of the new volume's real data clusters must say the type it carries.
  const std::uint64_t estimate = size / spc;
  // These values and the two FATs must match those in BuildBPB, or the count checked here would
  // not be that of the volume written.
  const std::uint32_t reserved = ReservedSectorsOf(type);
  const std::uint32_t root = RootSectorsOf(drive, type);
  const std::uint32_t fat = CalcSectorsPerFAT(type, size, reserved, root, static_cast<std::uint32_t>(spc),
                                              bytesPerSector, 2);
  const std::uint64_t clusters = FATClusterCount(size, reserved, 2, fat, root, spc);
  if (estimate > rules->MaxClusters || !IsClusterCountOfType(clusters, type)) return rc::InvalidParameter;
  sectorsPerCluster = static_cast<std::uint8_t>(spc);
  return rc::Ok;
}

TResult GetMediaByte(const TDriveInfo& drive, std::uint8_t& media) {
  if (!IsDrivePresent(drive.Drive)) return rc::InvalidDrive;
  if (IsFloppyDrive(drive.Drive)) {
    if (drive.SectorsPerTrack >= 18) {
      media = 0xF0;
    } else {
      // The low two bits are built up from the geometry: one for two heads, two for 8 sectors per
      // track. Two heads with 9 sectors give FDh, two heads with 8 give FFh.
      media = 0xFC;
      if (drive.Heads == 2) media += 1;
      if (drive.SectorsPerTrack == 8) media += 2;
    }
    return rc::Ok;
  }
  if ((drive.Drive >= 0x43 && drive.Drive <= drv::LetterY) || drv::IsHardDisk(drive.Drive)) {
    // The formatter also puts the media byte into the low eight bits of FAT entry 0, so record and
    // FAT agree.
    media = 0xF8;
    return rc::Ok;
  }
  return rc::InvalidDrive;
}

// Solves for the FAT size directly, although the FATs themselves take sectors away from the
// clusters they describe. The denominator holds the bits one FAT sector can map, scaled by the
// cluster size, plus the cost of that sector in each FAT. Example: 2880 sectors, FAT12, 1
// reserved, 14 root, 1 per cluster, 512 bytes: 2867 * 12 / (4096 + 24) = 8.35, rounded up to 9.
// Zero means that no layout is possible.
std::uint32_t CalcSectorsPerFAT(TFileSystem type, std::uint32_t total, std::uint32_t reserved,
                                std::uint32_t rootSectors, std::uint32_t sectorsPerCluster,
                                std::uint32_t bytesPerSector, std::uint32_t fats) {
  const TFATTypeRules* rules = FATRules(type);
  if (!rules || sectorsPerCluster == 0 || bytesPerSector == 0) return 0;
  // The two extra clusters stand for FAT entries 0 and 1, which take space but describe no data.
  const std::int64_t data = std::int64_t{total} - reserved - rootSectors + 2ll * sectorsPerCluster;
  if (data <= 0) return 0;
  const std::uint64_t numerator = static_cast<std::uint64_t>(data) * rules->Bits;
  const std::uint64_t denominator = 8ull * bytesPerSector * sectorsPerCluster + std::uint64_t{fats} * rules->Bits;
  return static_cast<std::uint32_t>((numerator + denominator - 1) / denominator);
}

std::uint64_t FATClusterCount(std::uint64_t total, std::uint64_t reserved, std::uint64_t fats, std::uint64_t fatSize,
                              std::uint64_t rootSectors, std::uint64_t sectorsPerCluster) {
  // A volume no larger than its overhead has zero clusters; the test also keeps the unsigned
  // subtraction from wrapping. For the 2880-sector floppy: 2880 - (1 + 18 + 14) = 2847.
  const std::uint64_t overhead = reserved + fats * fatSize + rootSectors;
  if (sectorsPerCluster == 0 || total <= overhead) return 0;
  return (total - overhead) / sectorsPerCluster;
}

bool IsClusterCountOfType(std::uint64_t clusters, TFileSystem type) {
  const TFATTypeRules* rules = FATRules(type);
  if (!rules) return false;
  return clusters >= rules->MinClusters && clusters <= rules->MaxClusters;
}

// Refuses a bad type or size through GetSectorsPerCluster before the remaining fields are derived.
// `bpb` is cleared first, so after a failure it is only partly filled.
TResult BuildBPB(const TDriveInfo& drive, TVolumeStart start, TFileSystem type, std::uint32_t size, TBPB& bpb) {
  bpb = TBPB{};
  bpb.BytesPerSector = drive.BytesPerSector;
  TResult code = GetSectorsPerCluster(drive, drive.BytesPerSector, size, bpb.SectorsPerCluster, type);
  if (code != rc::Ok) return code;
  const std::uint32_t reserved = ReservedSectorsOf(type);
  if (reserved > size) return rc::InvalidParameter;
  bpb.ReservedSectors = static_cast<std::uint16_t>(reserved);
  bpb.NumberOfFATs = 2;
  const std::uint32_t root = RootSectorsOf(drive, type);
  // On FAT32 the root has no sectors of its own and this becomes 0, which WalkRootDirectory later
  // uses to recognise FAT32.
  bpb.RootEntries = static_cast<std::uint16_t>(drive.BytesPerSector * root / 32);
  // The total goes into one of two fields and the other stays zero: 65535 sectors still fit the
  // 16-bit one, 65536 go into TotalSectors32.
  bpb.TotalSectors16 = size <= 0xFFFF ? static_cast<std::uint16_t>(size) : 0;
  code = GetMediaByte(drive, bpb.Media);
  if (code != rc::Ok) return code;
  // Left at zero for FAT32, whose FAT size is put into the 32-bit field by BuildBPB32.
  if (type != TFileSystem::FAT32)
    bpb.SectorsPerFAT16 = static_cast<std::uint16_t>(
        CalcSectorsPerFAT(type, size, reserved, root, bpb.SectorsPerCluster, drive.BytesPerSector, 2));
  bpb.SectorsPerTrack = drive.SectorsPerTrack;
  bpb.Heads = drive.Heads;
  bpb.HiddenSectors = start.FirstSector;
  bpb.TotalSectors32 = size > 0xFFFF ? size : 0;
  return rc::Ok;
}

TResult BuildBPB32(const TBPB& bpb, TFileSystem type, std::uint32_t size, TBPB32& image) {
  image = TBPB32{};
  image.Bpb = bpb;
  // The root size is passed as 0 because the FAT32 root directory is counted among the data
  // clusters.
  image.SectorsPerFAT32 = CalcSectorsPerFAT(type, size, bpb.ReservedSectors, 0, bpb.SectorsPerCluster,
                                            bpb.BytesPerSector, bpb.NumberOfFATs);
  if (image.SectorsPerFAT32 == 0) return rc::InvalidParameter;
  // Cluster 2 is the first data cluster, and the formatter's search from 2 finds it free in a
  // cleared FAT. FSInfo and the backup lie within the 32 reserved sectors and clear of sector 2,
  // where the second boot sector goes.
  image.RootCluster = 2;
  image.FSInfoSector = 1;
  image.BackupBootSector = 6;
  return rc::Ok;
}

TResult BuildExtBPB(const TDriveInfo& drive, TFileSystem type, TExtBPB& ext) {
  ext = TExtBPB{};
  if (drive.Drive == drv::FloppyA || drive.Drive == drv::FloppyB) ext.DriveNumber = 0x00;
  else if (drive.Drive == 0x41 || drive.Drive == 0x42) ext.DriveNumber = static_cast<std::uint8_t>(drive.Drive - 0x41);
  else if (drv::IsHardDisk(drive.Drive) || (drive.Drive >= 0x43 && drive.Drive <= drv::LetterY)) ext.DriveNumber = 0x80;
  else return rc::InvalidDrive;
  // 29h says that the serial number, label and type string after it are present.
  ext.Signature = 0x29;
  ext.SerialNumber = NextFATSerial();
  // Other systems expect "NO NAME" in a volume without a label; eleven blanks are refused.
  std::memcpy(ext.Label, "NO NAME    ", 11);
  const TFATTypeRules* rules = FATRules(type);
  if (!rules) return rc::FileSystemNotSupported;
  std::memcpy(ext.FileSystemType, rules->TypeString, 8);
  return rc::Ok;
}

// Answers whether such a volume can be made. InvalidParameter is turned into Ok with `ok` false,
// since an unsuitable size is an answer; other codes, such as an unsupported type, are passed on
// as errors.
TResult CheckFATFormat(const TDriveInfo& drive, TVolumeStart start, std::uint32_t size, TFileSystem type, bool& ok) {
  ok = false;
  TResult code = CheckFATSize(drive, start, size, type);
  if (code == rc::Ok) {
    std::uint8_t spc = 0;
    code = GetSectorsPerCluster(drive, drive.BytesPerSector, size, spc, type);
  }
  if (code == rc::InvalidParameter) return rc::Ok;
  ok = code == rc::Ok;
  return code;
}

// The same seed gives the same sequence of serial numbers again.
void SeedFATSerials(std::uint32_t seed) { SerialGenerator().seed(seed); }

std::uint32_t NextFATSerial() {
  // Each half stops at FFFEh, so a serial number is never FFFFFFFFh. Two separate statements fix
  // the order of the draws, high half first.
  std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFE);
  const std::uint32_t high = word(SerialGenerator());
  const std::uint32_t low = word(SerialGenerator());
  return high << 16 | low;
}

std::uint32_t GetFATEntryValue(const std::uint8_t* fat, std::uint32_t index, TFileSystem type) {
  switch (type) {
    case TFileSystem::FAT12: {
      // Two FAT12 entries share three bytes: indexes 4 and 5 both lie in bytes 6 to 8. Bytes 34h
      // 12h ABh form AB1234h, so the even entry is 234h and the odd one AB1h. The buffer must hold
      // the full group even when the even entry is wanted.
      const std::uint8_t* p = fat + (index & ~1u) * 3 / 2;
      const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
      return index & 1 ? v >> 12 : v & 0xFFF;
    }
    case TFileSystem::FAT16: return fat[2 * index] | fat[2 * index + 1] << 8;
    case TFileSystem::FAT32: {
      std::uint32_t v;
      std::memcpy(&v, fat + 4 * std::size_t{index}, 4);
      // The bits outside the mask are not part of the cluster number and would spoil comparisons
      // with end marks.
      return v & kFAT32EntryMask;
    }
    default: return 0;
  }
}

void SetFATEntryValue(std::uint8_t* fat, std::uint32_t index, std::uint32_t value, TFileSystem type) {
  switch (type) {
    case TFileSystem::FAT12: {
      std::uint8_t* p = fat + (index & ~1u) * 3 / 2;
      std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
      // Only the wanted 12 bits are replaced; the other entry of the pair is written back as it
      // was.
      v = index & 1 ? (v & 0x000FFF) | (value & 0xFFF) << 12 : (v & 0xFFF000) | (value & 0xFFF);
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v >> 16);
      break;
    }
    case TFileSystem::FAT16:
      fat[2 * index] = static_cast<std::uint8_t>(value);
      fat[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
      break;
    case TFileSystem::FAT32: {
      std::uint32_t v;
      std::memcpy(&v, fat + 4 * std::size_t{index}, 4);
      // Keeps the reserved top bits already in the entry, whatever `value` has there.
      v = (v & ~kFAT32EntryMask) | (value & kFAT32EntryMask);
      std::memcpy(fat + 4 * std::size_t{index}, &v, 4);
      break;
    }
    default: break;
  }
}
