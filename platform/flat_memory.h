// 32-bit flat addresses for buffers that travel in 32-bit registers (the VWIN32 requests): a
// 64-bit pointer does not fit, so a region gets an address of a table of our own while it lives.
#pragma once
#include <cstdint>

namespace win {

class FlatRegion {
 public:
  FlatRegion(void* data, std::uint32_t size);
  ~FlatRegion();
  FlatRegion(const FlatRegion&) = delete;
  FlatRegion& operator=(const FlatRegion&) = delete;
  std::uint32_t Address() const { return address_; }

 private:
  std::uint32_t address_ = 0;
};

// The memory behind a flat address, at least `size` bytes of one region; nullptr when none.
void* FlatPointer(std::uint32_t address, std::uint32_t size);

}  // namespace win
