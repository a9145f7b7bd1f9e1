// The entries of a folder without exceptions: a folder that cannot be read, or that fails while it
// is read, gives what was read so far.
#pragma once
#include <filesystem>
#include <vector>

namespace win {

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder);

}  // namespace win
