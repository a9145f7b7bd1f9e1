/*
 * Prepares an entry's volume for access by letter or by disk; after a successful open,
 * CloseEntryVolume releases the lock that a letter volume holds.
 */
#include "engine/tables/table_volume.h"

#include "engine/disk/disk.h"

TResult OpenEntryVolume(const TDriveInfo& disk, const TTableEntry& entry, TEntryVolume& volume,
                        std::optional<std::uint32_t> letterLastSector) {
  if (!drv::IsLetter(entry.Letter)) {
    volume.Info = disk;
    volume.Start = TVolumeStart(entry.First, entry.First, entry.Last - entry.First + 1);
    return rc::Ok;
  }
  TResult code = QueryDriveInfo(entry.Letter, volume.Info);
  if (code != rc::Ok) return code;
  // Set after the query has filled the record and before LockDrive receives it.
  if (letterLastSector) volume.Info.MaxSector = *letterLastSector;
  volume.Start = TVolumeStart(0, entry.First, entry.Last - entry.First + 1);
  return LockDrive(volume.Info);
}

TResult CloseEntryVolume(TEntryVolume& volume) {
  if (!volume.IsLetter() || volume.Info.Handle == -1) return rc::Ok;
  return UnlockDrive(volume.Info);
}
