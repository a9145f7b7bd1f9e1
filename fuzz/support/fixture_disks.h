// Two sparse disks with a fixed image, for the targets whose input is not the disk itself (table
// files, command lines): 80h with an MBR (a FAT16 volume, an extended partition with two logical
// drives, free cylinders at the end), 81h with an installed boot manager (a list of two
// partitions, two boot profiles, the manager password "GEHEIM"). The seed writer saves the
// tables of the same image.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fuzz/support/harness_env.h"

namespace dvfuzz {

inline constexpr std::uint32_t kFixtureHeads = 16;
inline constexpr std::uint32_t kFixtureSectors = 63;
inline constexpr std::uint32_t kFixtureCylinder = kFixtureHeads * kFixtureSectors;
// The extended partition of 80h (MBR slot 1).
inline constexpr std::uint32_t kFixtureExtendedFirst = 40 * kFixtureCylinder;
inline constexpr std::uint32_t kFixtureExtendedLast = 100 * kFixtureCylinder - 1;

// Installs the disks (once per process, after PrepareHarness) and builds the image on them.
std::vector<std::shared_ptr<SparseStore>> InstallFixtureDisks();
// Back to the image and the drive table of the start; no write is allowed.
void RestoreFixtureDisks();

}  // namespace dvfuzz
