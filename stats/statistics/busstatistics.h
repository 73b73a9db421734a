// Statistics of a trace, built record by record from the same stream the trace list gets:
// totals, one row per master → slave pair, the bus's busy time from each frame's field
// timing, the frames and busy time of the last second, and both over time in bins for plots.
// Adding a record takes constant time (amortised), so a live capture keeps them current.
#pragma once

// Standard library
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Card library
#include "brondel.h"

#include "framebustime.h"
#include "tracetimeline.h"

namespace velmora {

// Frames that carry at least one mark of each kind.
struct ErrorCounts {
    std::uint64_t parity = 0;
    std::uint64_t acknowledge = 0;
    std::uint64_t timing = 0;
    bool operator==(const ErrorCounts &) const = default;
};

// Frames and the bus time they took.
struct RateSample {
    std::uint64_t frames = 0;
    double busyUs = 0;
};

struct PairStatistics {
    std::uint16_t master = 0;
    std::uint16_t slave = 0;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;  // data bytes held (dataCount)
    double busyUs = 0;
    // Times on the trace's timeline (TraceTimeline), microseconds.
    std::uint64_t firstUs = 0;
    std::uint64_t lastUs = 0;
    ErrorCounts errors;
    // The shortest and longest time between two frames of the pair; 0 with one frame.
    std::uint64_t minIntervalUs = 0;
    std::uint64_t maxIntervalUs = 0;
};

class BusStatistics {
public:
    // The last second: ten-millisecond steps.
    static constexpr std::uint64_t kRecentWindowUs = 1'000'000;
    static constexpr std::uint64_t kRecentStepUs = 10'000;
    // Plot bins: one second each until the trace is longer than kMaxBins of them; then the
    // width doubles as often as needed, two bins becoming one.
    static constexpr std::uint64_t kFirstBinUs = 1'000'000;
    static constexpr std::size_t kMaxBins = 2048;

    struct PairBin {
        std::uint32_t bin = 0;
        RateSample sample;
    };

    explicit BusStatistics(int cardMode = 1);

    // Empties the statistics; the records that follow have their times in `mode`.
    void reset(TimeMode mode);
    // The mode whose field timing the frames added from now on take.
    void setCardMode(int mode);
    int cardMode() const { return cardMode_; }
    void add(const FrameRecord &record);

    TimeMode timeMode() const { return timeline_.mode(); }
    std::uint64_t frames() const { return frames_; }
    const ErrorCounts &errors() const { return errors_; }
    double busyUs() const { return busyUs_; }
    // The first and the last frame's time; both 0 without frames.
    std::uint64_t firstUs() const { return firstUs_; }
    std::uint64_t lastUs() const { return lastUs_; }
    // One per pair, in the order of their first frames.
    const std::vector<PairStatistics> &pairs() const { return pairs_; }

    // The frames whose times lie in the second up to `nowUs` (a time on the same timeline,
    // normally lastUs() or later).
    RateSample lastSecond(std::uint64_t nowUs) const;

    // Bin i covers [firstUs() + i * binWidthUs(), firstUs() + (i + 1) * binWidthUs()).
    std::uint64_t binWidthUs() const { return binWidthUs_; }
    const std::vector<RateSample> &bins() const { return bins_; }
    // The bins of pair `index` in which it has frames, in bin order.
    const std::vector<PairBin> &pairBins(std::size_t index) const { return pairBins_[index]; }

    // Changes with every reset and every added record.
    std::uint64_t version() const { return version_; }
    // Changes with every reset.
    std::uint64_t generation() const { return generation_; }

private:
    struct RecentStep {
        std::int64_t step = -1;
        RateSample sample;
    };
    static constexpr std::size_t kRecentSteps = kRecentWindowUs / kRecentStepUs;

    std::size_t pairIndex(std::uint16_t master, std::uint16_t slave);
    std::uint32_t binOf(std::uint64_t us);
    void widenBins();

    int cardMode_;
    const wave::ModeTiming *timing_;
    TraceTimeline timeline_;
    std::uint64_t frames_ = 0;
    ErrorCounts errors_;
    double busyUs_ = 0;
    std::uint64_t firstUs_ = 0;
    std::uint64_t lastUs_ = 0;
    std::vector<PairStatistics> pairs_;
    std::vector<std::vector<PairBin>> pairBins_;
    std::unordered_map<std::uint32_t, std::uint32_t> pairIndexes_;
    std::uint32_t lastKey_ = 0xFFFFFFFFu;
    std::uint32_t lastIndex_ = 0;
    RecentStep recent_[kRecentSteps];
    std::uint64_t binWidthUs_ = kFirstBinUs;
    std::vector<RateSample> bins_;
    std::uint64_t version_ = 0;
    std::uint64_t generation_ = 0;
};

// Which error kinds the frame's marks show (each 0 or 1).
ErrorCounts ErrorKindsOf(const FrameRecord &record);

}  // namespace velmora
