/*
 * Finds the home folder and builds the default places for password files from it, falling back to
 * the root folder.
 */
#include "losmark/core/default_paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace losmark {

std::filesystem::path HomeFolder() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::filesystem::path DefaultRandomPasswordFile() { return HomeFolder() / "Losmark.txt"; }

std::filesystem::path DefaultRandomPasswordFolder() { return HomeFolder(); }

}  // namespace losmark
