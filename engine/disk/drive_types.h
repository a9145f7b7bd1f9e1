// Drive numbers, the drive record and CHS addresses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

using DriveNum = std::uint8_t;

namespace drv {
inline constexpr DriveNum FloppyA = 0x00;
inline constexpr DriveNum FloppyB = 0x01;
inline constexpr DriveNum FirstCdrom = 0x20;
inline constexpr DriveNum LastCdrom = 0x23;
inline constexpr DriveNum LetterA = 0x41;
inline constexpr DriveNum LetterY = 0x59;
inline constexpr DriveNum FirstHardDisk = 0x80;
inline constexpr DriveNum LastHardDisk = 0x87;
inline constexpr DriveNum None = 0xF3;

constexpr bool IsFloppy(DriveNum d) { return d <= FloppyB; }
constexpr bool IsCdrom(DriveNum d) { return d >= FirstCdrom && d <= LastCdrom; }
constexpr bool IsLetter(DriveNum d) { return d >= LetterA && d <= LetterY; }
constexpr bool IsHardDisk(DriveNum d) { return d >= FirstHardDisk && d <= LastHardDisk; }
}  // namespace drv

// The record of one drive: packed, little-endian, 60 bytes (an interface format).
#pragma pack(push, 1)
struct TDriveInfo {
  std::uint8_t Drive = 0;
  std::uint16_t Cylinders = 0;
  std::uint16_t Heads = 0;
  std::uint16_t SectorsPerTrack = 0;
  std::uint16_t BytesPerSector = 0;
  std::uint32_t MaxSector = 0;
  std::uint8_t ExtFlag = 0;
  std::uint8_t MethodFlag = 0;
  std::uint8_t Name[41] = {};  // length byte + up to 40 characters
  std::int32_t Handle = -1;

  std::string NameText() const { return std::string(reinterpret_cast<const char*>(Name + 1), Name[0] > 40 ? 40 : Name[0]); }
  void SetName(std::string_view s) {
    std::size_t n = s.size() > 40 ? 40 : s.size();
    Name[0] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < 40; ++i) Name[1 + i] = i < n ? static_cast<std::uint8_t>(s[i]) : 0;
  }
};
#pragma pack(pop)
static_assert(sizeof(TDriveInfo) == 60, "TDriveInfo is a 60-byte interface record");

struct TCHS {
  std::uint32_t Cylinder = 0;
  std::uint32_t Head = 0;
  std::uint32_t Sector = 0;
};

// Cylinders x Heads x SectorsPerTrack - 1, computed wide enough for any three 64-bit factors; 0 when
// a factor is 0 (never a wrapped FFFFFFFFh) and FFFFFFFFh when the product does not fit 32 bits.
inline std::uint32_t GeometryMaxSector(std::uint64_t cylinders, std::uint64_t heads, std::uint64_t sectors) {
  const unsigned __int128 n = static_cast<unsigned __int128>(cylinders) * heads * sectors;
  if (n == 0) return 0;
  return n - 1 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n - 1);
}
