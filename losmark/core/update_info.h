#pragma once
// The update check's information file: line 1 the address of the download
// page, line 2 the version offered; further lines are ignored.

#include <string>
#include <string_view>

namespace losmark {

// Line 1 goes to the web browser; it arrives unauthenticated, so only a web
// address ("http://" or "https://", in any case) is opened.
bool IsWebAddress(std::string_view address);

// Versions compare as the numbers of all their digits: 1.0.1.2 counts as
// 1012, 1.1 as 11. Throws ConversionError where that number is too large.
bool IsNewerVersion(const std::string& offered, const std::string& own);

}  // namespace losmark
