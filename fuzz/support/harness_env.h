// What every harness sets up once and restores before each input: a private temporary folder
// with the shutdown log, no disk named by the environment, a message handler that answers every
// box with its first button, sparse disks with the disk layer started on them, and the drive table.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/sparse_store.h"
#include "platform/device_map.h"

namespace dvfuzz {

// First call of every LLVMFuzzerInitialize.
void PrepareHarness(const char* target);
const std::filesystem::path& HarnessFolder();
// Removes every file of the folder but the shutdown log.
void ClearHarnessFolder();

struct TDiskGeometry {
  std::uint64_t Cylinders = 0;
  std::uint32_t Heads = 0;
  std::uint32_t SectorsPerTrack = 0;
  std::uint64_t Sectors() const { return Cylinders * Heads * SectorsPerTrack; }
};

// One sparse store per disk (80h, 81h, ...); starts the disk layer on them (once per process)
// and keeps the drive table it filled for RestoreDriveTable.
std::vector<std::shared_ptr<SparseStore>> InstallDisks(const std::vector<TDiskGeometry>& disks);
void RestoreDriveTable();
// Replaces the drive letters of the installed map (every open handle is closed).
void SetLetters(const std::vector<win::LetterDevice>& letters);

}  // namespace dvfuzz
