// Statistics of a trace: the bus time of a frame, the timeline of Lapse and Interval times,
// the per-pair table, the last second, the plot bins, and the text and JSON forms.

// Standard library
#include <cstring>
#include <string>
#include <vector>

// Test framework
#include <gtest/gtest.h>

#include "busstatistics.h"
#include "namesfile.h"
#include "statisticstable.h"
#include "tracerecordsource.h"

namespace velmora {
namespace {

FrameRecord Frame(std::uint16_t master, std::uint16_t slave, std::uint32_t time, int bytes,
                  char dataMark = ' ')
{
    FrameRecord r;
    std::memset(&r, 0, sizeof r);
    r.broadcast = 1;
    r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
    r.master = master;
    r.slave = slave;
    r.control = 0xF;
    r.time = time;
    r.size = static_cast<std::uint8_t>(bytes);
    for (int i = 0; i < bytes; ++i) {
        r.data[i] = static_cast<std::uint8_t>(i);
        r.dataMark[i] = dataMark;
    }
    r.dataCount = bytes;
    return r;
}

TEST(FrameBusTime, FollowsTheFieldsOfTheModeAndCountsResentBytes)
{
    FrameRecord notAcknowledged = Frame(0x190, 0x440, 0, 0);
    notAcknowledged.slaveMark = 'a';
    FrameRecord broadcastResend = Frame(0x360, 0xFFF, 0, 2, 'a');
    broadcastResend.broadcast = 0;
    struct Case {
        const char *what;
        FrameRecord record;
        int mode;
        double us;
    };
    const Case cases[] = {
        {"two bytes, mode 1", Frame(0x190, 0x440, 0, 2), 1, 2100 + 2 * 410},
        {"two bytes, mode 0", Frame(0x190, 0x440, 0, 2), 0, 7300 + 2 * 1590},
        {"two bytes, mode 2", Frame(0x190, 0x440, 0, 2), 2, 1600 + 2 * 300},
        {"a mode the card does not have counts as mode 1", Frame(0x190, 0x440, 0, 2), 7, 2100 + 2 * 410},
        {"a byte not acknowledged went twice", Frame(0x190, 0x440, 0, 2, 'a'), 1, 2100 + 4 * 410},
        {"a byte with a parity error went twice", Frame(0x190, 0x440, 0, 1, 'p'), 1, 2100 + 2 * 410},
        {"a broadcast resends nothing", broadcastResend, 1, 2100 + 2 * 410},
        {"a header that ended at the slave address", notAcknowledged, 1,
         2100 - (13 + 14 + 6 + 10) * 41.0 + (13 + 14) * 41.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(FrameBusTimeUs(c.record, FieldTimingOfMode(c.mode)), c.us);
    }
}

TEST(TraceTimeline, LapseAndIntervalGiveTheSameTimesAndALapseWrapCarriesOn)
{
    TraceTimeline lapse(TimeMode::Lapse);
    TraceTimeline interval(TimeMode::Interval);
    const std::uint32_t lapseTimes[] = {0, 1000, 1000, 250000};
    const std::uint32_t intervals[] = {0, 1000, 0, 249000};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lapse.next(lapseTimes[i]), interval.next(intervals[i]));

    TraceTimeline wrapping(TimeMode::Lapse);
    EXPECT_EQ(wrapping.next(0xFFFFFF00u), 0xFFFFFF00u);
    EXPECT_EQ(wrapping.next(0x10u), 0x100000010ull);
    // A small step back is no wrap: the time stays where it was.
    EXPECT_EQ(wrapping.next(0x08u), 0x100000010ull);
}

TEST(TraceTimeline, GuessesIntervalFromATimeThatStepsBack)
{
    const std::vector<FrameRecord> lapse = {Frame(1, 2, 0, 0), Frame(1, 2, 500, 0),
                                            Frame(1, 2, 0xFFFFFFF0u, 0), Frame(1, 2, 20, 0)};
    const std::vector<FrameRecord> interval = {Frame(1, 2, 0, 0), Frame(1, 2, 500, 0),
                                               Frame(1, 2, 300, 0)};
    EXPECT_EQ(GuessTimeMode(SpanRecordSource(lapse)), TimeMode::Lapse);
    EXPECT_EQ(GuessTimeMode(SpanRecordSource(interval)), TimeMode::Interval);
    EXPECT_EQ(GuessTimeMode(SpanRecordSource({})), TimeMode::Lapse);
}

TEST(BusStatistics, CountsEachPairWithItsBytesTimesIntervalsAndErrors)
{
    BusStatistics s(1);
    s.reset(TimeMode::Lapse);
    FrameRecord headError = Frame(0x190, 0x440, 30000, 0);
    headError.controlMark = 't';
    s.add(Frame(0x190, 0x440, 10000, 2));
    s.add(Frame(0x110, 0xFFF, 15000, 3, 'p'));
    s.add(headError);
    s.add(Frame(0x190, 0x440, 70000, 1, 'a'));

    EXPECT_EQ(s.frames(), 4u);
    EXPECT_EQ(s.firstUs(), 10000u);
    EXPECT_EQ(s.lastUs(), 70000u);
    EXPECT_EQ(s.errors(), (ErrorCounts{1, 1, 1}));
    ASSERT_EQ(s.pairs().size(), 2u);
    const PairStatistics &p = s.pairs()[0];
    EXPECT_EQ(p.master, 0x190);
    EXPECT_EQ(p.slave, 0x440);
    EXPECT_EQ(p.frames, 3u);
    EXPECT_EQ(p.bytes, 3u);
    EXPECT_EQ(p.firstUs, 10000u);
    EXPECT_EQ(p.lastUs, 70000u);
    EXPECT_EQ(p.minIntervalUs, 20000u);
    EXPECT_EQ(p.maxIntervalUs, 40000u);
    EXPECT_EQ(p.errors, (ErrorCounts{0, 1, 1}));
    const PairStatistics &single = s.pairs()[1];
    EXPECT_EQ(single.frames, 1u);
    EXPECT_EQ(single.minIntervalUs, 0u);
    EXPECT_DOUBLE_EQ(s.busyUs(), p.busyUs + single.busyUs);

    const std::uint64_t before = s.version();
    s.reset(TimeMode::Interval);
    EXPECT_NE(s.version(), before);
    EXPECT_EQ(s.frames(), 0u);
    EXPECT_TRUE(s.pairs().empty());
    EXPECT_TRUE(s.bins().empty());
}

TEST(BusStatistics, TheLastSecondHoldsOnlyTheFramesOfThatSecond)
{
    BusStatistics s(1);
    s.reset(TimeMode::Lapse);
    for (std::uint32_t ms = 0; ms < 3000; ms += 10)
        s.add(Frame(0x190, 0x440, ms * 1000, 2));
    const double busy = FrameBusTimeUs(Frame(0, 0, 0, 2), FieldTimingOfMode(1));
    const RateSample now = s.lastSecond(s.lastUs());
    EXPECT_EQ(now.frames, 100u);
    EXPECT_DOUBLE_EQ(now.busyUs, 100 * busy);
    // Half a second after the last frame, half of them; two seconds after, none.
    EXPECT_EQ(s.lastSecond(s.lastUs() + 500'000).frames, 50u);
    EXPECT_EQ(s.lastSecond(s.lastUs() + 2'000'000).frames, 0u);
    // A frame ten seconds later starts the window afresh.
    s.add(Frame(0x190, 0x440, 13'000'000, 2));
    EXPECT_EQ(s.lastSecond(s.lastUs()).frames, 1u);
}

TEST(BusStatistics, BinsWidenToKeepALongTraceInABoundedNumber)
{
    BusStatistics s(1);
    s.reset(TimeMode::Interval);
    s.add(Frame(0x190, 0x440, 0, 2));
    for (int i = 0; i < 3; ++i)
        s.add(Frame(0x190, 0x440, 400'000, 2));  // 0.4, 0.8, 1.2 s
    ASSERT_EQ(s.bins().size(), 2u);
    EXPECT_EQ(s.bins()[0].frames, 3u);
    EXPECT_EQ(s.bins()[1].frames, 1u);

    // Far beyond kMaxBins seconds: the width doubles until the trace fits, nothing is lost.
    const std::uint32_t late = 3000u * 1000000u;
    s.add(Frame(0x110, 0x190, late, 1));
    EXPECT_LE(s.bins().size(), BusStatistics::kMaxBins);
    EXPECT_EQ(s.binWidthUs(), 2 * BusStatistics::kFirstBinUs);
    std::uint64_t total = 0;
    for (const RateSample &b : s.bins())
        total += b.frames;
    EXPECT_EQ(total, 5u);
    ASSERT_EQ(s.pairBins(0).size(), 1u);
    EXPECT_EQ(s.pairBins(0)[0].sample.frames, 4u);
    ASSERT_EQ(s.pairBins(1).size(), 1u);
    EXPECT_EQ(s.pairBins(1)[0].bin, s.bins().size() - 1);
}

TEST(StatisticsTable, TextAndJsonShowThePairsByAddressWithNames)
{
    BusStatistics s(1);
    s.reset(TimeMode::Lapse);
    s.add(Frame(0x190, 0x440, 0, 2));
    s.add(Frame(0x110, 0x190, 250'000, 1, 'p'));
    s.add(Frame(0x190, 0x440, 1'000'000, 2));
    const NameTable names = ReadNamesText("[units]\n190 = Head unit\n440 = Amp \"X\"\n").names;

    const std::string text = StatisticsText(s, &names);
    EXPECT_EQ(text,
              "3 frames in 1.000000 s: 3.0 frames/s, bus load 0.9 % (mode 1); errors: parity 1, "
              "acknowledge 0, timing 0\n"
              "\n"
              "Master  Slave  Frames  Frames/s  Bytes  First (s)  Last (s)  Parity  Ack  Timing  "
              "Min interval (ms)  Max interval (ms)  Names\n"
              "110     190         1       1.0      1   0.250000  0.250000       1    0       0  "
              "                -                  -  110 \xE2\x86\x92 Head unit\n"
              "190     440         2       2.0      4   0.000000  1.000000       0    0       0  "
              "         1000.000           1000.000  Head unit \xE2\x86\x92 Amp \"X\"\n");

    const std::string json = StatisticsJson(s, &names);
    EXPECT_NE(json.find("\"pairs\":[{\"master\":\"110\",\"slave\":\"190\",\"masterName\":null,"
                        "\"slaveName\":\"Head unit\",\"frames\":1"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"slaveName\":\"Amp \\\"X\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"minIntervalUs\":null"), std::string::npos);
    EXPECT_NE(json.find("\"minIntervalUs\":1000000,\"maxIntervalUs\":1000000"), std::string::npos);

    // A trace of one frame has no length: no rate and no load.
    BusStatistics one(1);
    one.reset(TimeMode::Lapse);
    one.add(Frame(0x190, 0x440, 5, 2));
    EXPECT_EQ(StatisticsSummary(one).substr(0, 48), "1 frames in 0.000000 s: - frames/s, bus load - %");
    const StatisticsContext context{nullptr, 0};
    EXPECT_EQ(StatisticsCell(one.pairs()[0], StatisticsColumn::FramesPerSecond, context, false), "-");
}

TEST(StatisticsTable, SortValuesPutPairsWithoutAnIntervalFirst)
{
    PairStatistics one;
    one.frames = 1;
    PairStatistics two;
    two.frames = 2;
    two.minIntervalUs = 0;
    const StatisticsContext context{nullptr, 1'000'000};
    EXPECT_LT(StatisticsSortValue(one, StatisticsColumn::MinInterval, context),
              StatisticsSortValue(two, StatisticsColumn::MinInterval, context));
    EXPECT_DOUBLE_EQ(StatisticsSortValue(two, StatisticsColumn::FramesPerSecond, context), 2.0);
}

}  // namespace
}  // namespace velmora
