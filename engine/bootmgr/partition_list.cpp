/*
 * Translates between sector 1 of the boot track and the partition list. An item is spread over two
 * places paired by index: a 16-byte entry at the front of the sector and a 16-byte name in the
 * block from byte 256. The codec converts the entry, while the flags that share its first byte
 * with Boot are split off and merged here.
 */
#include "engine/bootmgr/partition_list.h"

#include <algorithm>
#include <cstring>

#include "engine/bootmgr/boot_track.h"
#include "engine/tables/partition_entry_codec.h"
#include "engine/tables/primary_table.h"

namespace {

constexpr std::size_t kEntrySize = 16;

std::uint8_t* EntryBytes(TSectorImage& s, int i) { return s.data() + kEntrySize * i; }
std::uint8_t* NameBytes(TSectorImage& s, int i) { return s.data() + kListNamesOffset + kListNameSize * i; }

TBootManagerEntry DecodeListEntry(const TRawEntry& raw, const std::uint8_t* name) {
  TBootManagerEntry e;
  // Bit 7 becomes Boot and the two lowest bits become Flags: 82h gives Boot 1 and Flags 2.
  e.Boot = raw.Raw[0] >> 7;
  e.Flags = raw.Raw[0] & 0x03;
  e.ID = raw.ID;
  e.First = raw.RelStart;
  e.Last = LastSectorOf(raw.RelStart, raw.Count);
  for (std::size_t k = 0; k < kListNameSize; ++k)
    if (name[k] != 0) e.Name += static_cast<char>(name[k]);  // zero bytes are skipped, not ends
  return e;
}

}  // namespace

TResult ReadBootManagerPartitions(const TDriveInfo& drive, TBootManagerList& list) {
  list = {};
  TSectorImage sector{};
  TResult result = ReadTrackSector(drive, 1, sector);
  if (result != rc::Ok) return result;
  for (int i = 0; i < kBootManagerEntries && (result == rc::Ok || result == rc::OutOfRange); ++i) {
    TRawEntry raw;
    std::copy_n(EntryBytes(sector, i), kEntrySize, raw.Raw.begin());
    result = DecodePartitionEntry(drive, raw);
    // An unused slot keeps its reset item even if name bytes are left in the sector, but its
    // decoding code still counts for the result.
    if (raw.ID != 0 && (result == rc::Ok || result == rc::OutOfRange))
      list[i] = DecodeListEntry(raw, NameBytes(sector, i));
  }
  return result;
}

TResult WriteBootManagerPartitions(const TDriveInfo& drive, const TBootManagerList& list) {
  TSectorImage sector{};
  if (TResult r = ReadTrackSector(drive, 1, sector)) return r;
  for (int i = 0; i < kBootManagerEntries; ++i) {
    const TBootManagerEntry& e = list[i];
    std::uint8_t* entry = EntryBytes(sector, i);
    std::uint8_t* name = NameBytes(sector, i);
    // The name is cleared for unused entries too, and a shorter new name leaves no rest of the old
    // one.
    std::memset(name, 0, kListNameSize);
    if (e.ID == 0) {
      std::memset(entry, 0, kEntrySize);
      continue;
    }
    TRawEntry raw{.Boot = e.Boot, .ID = e.ID, .Start = e.First, .End = e.Last, .RelStart = e.First};
    if (!SectorCount(e.First, e.Last, raw.Count)) return rc::InvalidParameter;
    if (TResult r = EncodePartitionEntry(drive, raw)) return r;
    // The raw entry was given no flags, so they are merged into the encoded byte. The mask keeps a
    // larger value from reaching the Boot bit.
    raw.Raw[0] |= e.Flags & 0x03;
    std::copy(raw.Raw.begin(), raw.Raw.end(), entry);
    std::copy_n(e.Name.begin(), std::min(e.Name.size(), kListNameSize), name);
  }
  return WriteTrackSector(drive, 1, sector);
}

TResult ReadOwnPartition(const TDriveInfo& drive, const std::uint8_t* sector1, std::uint32_t& start) {
  TRawEntry raw;
  std::copy_n(sector1 + kOwnPartitionOffset, kEntrySize, raw.Raw.begin());
  TResult result = DecodePartitionEntry(drive, raw);
  // Set before the checks, so the caller receives a start even with an error code.
  start = raw.RelStart;
  if (result != rc::Ok) return result;
  if (raw.ID != 0 && raw.ID != kBootManagerDummyId) return rc::InvalidParameter;
  if (raw.ID == kBootManagerDummyId && raw.Count != 1) return rc::InvalidParameter;
  return rc::Ok;
}
