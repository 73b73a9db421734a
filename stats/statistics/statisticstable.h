// The statistics as a table of master → slave pairs, for the Statistics window and for
// velmora-cli stats: the columns, each cell's text and sort value, the summary of the whole
// trace, and the text and JSON forms of both.
#pragma once

// Standard library
#include <array>
#include <cstddef>
#include <string>

#include "busstatistics.h"
#include "nametable.h"

namespace velmora {

enum class StatisticsColumn {
    Master, Slave, Frames, FramesPerSecond, Bytes, First, Last, Parity, Acknowledge, Timing,
    MinInterval, MaxInterval,
};
inline constexpr std::size_t kStatisticsColumnCount = 12;

struct StatisticsColumnInfo {
    StatisticsColumn column;
    const char *title;
};
extern const std::array<StatisticsColumnInfo, kStatisticsColumnCount> kStatisticsColumns;

// What the cells need besides their pair: the names (may be null) and the trace's span.
struct StatisticsContext {
    const NameTable *names = nullptr;
    std::uint64_t spanUs = 0;  // lastUs - firstUs of the whole trace
};

// A cell as shown: addresses "%03X" (with the unit's name after it when `withNames`), counts
// in decimal, frames/s with one decimal, times in seconds and intervals in milliseconds with
// microsecond digits, "-" where a value does not exist (a rate of a trace without length, the
// interval of a pair with one frame).
std::string StatisticsCell(const PairStatistics &pair, StatisticsColumn column,
                           const StatisticsContext &context, bool withNames);
// The value a column sorts by.
double StatisticsSortValue(const PairStatistics &pair, StatisticsColumn column,
                           const StatisticsContext &context);

// Frames per second and the bus load in percent over a span; 0 for a span of 0.
double FramesPerSecond(std::uint64_t frames, std::uint64_t spanUs);
double BusLoadPercent(double busyUs, std::uint64_t spanUs);

// "N frames in S s: R frames/s, bus load L % (mode M); errors: parity P, acknowledge A,
// timing T".
std::string StatisticsSummary(const BusStatistics &statistics);

// The summary, then the table in columns (pairs by master, then slave), with a last column
// of names when `names` is not null.
std::string StatisticsText(const BusStatistics &statistics, const NameTable *names);
// One JSON object: the totals and "pairs", an array of one object per pair; times and
// intervals in microseconds.
std::string StatisticsJson(const BusStatistics &statistics, const NameTable *names);

}  // namespace velmora
