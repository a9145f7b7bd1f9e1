#include "engine/fs/bootcode/fat_boot_templates.h"

namespace {

// Built from no_system.asm: says the disk holds no system, waits for a key, then INT 18h.
alignas(16) const std::uint8_t kNoSystemFat12[512] = {
#include "no_system_fat12.inc"
};
alignas(16) const std::uint8_t kNoSystemFat16[512] = {
#include "no_system_fat16.inc"
};
alignas(16) const std::uint8_t kNoSystemFat32[512] = {
#include "no_system_fat32.inc"
};
alignas(16) const std::uint8_t kNoSystemFat32Second[512] = {
#include "no_system_fat32_second.inc"
};
// Built from kernel_loader_fat12.asm: loads KERNEL.SYS from the root directory.
alignas(16) const std::uint8_t kKernelLoaderFat12[512] = {
#include "kernel_loader_fat12.inc"
};

}  // namespace

std::span<const std::uint8_t, 512> GetFatBootTemplate(FatBootTemplate which) {
  switch (which) {
    case FatBootTemplate::DosFat12:
      return std::span<const std::uint8_t, 512>(kNoSystemFat12);
    case FatBootTemplate::DosFat16:
      return std::span<const std::uint8_t, 512>(kNoSystemFat16);
    case FatBootTemplate::DosFat32:
      return std::span<const std::uint8_t, 512>(kNoSystemFat32);
    case FatBootTemplate::DosFat32Second:
      return std::span<const std::uint8_t, 512>(kNoSystemFat32Second);
    case FatBootTemplate::FreeDosFat12:
      break;
  }
  return std::span<const std::uint8_t, 512>(kKernelLoaderFat12);
}
