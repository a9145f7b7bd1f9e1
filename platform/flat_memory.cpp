/*
 * Hands out 32-bit addresses from a map keyed by region start. A region is registered while its
 * FlatRegion lives, and FlatPointer turns an address inside it back into the real pointer.
 */
#include "platform/flat_memory.h"

#include <map>

namespace win {

namespace {
struct Region {
  std::uint8_t* Data;
  std::uint32_t Size;
};
std::map<std::uint32_t, Region> g_regions;
std::uint32_t g_next = 0x00400000;
}  // namespace

FlatRegion::FlatRegion(void* data, std::uint32_t size) {
  // A size of 0x1234 rounds up to 0x2000, and the extra page makes the span 0x3000.
  const std::uint32_t span = ((size + 0xFFF) & ~0xFFFu) + 0x1000;  // a guard page between regions
  if (g_next > 0xF0000000u - span) g_next = 0x00400000;
  while (g_regions.count(g_next)) g_next += 0x1000;
  address_ = g_next;
  g_next += span;
  g_regions[address_] = Region{static_cast<std::uint8_t*>(data), size};
}

FlatRegion::~FlatRegion() { g_regions.erase(address_); }

void* FlatPointer(std::uint32_t address, std::uint32_t size) {
  auto it = g_regions.upper_bound(address);
  if (it == g_regions.begin()) return nullptr;
  --it;
  const std::uint64_t offset = address - it->first;
  if (offset + size > it->second.Size) return nullptr;
  return it->second.Data + offset;
}

}  // namespace win
