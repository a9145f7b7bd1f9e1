/*
 * Raises a disk's cylinder count and last sector by one cylinder when a primary partition ends
 * just past them, and stores the record of each hard disk for which that or a clean MBR read gave
 * 0.
 */
#include "engine/tables/geometry_adjust.h"

#include "engine/disk/hdisk.h"
#include "engine/tables/primary_table.h"

TResult AdjustGeometry(TDriveInfo& info) {
  TPrimaryEntries entries;
  TResult result = ReadPrimaryTable(info, entries);
  if (result != rc::OutOfRange) return result;
  for (const TPartitionEntry& entry : entries) {
    if (result != rc::OutOfRange) break;
    TCHS chs;
    if (SectorToCHS(info, entry.EndSector, chs) == rc::NoGeometry) break;
    // Cylinders count from 0, so the number equal to the count is the first one past the end: with
    // 1024 reported, an entry ending in cylinder 1024 makes it 1025.
    if (chs.Cylinder != info.Cylinders) continue;
    const std::uint64_t cylinders = std::uint64_t{chs.Cylinder} + 1;
    const std::uint64_t maxSector = std::uint64_t{info.MaxSector} + std::uint64_t{info.Heads} * info.SectorsPerTrack;
    // Both values are tested in 64 bits before either is stored, so the record is never half
    // changed.
    if (cylinders > 0xFFFF || maxSector > 0xFFFFFFFFull) break;
    info.Cylinders = static_cast<std::uint16_t>(cylinders);
    info.MaxSector = static_cast<std::uint32_t>(maxSector);
    result = rc::Ok;
  }
  return result;
}

TResult MbrUnitStart() {
  const DriveNum last = LastHardDisk();
  if (!drv::IsHardDisk(last)) return rc::Ok;
  for (unsigned drive = drv::FirstHardDisk; drive <= last; ++drive) {
    TDriveInfo info;
    TResult result = GetDriveInfo(static_cast<DriveNum>(drive), info);
    if (result != rc::Ok) return result;
    if (AdjustGeometry(info) != rc::Ok) continue;
    result = SetDriveInfo(static_cast<DriveNum>(drive), info);
    if (result != rc::Ok) return result;
  }
  return rc::Ok;
}
