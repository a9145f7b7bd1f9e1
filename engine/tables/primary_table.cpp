/*
 * Converts between the four slots of sector 0 and entries that give a first and a last sector.
 * Writing starts from the sector as it is on the disk, so the bytes outside the slots survive, and
 * the changed buffer goes out in one write after every used slot has been encoded. Reading starts
 * from empty entries and fills those whose slots decode.
 */
#include "engine/tables/primary_table.h"

#include <algorithm>

#include "engine/disk/hdisk.h"
#include "engine/tables/boot_record.h"

bool SectorCount(std::uint64_t first, std::uint64_t last, std::uint32_t& count) {
  count = 0;
  // The order test comes first so that the subtraction cannot wrap. A difference of 0xFFFFFFFF
  // would need a count of 2^32; 0 to 0xFFFFFFFE still fits, giving 0xFFFFFFFF.
  if (last < first || last - first >= 0xFFFFFFFFull) return false;
  count = static_cast<std::uint32_t>(last - first + 1);
  return true;
}

TResult WritePrimaryTable(const TDriveInfo& drive, const TPrimaryEntries& entries) {
  auto sector = MakeSectorBuffer(drive);
  TResult result = ReadSector(drive, 0, sector.data());
  if (result != rc::Ok) return result;
  for (int slot = 0; slot < 4; ++slot) {
    const TPartitionEntry& e = entries[static_cast<std::size_t>(slot)];
    std::uint8_t* target = sector.data() + EntryOffset(slot);
    if (e.PartitionID == 0) {
      std::fill_n(target, kPartitionEntrySize, 0);
      continue;
    }
    TRawEntry raw;
    raw.Boot = e.Boot;
    raw.ID = e.PartitionID;
    raw.Start = e.StartSector;
    raw.End = e.EndSector;
    raw.RelStart = e.StartSector;
    if (!SectorCount(e.StartSector, e.EndSector, raw.Count)) return rc::InvalidParameter;
    result = EncodePartitionEntry(drive, raw);
    if (result != rc::Ok) return result;
    std::copy(raw.Raw.begin(), raw.Raw.end(), target);
  }
  if (!IsBootSignature(sector.data())) SetBootSignature(sector.data());
  return WriteSector(drive, 0, sector.data());
}

TResult ReadPrimaryTable(const TDriveInfo& drive, TPrimaryEntries& entries) {
  entries.fill(TPartitionEntry{});
  if (!drv::IsHardDisk(drive.Drive)) return rc::InvalidDrive;
  auto sector = MakeSectorBuffer(drive);
  TResult result = ReadSector(drive, 0, sector.data());
  // A readable sector without the signature returns Ok with all entries empty, not an error.
  if (result != rc::Ok || !IsBootSignature(sector.data())) return result;
  for (int slot = 0; slot < 4; ++slot) {
    // OutOfRange lets the later slots be read; any other code in result ends the loop.
    if (result != rc::Ok && result != rc::OutOfRange) break;
    TRawEntry raw;
    std::copy_n(sector.data() + EntryOffset(slot), kPartitionEntrySize, raw.Raw.begin());
    // Byte 4 of a slot is its type ID, and 0 marks the slot as unused.
    if (raw.Raw[4] == 0) continue;
    const TResult code = DecodePartitionEntry(drive, raw);
    if (result == rc::Ok) result = code;
    if (code != rc::Ok && code != rc::OutOfRange) continue;
    TPartitionEntry& e = entries[static_cast<std::size_t>(slot)];
    e.Boot = raw.Boot;
    e.PartitionID = raw.ID;
    e.StartSector = raw.RelStart;
    e.EndSector = LastSectorOf(raw.RelStart, raw.Count);  // beyond 32 bits only with 158 already recorded
  }
  return result;
}
