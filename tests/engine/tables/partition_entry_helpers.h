// Shorthands for the MBR and chain tests.
#pragma once
#include "engine/tables/partition_entry_codec.h"

// Bounds are inclusive, and the active flag comes first, unlike in TableEntry of the table tests.
inline TPartitionEntry Entry(std::uint8_t boot, std::uint32_t first, std::uint32_t last, std::uint8_t id = 0x06) {
  TPartitionEntry e;
  e.Boot = boot;
  e.StartSector = first;
  e.EndSector = last;
  e.PartitionID = id;
  return e;
}

// Compares field by field; against a default TPartitionEntry it tells whether a slot is empty.
inline bool SameEntry(const TPartitionEntry& a, const TPartitionEntry& b) {
  return a.Boot == b.Boot && a.StartSector == b.StartSector && a.EndSector == b.EndSector &&
         a.PartitionID == b.PartitionID;
}
