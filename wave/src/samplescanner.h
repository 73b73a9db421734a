// Finds the level changes of chosen channels in logic samples, as .sr chunks and raw sample
// streams hold them: `unitSize` bytes a sample, little-endian, bit i of a sample = channel i.
// Samples are compared a 64-bit word at a time (8 one-byte samples at once), so a quiet line
// costs a load and a compare per word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Own
#include "wave/edges.h"

namespace wave {

class SampleScanner {
public:
    // The channels' bit numbers within a sample (each below kMaxChannelBit) become level bits
    // 0, 1… in that order. A rate of 0 is taken as 1 Hz (the caller refuses it before).
    SampleScanner(unsigned unitSize, const std::vector<unsigned> &channelBits, std::uint64_t rateHz);

    // The highest channel bit a scanner reads (the first 8 bytes of a sample).
    static constexpr unsigned kMaxChannelBit = 64;

    // Scans `count` whole samples at `samples`, writing each change of the chosen channels to
    // `out` until `room` edges are written. Returns how many samples it went through: fewer than
    // `count` only when `out` filled up; the next scan goes on with the sample after those.
    // The first sample of all gives the initial levels.
    std::size_t scan(const unsigned char *samples, std::size_t count, Edge *out, std::size_t room,
                     std::size_t &written);

    bool started() const { return started_; }
    std::uint32_t initialLevels() const { return initialLevels_; }
    std::uint64_t samplesScanned() const { return scanned_; }
    // The time of a sample: its number over the rate, in whole nanoseconds rounded down.
    std::uint64_t timeOfSample(std::uint64_t sample) const;
    unsigned unitSize() const { return unitSize_; }

private:
    // Both scan samples whose first is sample number `first`.
    template <unsigned kUnit>
    std::size_t scanWords(const unsigned char *samples, std::size_t count, std::uint64_t first,
                          Edge *out, std::size_t room, std::size_t &written);
    std::size_t scanEach(const unsigned char *samples, std::size_t count, std::uint64_t first,
                         Edge *out, std::size_t room, std::size_t &written);
    std::uint64_t load(const unsigned char *sample) const;
    std::uint32_t levelsOf(std::uint64_t masked) const;
    void emit(std::uint64_t sample, std::uint64_t masked, Edge &edge);

    unsigned unitSize_;
    unsigned loadSize_;  // bytes of a sample that hold the chosen channels' bits (at most 8)
    std::vector<unsigned> channelBits_;
    bool plainBits_;  // the channels are bits 0, 1… in order: the masked sample is the levels
    std::uint64_t mask_ = 0;
    std::uint64_t rateHz_;
    std::uint64_t nsPerSample_;  // when the rate divides a second exactly, else 0
    bool started_ = false;
    std::uint32_t initialLevels_ = 0;
    std::uint64_t current_ = 0;  // the last sample, masked
    std::uint64_t scanned_ = 0;
};

}  // namespace wave
