#pragma once
// Where Losmark puts files the user did not name: the home folder.

#include <filesystem>

namespace losmark {

// $HOME, else the account's home folder from the password database.
std::filesystem::path HomeFolder();

// Default file of the random-password window: "Losmark.txt" in the home folder.
std::filesystem::path DefaultRandomPasswordFile();

// Folder the window's file dialog starts in.
std::filesystem::path DefaultRandomPasswordFolder();

}  // namespace losmark
