// Writing a whole file so that the previous one survives until the new one is complete.
#pragma once
#include <string>
#include <string_view>

#include "engine/common/result_codes.h"

// Writes `data` to a temporary file in the target's folder and renames it over `path`.
// `ownerOnly` creates the file readable and writable by its owner alone (it holds passwords).
// Returns 0, 3 (folder missing), 5 (access denied) or 101 (write failed); on failure the
// temporary file is removed and an existing file at `path` is unchanged.
TResult ReplaceFileContents(const std::string& path, std::string_view data, bool ownerOnly);
