// The volume of a table entry as the file-system functions address it: through its drive letter
// (locked, sectors counted from the volume's start) or through the hard disk's own record.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"
#include "engine/fs/fs_types.h"
#include "engine/tables/table_entry.h"

struct TEntryVolume {
  TDriveInfo Info{};
  TVolumeStart Start{0};
  bool IsLetter() const { return drv::IsLetter(Info.Drive); }
};

// Opens the entry's volume. A letter volume is locked; its true first sector stays the entry's
// First, so hidden sectors and type IDs come out right. letterLastSector, when given, replaces the
// letter record's last sector before the lock (a volume about to be formatted to the entry's size).
TResult OpenEntryVolume(const TDriveInfo& disk, const TTableEntry& entry, TEntryVolume& volume,
                        std::optional<std::uint32_t> letterLastSector = std::nullopt);
// Unlocks a letter volume; nothing for a volume reached through the disk.
TResult CloseEntryVolume(TEntryVolume& volume);
