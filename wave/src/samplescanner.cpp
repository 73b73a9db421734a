#include "samplescanner.h"

// Standard library
#include <cstring>

namespace wave {

namespace {

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;

}  // namespace

SampleScanner::SampleScanner(unsigned unitSize, const std::vector<unsigned> &channelBits,
                             std::uint64_t rateHz)
    : unitSize_(unitSize == 0 ? 1 : unitSize),
      loadSize_(unitSize_ < 8 ? unitSize_ : 8),
      channelBits_(channelBits),
      plainBits_(true),
      rateHz_(rateHz == 0 ? 1 : rateHz),
      nsPerSample_(kNsPerSecond % rateHz_ == 0 ? kNsPerSecond / rateHz_ : 0)
{
    for (std::size_t k = 0; k < channelBits_.size(); ++k) {
        const unsigned bit = channelBits_[k];
        if (bit < kMaxChannelBit && bit < 8 * loadSize_)
            mask_ |= std::uint64_t(1) << bit;
        if (bit != k)
            plainBits_ = false;
    }
}

std::uint64_t SampleScanner::timeOfSample(std::uint64_t sample) const
{
    if (nsPerSample_ != 0)
        return sample * nsPerSample_;
    return std::uint64_t((unsigned __int128)sample * kNsPerSecond / rateHz_);
}

std::uint64_t SampleScanner::load(const unsigned char *sample) const
{
    // Little-endian samples on a little-endian host: the bytes are the bits in order.
    std::uint64_t value = 0;
    std::memcpy(&value, sample, loadSize_);
    return value;
}

std::uint32_t SampleScanner::levelsOf(std::uint64_t masked) const
{
    if (plainBits_)
        return std::uint32_t(masked);
    std::uint32_t levels = 0;
    for (std::size_t k = 0; k < channelBits_.size(); ++k)
        levels |= std::uint32_t((masked >> channelBits_[k]) & 1) << k;
    return levels;
}

void SampleScanner::emit(std::uint64_t sample, std::uint64_t masked, Edge &edge)
{
    current_ = masked;
    edge.timeNs = timeOfSample(sample);
    edge.levels = levelsOf(masked);
}

std::size_t SampleScanner::scan(const unsigned char *samples, std::size_t count, Edge *out,
                                std::size_t room, std::size_t &written)
{
    written = 0;
    std::size_t done = 0;
    if (count > 0 && !started_) {
        started_ = true;
        current_ = load(samples) & mask_;
        initialLevels_ = levelsOf(current_);
        samples += unitSize_;
        done = 1;
        ++scanned_;
    }
    std::size_t more = 0;
    switch (unitSize_) {
    case 1:
        more = scanWords<1>(samples, count - done, scanned_, out, room, written);
        break;
    case 2:
        more = scanWords<2>(samples, count - done, scanned_, out, room, written);
        break;
    case 4:
        more = scanWords<4>(samples, count - done, scanned_, out, room, written);
        break;
    case 8:
        more = scanWords<8>(samples, count - done, scanned_, out, room, written);
        break;
    default:
        more = scanEach(samples, count - done, scanned_, out, room, written);
        break;
    }
    scanned_ += more;
    return done + more;
}

template <unsigned kUnit>
std::size_t SampleScanner::scanWords(const unsigned char *samples, std::size_t count,
                                     std::uint64_t first, Edge *out, std::size_t room,
                                     std::size_t &written)
{
    constexpr unsigned kLanes = 8 / kUnit;
    constexpr unsigned kLaneBits = 8 * kUnit;
    constexpr std::uint64_t kLaneMask = kUnit == 8 ? ~std::uint64_t(0)
                                                   : (std::uint64_t(1) << kLaneBits) - 1;
    // A one in the lowest bit of every lane: times a sample, that sample in every lane.
    constexpr std::uint64_t kEveryLane = ~std::uint64_t(0) / kLaneMask;
    // Words compared together before looking at one of them more closely.
    constexpr std::size_t kStride = 4;

    const std::uint64_t maskEveryLane = mask_ * kEveryLane;
    std::uint64_t same = current_ * kEveryLane;
    const std::size_t words = count / kLanes;
    std::size_t w = 0;
    while (w < words) {
        if (w + kStride <= words) {
            std::uint64_t block[kStride];
            std::memcpy(block, samples + w * 8, sizeof block);
            std::uint64_t any = 0;
            for (std::uint64_t word : block)
                any |= word ^ same;
            if ((any & maskEveryLane) == 0) {
                w += kStride;
                continue;
            }
        }
        std::uint64_t word;
        std::memcpy(&word, samples + w * 8, 8);
        std::uint64_t diff = (word ^ same) & maskEveryLane;
        while (diff != 0) {
            const unsigned lane = unsigned(__builtin_ctzll(diff)) / kLaneBits;
            const std::size_t at = w * kLanes + lane;
            if (written == room)
                return at;
            emit(first + at, (word >> (lane * kLaneBits)) & mask_, out[written++]);
            same = current_ * kEveryLane;
            if (lane + 1 == kLanes)
                break;
            diff = (word ^ same) & maskEveryLane & (~std::uint64_t(0) << ((lane + 1) * kLaneBits));
        }
        ++w;
    }
    const std::size_t done = words * kLanes;
    return done + scanEach(samples + done * kUnit, count - done, first + done, out, room, written);
}

std::size_t SampleScanner::scanEach(const unsigned char *samples, std::size_t count,
                                    std::uint64_t first, Edge *out, std::size_t room,
                                    std::size_t &written)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t masked = load(samples + i * unitSize_) & mask_;
        if (masked == current_)
            continue;
        if (written == room)
            return i;
        emit(first + i, masked, out[written++]);
    }
    return count;
}

}  // namespace wave
