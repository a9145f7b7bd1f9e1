// Chains of EBRs as other systems and tools leave them: stray bytes in entries 3 and 4, a second
// drive in one EBR, the link in entry 3 (OS/2) or in entry 1 (DR-DOS), a last link to a zeroed
// sector. The Linux kernel and sfdisk list their drives; each layout says which.
//
// Every layout is one disk of kForeignCylinders cylinders at 255 heads, 63 sectors: 06h on
// cylinders 0-7, the extended partition (05h) on 8-31 and 06h on 32-39. The drives lie in
// cylinders 8-13, 14-19 and 20-25, each from head 1. The image is created (sparse) when missing;
// the MBR and every cylinder start of the extended partition are written, other sectors stay.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/partition_image_builder.h"

namespace dvtest {

inline constexpr std::uint32_t kForeignCylinder = 255 * 63;
inline constexpr std::uint32_t kForeignCylinders = 40;
inline constexpr std::uint32_t kForeignExtStart = 8 * kForeignCylinder;
inline constexpr std::uint32_t kForeignExtLast = 32 * kForeignCylinder - 1;

struct ForeignChain {
  std::filesystem::path Image;
  std::uint32_t ExtStart = kForeignExtStart;
  std::uint32_t ExtLast = kForeignExtLast;
  // The logical drives the kernel lists, in chain order (sfdisk lists the same but the extra
  // drive of TwoDrivesInOneEbr).
  std::vector<LogicalDrive> Drives;
};

// A standard chain of two drives whose first EBR carries one stray byte in entry `slot` (3: a type
// without a count; 4: the top byte of a count without a type).
ForeignChain StrayByteChain(const std::filesystem::path& image, int slot);
// The first EBR lists a drive in entry 1 and a second one (06h) in entry 2, its link is entry 3;
// the next EBR holds one drive. The kernel lists three drives, sfdisk two.
ForeignChain TwoDrivesInOneEbr(const std::filesystem::path& image);
// Three drives, each EBR with its drive in entry 1 and its link in entry 3.
ForeignChain OsTwoChain(const std::filesystem::path& image);
// Three drives, each EBR with its link in entry 1 and its drive in entry 2.
ForeignChain DrDosChain(const std::filesystem::path& image);
// A standard chain of two drives whose last EBR links to a zeroed sector (cylinder 20).
ForeignChain ZeroEndChain(const std::filesystem::path& image);

}  // namespace dvtest
