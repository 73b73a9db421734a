#include "busstatistics.h"

// Standard library
#include <algorithm>

namespace velmora {

namespace {

void Note(char mark, ErrorCounts &kinds)
{
    kinds.parity |= mark == BQ_MARK_PARITY;
    kinds.acknowledge |= mark == BQ_MARK_ACK;
    kinds.timing |= mark == BQ_MARK_TIMING;
}

void Add(RateSample &to, double busyUs)
{
    ++to.frames;
    to.busyUs += busyUs;
}

}  // namespace

ErrorCounts ErrorKindsOf(const FrameRecord &record)
{
    ErrorCounts kinds;
    for (char mark : {record.broadcastMark, record.masterMark, record.slaveMark,
                      record.controlMark, record.sizeMark})
        Note(mark, kinds);
    const int count = std::clamp(record.dataCount, 0, int(sizeof record.dataMark));
    for (int i = 0; i < count; ++i)
        Note(record.dataMark[i], kinds);
    return kinds;
}

BusStatistics::BusStatistics(int cardMode)
    : cardMode_(cardMode), timing_(&FieldTimingOfMode(cardMode))
{
}

void BusStatistics::setCardMode(int mode)
{
    cardMode_ = mode;
    timing_ = &FieldTimingOfMode(mode);
}

void BusStatistics::reset(TimeMode mode)
{
    timeline_ = TraceTimeline(mode);
    frames_ = 0;
    errors_ = {};
    busyUs_ = 0;
    firstUs_ = lastUs_ = 0;
    pairs_.clear();
    pairBins_.clear();
    pairIndexes_.clear();
    lastKey_ = 0xFFFFFFFFu;
    for (RecentStep &s : recent_)
        s = {};
    binWidthUs_ = kFirstBinUs;
    bins_.clear();
    ++version_;
    ++generation_;
}

std::size_t BusStatistics::pairIndex(std::uint16_t master, std::uint16_t slave)
{
    const std::uint32_t key = std::uint32_t(master) << 16 | slave;
    if (key == lastKey_)
        return lastIndex_;
    const auto [it, added] = pairIndexes_.emplace(key, std::uint32_t(pairs_.size()));
    if (added) {
        PairStatistics pair;
        pair.master = master;
        pair.slave = slave;
        pairs_.push_back(pair);
        pairBins_.emplace_back();
    }
    lastKey_ = key;
    lastIndex_ = it->second;
    return lastIndex_;
}

void BusStatistics::widenBins()
{
    binWidthUs_ *= 2;
    for (std::size_t i = 0; i < bins_.size(); ++i) {
        RateSample &to = bins_[i / 2];
        const RateSample from = bins_[i];
        if (i % 2 == 0) {
            to = from;
        } else {
            to.frames += from.frames;
            to.busyUs += from.busyUs;
        }
    }
    bins_.resize((bins_.size() + 1) / 2);
    for (std::vector<PairBin> &list : pairBins_) {
        std::size_t kept = 0;
        for (const PairBin &b : list) {
            const std::uint32_t bin = b.bin / 2;
            if (kept > 0 && list[kept - 1].bin == bin) {
                list[kept - 1].sample.frames += b.sample.frames;
                list[kept - 1].sample.busyUs += b.sample.busyUs;
            } else {
                list[kept++] = {bin, b.sample};
            }
        }
        list.resize(kept);
    }
}

std::uint32_t BusStatistics::binOf(std::uint64_t us)
{
    while ((us - firstUs_) / binWidthUs_ >= kMaxBins)
        widenBins();
    const auto bin = static_cast<std::uint32_t>((us - firstUs_) / binWidthUs_);
    if (bins_.size() <= bin)
        bins_.resize(bin + 1);
    return bin;
}

void BusStatistics::add(const FrameRecord &record)
{
    const std::uint64_t us = timeline_.next(record.time);
    const double busy = FrameBusTimeUs(record, *timing_);
    const ErrorCounts kinds = ErrorKindsOf(record);
    if (frames_ == 0)
        firstUs_ = us;
    lastUs_ = us;
    ++frames_;
    busyUs_ += busy;
    errors_.parity += kinds.parity;
    errors_.acknowledge += kinds.acknowledge;
    errors_.timing += kinds.timing;

    const std::size_t index = pairIndex(record.master, record.slave);
    PairStatistics &pair = pairs_[index];
    if (pair.frames == 0) {
        pair.firstUs = us;
    } else {
        const std::uint64_t interval = us - pair.lastUs;
        pair.minIntervalUs = pair.frames == 1 ? interval : std::min(pair.minIntervalUs, interval);
        pair.maxIntervalUs = std::max(pair.maxIntervalUs, interval);
    }
    pair.lastUs = us;
    ++pair.frames;
    pair.bytes += static_cast<std::uint64_t>(std::clamp(record.dataCount, 0, int(sizeof record.data)));
    pair.busyUs += busy;
    pair.errors.parity += kinds.parity;
    pair.errors.acknowledge += kinds.acknowledge;
    pair.errors.timing += kinds.timing;

    const std::uint32_t bin = binOf(us);
    Add(bins_[bin], busy);
    std::vector<PairBin> &pairBins = pairBins_[index];
    if (pairBins.empty() || pairBins.back().bin != bin)
        pairBins.push_back({bin, {}});
    Add(pairBins.back().sample, busy);

    const auto step = static_cast<std::int64_t>(us / kRecentStepUs);
    RecentStep &slot = recent_[static_cast<std::size_t>(step) % kRecentSteps];
    if (slot.step != step)
        slot = {step, {}};
    Add(slot.sample, busy);
    ++version_;
}

RateSample BusStatistics::lastSecond(std::uint64_t nowUs) const
{
    const auto now = static_cast<std::int64_t>(nowUs / kRecentStepUs);
    RateSample sum;
    for (const RecentStep &s : recent_) {
        if (s.step >= 0 && s.step <= now && s.step > now - std::int64_t(kRecentSteps)) {
            sum.frames += s.sample.frames;
            sum.busyUs += s.sample.busyUs;
        }
    }
    return sum;
}

}  // namespace velmora
