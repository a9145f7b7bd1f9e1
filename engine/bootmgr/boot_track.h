// The boot manager's first track (LBA 0 to 18): detection, stored geometry, save and restore.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

inline constexpr std::uint8_t kTrackSectors = 19;
inline constexpr std::size_t kTrackSectorSize = 512;
inline constexpr std::uint8_t kBootManagerDataVersion = 6;  // the version this program understands
inline constexpr std::uint8_t kNoBootManagerVersion = 255;

using TSectorImage = std::array<std::uint8_t, kTrackSectorSize>;
using TTrackImage = std::array<std::uint8_t, kTrackSectors * kTrackSectorSize>;

inline std::uint8_t* TrackSector(TTrackImage& track, int n) { return track.data() + n * kTrackSectorSize; }
inline const std::uint8_t* TrackSector(const TTrackImage& track, int n) { return track.data() + n * kTrackSectorSize; }

// "Ce" in bytes 510/511 (sectors 1 to 18) or in bytes 3/4 (the form of sector 0).
bool HasSectorMark(const std::uint8_t* sector);
// The smallest version byte among the marked sectors 1 to 3; 255 when none carries the mark.
std::uint8_t TrackDataVersion(const TTrackImage& track);

// The geometry record of sector 1 (bytes 496 to 503), decoded in 64-bit.
struct TStoredGeometry {
  std::uint64_t Cylinders = 0;
  std::uint64_t Heads = 0;
  std::uint64_t SectorsPerTrack = 0;
  std::uint64_t MaxSector = 0;
};
// 200 (and no sectors per track) for a record without cylinders or heads.
TResult DecodeGeometryRecord(const std::uint8_t* sector1, TStoredGeometry& geometry);
void EncodeGeometryRecord(const TDriveInfo& drive, std::uint8_t* sector1);

// Whole-track transfers in one call; the sector layer keeps sector 3 plain for us.
// Disks whose sectors are not 512 bytes give 201.
TResult ReadBootTrack(const TDriveInfo& drive, TTrackImage& track);
TResult WriteBootTrack(const TDriveInfo& drive, TTrackImage& track);
// One sector of the track; 201 for sectors that are not 512 bytes.
TResult ReadTrackSector(const TDriveInfo& drive, std::uint32_t lba, TSectorImage& sector);
TResult WriteTrackSector(const TDriveInfo& drive, std::uint32_t lba, TSectorImage& sector);

// All flags are false on any failure. 15 for a drive that is not a hard disk.
TResult DetectBootManager(const TDriveInfo& drive, bool& installed, bool& outdated, bool& incompatible);
// The disk's record from the drive table, then DetectBootManager on it.
TResult DetectBootManagerOnDisk(DriveNum disk, TDriveInfo& drive, bool& installed);

// Saves LBA 0 to 18 (sector 3 plain) to a file with mode 0600; the file is replaced only
// when the new one is complete.
TResult SaveBootTrack(const TDriveInfo& drive, const std::string& fileName);
// Writes the file's whole 512-byte records back from LBA 0 on (1 to 19, at most one track).
TResult RestoreBootTrack(const TDriveInfo& drive, const std::string& fileName);

// Takes the geometry the boot manager recorded when it is close to the disk's own, then grows
// the disk by one cylinder when an entry of the boot manager's list starts just past it.
TResult AdoptStoredGeometry(TDriveInfo& drive);

// Start-up step of the boot-manager unit, run once after the MBR unit's geometry adjustment:
// adopts the recorded geometry of every disk that carries the boot manager.
void BootManagerUnitStart();
