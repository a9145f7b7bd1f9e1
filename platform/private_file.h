// Creating a file that only its owner may read, from the first moment it exists.
#pragma once
#include <cstdio>

// Opens a new file for binary writing with mode 0600 (never an existing one: fails with EEXIST).
// Returns nullptr with errno set on failure.
std::FILE* CreatePrivateFile(const char* path);
