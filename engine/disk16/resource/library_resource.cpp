/*
 * Hands out the embedded library's bytes as a view, without copying.
 */
#include "engine/disk16/resource/library_resource.h"

namespace {
const std::uint8_t kWDWin[] = {
#include "wdwin_dll.inc"
};
}  // namespace

std::span<const std::uint8_t> DiskLibraryResourceBytes() { return kWDWin; }
