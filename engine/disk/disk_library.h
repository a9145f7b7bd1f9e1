// Installation and removal of the 16-bit disk library: written from the program's resource "DLL"
// to a numbered file in a private temporary folder, held locked and loaded while the program runs.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/common/result_codes.h"

extern std::uint16_t DiskLibrary;    // 0 when none is loaded
extern std::string DiskLibraryFile;  // empty when none was written

// 0, 6 (no resource, no usable folder or file name) or 1 (write failed); raises EFOpenError when
// the written library cannot be loaded.
TResult InstallDiskLibrary();
// Frees the library and deletes its file; reports nothing.
void RemoveDiskLibrary();

// The resource "DLL": the built library, unless a test replaces it (nullopt: the resource is missing).
void SetDiskLibraryResource(std::optional<std::span<const std::uint8_t>> bytes);
void UseBuiltDiskLibraryResource();
