#include <cstring>

#include <gtest/gtest.h>

#include "capturenumbering.h"

namespace {

FrameRecord recordAt(std::uint32_t time)
{
    FrameRecord r;
    std::memset(&r, 0, sizeof r);
    r.time = time;
    return r;
}

TEST(CaptureNumbering, FirstRecordHasSequenceOneAndTimeZeroInBothModes)
{
    for (auto mode : {velmora::TimeMode::Lapse, velmora::TimeMode::Interval}) {
        velmora::CaptureNumbering numbering;
        numbering.restart();
        FrameRecord r = recordAt(123456);
        numbering.assign(r, mode);
        EXPECT_EQ(r.seq, 1u);
        EXPECT_EQ(r.time, 0u);
        EXPECT_TRUE(numbering.firstRecordPending());
    }
}

TEST(CaptureNumbering, LapseCountsFromFirstIntervalFromPrevious)
{
    const std::uint32_t raw[] = {1000, 1500, 1700, 2700};
    const std::uint32_t lapse[] = {0, 500, 700, 1700};
    const std::uint32_t interval[] = {0, 500, 200, 1000};
    velmora::CaptureNumbering l, i;
    for (int k = 0; k < 4; ++k) {
        FrameRecord a = recordAt(raw[k]), b = recordAt(raw[k]);
        l.assign(a, velmora::TimeMode::Lapse);
        i.assign(b, velmora::TimeMode::Interval);
        l.clearFirstRecordPending();
        i.clearFirstRecordPending();
        EXPECT_EQ(a.time, lapse[k]) << k;
        EXPECT_EQ(b.time, interval[k]) << k;
        EXPECT_EQ(a.seq, std::uint32_t(k + 1));
    }
}

TEST(CaptureNumbering, WrappedTimerCountsOneLess)
{
    struct Case {
        std::uint32_t time, reference, shown;
    } cases[] = {
        {16, 0xFFFFFFF0u, 31},  // 2^32 - 16 then 16: 31, not 32
        {5, 5, 0},
        {6, 5, 1},
        {0, 0xFFFFFFFFu, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(velmora::CaptureNumbering::elapsed(c.time, c.reference), c.shown)
            << c.time << " " << c.reference;
}

TEST(CaptureNumbering, SequenceWrapsAfter30000AndRestartBeginsAtOne)
{
    velmora::CaptureNumbering numbering;
    FrameRecord r = recordAt(0);
    for (std::uint32_t k = 1; k <= 30000; ++k) {
        numbering.assign(r, velmora::TimeMode::Lapse);
        numbering.clearFirstRecordPending();
        ASSERT_EQ(r.seq, k);
    }
    numbering.assign(r, velmora::TimeMode::Lapse);
    EXPECT_EQ(r.seq, 1u);
    numbering.assign(r, velmora::TimeMode::Lapse);
    EXPECT_EQ(r.seq, 2u);
    numbering.restart();
    numbering.assign(r, velmora::TimeMode::Lapse);
    EXPECT_EQ(r.seq, 1u);
}

}  // namespace
