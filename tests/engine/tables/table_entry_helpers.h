// A used table entry for table tests.
#pragma once
#include "engine/tables/table_entry.h"

inline TTableEntry TableEntry(std::uint32_t first, std::uint32_t last, std::uint8_t id = 0x06, std::uint8_t boot = 0) {
  TTableEntry e;
  e.First = first;
  e.Last = last;
  e.ID = id;
  e.Boot = boot;
  return e;
}
