/*
 * Supplies bounded random numbers from getrandom or from a fixed list. TSystemRandomSource takes
 * 32-bit values out of a buffer that Next32 refills, and its Below redraws those that would favour
 * small remainders.
 */
#include "losmark/core/random_source.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <sys/random.h>

namespace losmark {

std::uint32_t TSystemRandomSource::Next32() {
    // used_ starts at the buffer's size, so the first call fills it; each fill serves 64 values.
    if (used_ + sizeof(std::uint32_t) > sizeof buffer_) {
        std::size_t filled = 0;
        while (filled < sizeof buffer_) {
            const ssize_t n = ::getrandom(buffer_ + filled, sizeof buffer_ - filled, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
            filled += static_cast<std::size_t>(n);
        }
        // Reset only after a complete fill, so if getrandom throws, the next call starts a new
        // fill.
        used_ = 0;
    }
    std::uint32_t value;
    std::memcpy(&value, buffer_ + used_, sizeof value);
    used_ += sizeof value;
    return value;
}

std::uint32_t TSystemRandomSource::Below(std::uint32_t bound) {
    if (bound == 0) throw std::invalid_argument("random bound 0");
    // Values below this limit fall evenly on every remainder.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    std::uint32_t value;
    // For bound 10 the limit is 4294967290, so the top six values are drawn again.
    do value = Next32();
    while (value >= limit);
    return value % bound;
}

TScriptedRandomSource::TScriptedRandomSource(std::vector<std::uint32_t> values) : values_(std::move(values)) {
    // Below takes draws_ modulo the size, so the list must not be empty.
    if (values_.empty()) values_.push_back(0);
}

std::uint32_t TScriptedRandomSource::Below(std::uint32_t bound) {
    if (bound == 0) throw std::invalid_argument("random bound 0");
    return values_[draws_++ % values_.size()] % bound;
}

TRandomSource& SystemRandomSource() {
    static TSystemRandomSource source;
    return source;
}

}  // namespace losmark
