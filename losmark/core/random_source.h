#pragma once
// Where random passwords and names draw their numbers from: the system's
// secure source in the program, a fixed script in tests.

#include <cstdint>
#include <cstddef>
#include <vector>

namespace losmark {

class TRandomSource {
public:
    virtual ~TRandomSource() = default;
    // A uniformly distributed number from 0 to bound - 1; bound > 0.
    virtual std::uint32_t Below(std::uint32_t bound) = 0;
};

// getrandom(2), with rejection sampling so that every value is equally likely.
class TSystemRandomSource final : public TRandomSource {
public:
    std::uint32_t Below(std::uint32_t bound) override;

private:
    std::uint32_t Next32();
    unsigned char buffer_[256];
    std::size_t used_ = sizeof buffer_;
};

// Hands out the scripted values in order, starting over at the end; each is
// taken modulo the bound.
class TScriptedRandomSource final : public TRandomSource {
public:
    explicit TScriptedRandomSource(std::vector<std::uint32_t> values);
    std::uint32_t Below(std::uint32_t bound) override;
    std::size_t Draws() const { return draws_; }

private:
    std::vector<std::uint32_t> values_;
    std::size_t draws_ = 0;
};

// One shared system source for the program.
TRandomSource& SystemRandomSource();

}  // namespace losmark
