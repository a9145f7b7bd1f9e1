// The program's RCDATA resource "DLL": the 16-bit disk library WDWin as built.
#pragma once
#include <cstdint>
#include <span>

std::span<const std::uint8_t> DiskLibraryResourceBytes();
