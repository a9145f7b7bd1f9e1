/*
 * Tests whether an address has a web prefix and whether an offered version number is the larger
 * one.
 */
#include "losmark/core/update_info.h"

#include "losmark/core/number_text.h"

namespace losmark {

namespace {

bool StartsWithAscii(std::string_view text, std::string_view lowerPrefix) {
    // Keeps the loop from reading past a short text.
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
    return StartsWithAscii(address, "http://") || StartsWithAscii(address, "https://");
}

bool IsNewerVersion(const std::string& offered, const std::string& own) {
    // Equal numbers are not newer.
    return DigitsToInt(own) < DigitsToInt(offered);
}

}  // namespace losmark
