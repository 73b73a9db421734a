// A VCD time scale ("1 ns", "10us", "100 fs", any from 1 s down to 1 fs) and the conversion of
// the file's time stamps to nanoseconds.
#pragma once

#include <cstdint>
#include <string_view>

namespace wave {

class VcdTimescale {
public:
    // 1 ns when a file gives none.
    VcdTimescale() = default;
    // False when `text` is no time scale: a count (1, 10, 100…) and a unit s, ms, us, ns, ps
    // or fs, with or without a blank between.
    bool parse(std::string_view text);

    // The time stamp in nanoseconds (rounded down); false when it does not fit in 64 bits.
    bool toNs(std::uint64_t stamp, std::uint64_t &ns) const
    {
        if (multiplier_ != 0)
            return !__builtin_mul_overflow(stamp, multiplier_, &ns);
        if (divisor_ != 0) {
            ns = stamp / divisor_;
            return true;
        }
        const unsigned __int128 wide = (unsigned __int128)stamp * femtoseconds_ / kFsPerNs;
        ns = std::uint64_t(wide);
        return wide == ns;
    }
    std::uint64_t femtoseconds() const { return femtoseconds_; }

private:
    static constexpr std::uint64_t kFsPerNs = 1'000'000;

    std::uint64_t femtoseconds_ = kFsPerNs;
    // One of the three ways of converting, whichever is exact and cheapest.
    std::uint64_t multiplier_ = 1;
    std::uint64_t divisor_ = 0;
};

}  // namespace wave
