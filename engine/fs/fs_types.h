// Kinds of partition contents and the on-disk records of a FAT boot sector.
#pragma once
#include <array>
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the boot-record images are copied byte for byte");

enum class TFileSystem : std::uint8_t {
  DESTROYED = 0,  // no file system; as a request: wipe it
  UNKNOWN = 1,
  EXTENDED = 2,
  FAT12 = 3,
  FAT16 = 4,
  FAT32 = 5,
};

constexpr bool IsFATType(TFileSystem fs) {
  return fs == TFileSystem::FAT12 || fs == TFileSystem::FAT16 || fs == TFileSystem::FAT32;
}

// Every one-sector buffer of the file-system code holds 512 bytes.
inline constexpr std::size_t kSectorBufferSize = 512;
using TSectorBuffer = std::array<std::uint8_t, kSectorBufferSize>;

// Where a volume lies. Start is its first sector in the drive record's own numbering (used for
// every transfer); FirstSector is its true first sector on the hard disk, which a volume reached
// through its drive letter (Start = 0) still needs for the hidden-sector field and the type ID.
// PartitionSectors is the size of the partition around it where the caller knows it (0: not
// known); a boot record claiming more is not written by.
struct TVolumeStart {
  std::uint32_t Start = 0;
  std::uint32_t FirstSector = 0;
  std::uint32_t PartitionSectors = 0;

  constexpr TVolumeStart(std::uint32_t start) : Start(start), FirstSector(start) {}  // NOLINT: implicit on purpose
  constexpr TVolumeStart(std::uint32_t start, std::uint32_t firstSector) : Start(start), FirstSector(firstSector) {}
  constexpr TVolumeStart(std::uint32_t start, std::uint32_t firstSector, std::uint32_t partitionSectors)
      : Start(start), FirstSector(firstSector), PartitionSectors(partitionSectors) {}
};

#pragma pack(push, 1)
// Bytes 11 to 35 of the boot record.
struct TBPB {
  std::uint16_t BytesPerSector;
  std::uint8_t SectorsPerCluster;
  std::uint16_t ReservedSectors;
  std::uint8_t NumberOfFATs;
  std::uint16_t RootEntries;
  std::uint16_t TotalSectors16;
  std::uint8_t Media;
  std::uint16_t SectorsPerFAT16;
  std::uint16_t SectorsPerTrack;
  std::uint16_t Heads;
  std::uint32_t HiddenSectors;
  std::uint32_t TotalSectors32;
};

// Bytes 11 to 63 of a FAT32 boot record.
struct TBPB32 {
  TBPB Bpb;
  std::uint32_t SectorsPerFAT32;
  std::uint16_t ExtFlags;
  std::uint16_t Version;
  std::uint32_t RootCluster;
  std::uint16_t FSInfoSector;
  std::uint16_t BackupBootSector;  // FFFFh: none
  std::uint8_t Reserved[12];
};

// The extended block: at 36 on FAT12/16, at 64 on FAT32.
struct TExtBPB {
  std::uint8_t DriveNumber;
  std::uint8_t Reserved;
  std::uint8_t Signature;  // 29h
  std::uint32_t SerialNumber;
  char Label[11];
  char FileSystemType[8];
};
#pragma pack(pop)

static_assert(sizeof(TBPB) == 25);
static_assert(sizeof(TBPB32) == 53);
static_assert(sizeof(TExtBPB) == 26);

namespace fatofs {
inline constexpr std::size_t Bpb = 11;
inline constexpr std::size_t ExtBpb16 = 36;
inline constexpr std::size_t ExtBpb32 = 64;
inline constexpr std::size_t TypeString16 = 54;
inline constexpr std::size_t TypeString32 = 82;
inline constexpr std::size_t Signature = 510;
}  // namespace fatofs
