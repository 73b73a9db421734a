#include "tracestatisticsfeed.h"

// Standard library
#include <algorithm>
#include <utility>

namespace velmora {

TraceStatisticsFeed::TraceStatisticsFeed(const TraceState &state,
                                         std::function<TimeMode()> captureTimeMode)
    : state_(state), captureTimeMode_(std::move(captureTimeMode)), statistics_(state.CardMode)
{
    statistics_.reset(TimeMode::Lapse);
}

void TraceStatisticsFeed::clearRecords()
{
    statistics_.setCardMode(state_.CardMode);
    statistics_.reset(captureTimeMode_ ? captureTimeMode_() : TimeMode::Lapse);
}

void TraceStatisticsFeed::appendRecord(const FrameRecord &record)
{
    statistics_.add(record);
    lastArrival_ = Clock::now();
}

void TraceStatisticsFeed::traceLoaded(const TraceRecords &records)
{
    TimeModeGuess guess;
    for (int i = 0, n = records.count(); i < n && guess.mode() == TimeMode::Lapse; ++i)
        guess.add(records.recordAt(i)->time);
    statistics_.setCardMode(state_.CardMode);
    statistics_.reset(guess.mode());
    for (int i = 0, n = records.count(); i < n; ++i)
        statistics_.add(*records.recordAt(i));
}

std::uint64_t TraceStatisticsFeed::nowUs(bool live, Clock::time_point now) const
{
    if (!live || statistics_.frames() == 0)
        return statistics_.lastUs();
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - lastArrival_).count();
    const auto capped = std::clamp<std::int64_t>(since, 0, std::int64_t(BusStatistics::kRecentWindowUs));
    return statistics_.lastUs() + std::uint64_t(capped);
}

}  // namespace velmora
