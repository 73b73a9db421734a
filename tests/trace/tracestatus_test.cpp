// The status bar's texts and the statistics that follow the trace list: the capture state in
// words, the figures, the feed's reset with each capture, the time mode of a loaded trace and
// "now" while frames come.
#include <cstring>

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "tracelistmodel.h"
#include "tracestatisticsfeed.h"
#include "tracestatus.h"

namespace velmora {
namespace {

EventAction Action(int enable, int condition, std::initializer_list<int> events)
{
    EventAction a{};
    a.enable = enable;
    a.condition = condition;
    for (int &slot : a.event)
        slot = -1;
    int k = 0;
    for (int e : events)
        a.event[k++] = e;
    return a;
}

TEST(TraceStatus, TheCaptureStateInWords)
{
    struct Case {
        CaptureState state;
        EventAction start;
        bool waits;
        const char *text;
    };
    const Case cases[] = {
        {CaptureState::Monitoring, Action(1, 2, {}), false, "Monitoring"},
        {CaptureState::Stopped, Action(1, 2, {}), false, "Stopped"},
        {CaptureState::MemoryFull, Action(1, 2, {}), false, "Memory full"},
        {CaptureState::WaitingForStart, Action(1, 1, {0}), true,
         "Waiting for the Monitor Start condition (trigger 0)"},
        {CaptureState::WaitingForStart, Action(1, 0, {2, 10}), true,
         "Waiting for the Monitor Start condition (trigger 2 and external trigger E)"},
        {CaptureState::WaitingForStart, Action(1, 1, {-1, 3, 4}), true,
         "Waiting for the Monitor Start condition (trigger 3 or trigger 4)"},
        {CaptureState::WaitingForStart, Action(1, 2, {1, 5}), true,
         "Waiting for the Monitor Start condition (trigger 1 then trigger 5)"},
        // Disabled, the action holds nothing back (only Qualify passes frames then).
        {CaptureState::Monitoring, Action(0, 1, {0}), false, "Monitoring"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WaitsForStartCondition(c.start), c.waits) << c.text;
        EXPECT_EQ(CaptureStateText(c.state, c.start), c.text);
    }
    const TraceStatusTexts texts =
        MakeTraceStatusTexts(1, RateSample{12, 250'000}, ErrorCounts{1, 2, 3}, "Stopped");
    EXPECT_EQ(texts, (TraceStatusTexts{"1 frame", "12 frames/s", "Bus load 25.0 %",
                                       "Errors: parity 1, acknowledge 2, timing 3", "Stopped"}));
}

TEST(TraceStatisticsFeed, FollowsTheListAndReadsALoadedTraceInItsTimeMode)
{
    TraceState state;
    state.CardMode = 2;
    TimeMode captureMode = TimeMode::Interval;
    TraceStatisticsFeed feed(state, [&] { return captureMode; });
    TraceListModel list;
    list.setFollower(&feed);

    // A capture: reset in the window's time mode and the card's mode; Over Write's drop of
    // the oldest still counts the new frame.
    list.clearRecords();
    EXPECT_EQ(feed.statistics().timeMode(), TimeMode::Interval);
    EXPECT_EQ(feed.statistics().cardMode(), 2);
    list.appendRecord(test::MakeFrame(0));
    list.appendRecord(test::MakeFrame(400));
    list.replaceOldestRecord(test::MakeFrame(100));
    EXPECT_EQ(feed.statistics().frames(), 3u);
    EXPECT_EQ(feed.statistics().lastUs(), 500u);

    // A loaded trace that steps back in time holds intervals although the window's mode is
    // Lapse: read again as such. One that never steps back stays as read.
    captureMode = TimeMode::Lapse;
    list.clearRecords();
    for (std::uint32_t t : {0u, 500u, 200u})
        list.appendRecord(test::MakeFrame(t));
    EXPECT_EQ(feed.statistics().lastUs(), 500u) << "a step back is held";
    feed.traceLoaded(list.records());
    EXPECT_EQ(feed.statistics().timeMode(), TimeMode::Interval);
    EXPECT_EQ(feed.statistics().frames(), 3u);
    EXPECT_EQ(feed.statistics().lastUs(), 700u);

    // "Now": frozen at the last frame unless frames come; while they come, the last frame's
    // time and the time since, at most one window.
    const auto arrived = TraceStatisticsFeed::Clock::now();
    EXPECT_EQ(feed.nowUs(false, arrived + std::chrono::seconds(5)), 700u);
    const std::uint64_t live = feed.nowUs(true, arrived + std::chrono::milliseconds(300));
    EXPECT_GE(live, 700u + 290'000u);
    EXPECT_LE(live, 700u + 310'000u);
    EXPECT_EQ(feed.nowUs(true, arrived + std::chrono::seconds(60)), 700u + BusStatistics::kRecentWindowUs);
}

}  // namespace
}  // namespace velmora
