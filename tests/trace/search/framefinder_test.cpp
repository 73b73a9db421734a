#include <vector>

#include <gtest/gtest.h>

#include "framefinder.h"
#include "framerecordfields.h"
#include "tracerecordsource.h"

namespace {

using namespace velmora;

// A trace whose records carry the given master addresses.
std::vector<FrameRecord> Trace(std::initializer_list<std::uint16_t> masters)
{
    std::vector<FrameRecord> records;
    for (std::uint16_t master : masters) {
        FrameRecord r = ClearedTraceRecord();
        r.master = master;
        r.seq = std::uint32_t(records.size() + 1);
        records.push_back(r);
    }
    return records;
}

FindPattern Master(std::uint16_t master)
{
    FindPattern p;
    p.master = master;
    return p;
}

TEST(FrameFinder, StartWrapAndNextIndex)
{
    const std::vector<FrameRecord> records = Trace({1, 2, 1, 3, 1});
    const SpanRecordSource trace(records);
    struct Case {
        const char *what;
        std::uint16_t master;
        bool hasSelection;
        int nextBefore;
        int selected;
        int nextAfter;
        const char *message;
    } cases[] = {
        {"first search starts at the top", 1, true, -1, 0, 1, ""},
        {"no selection starts at the top despite a remembered index", 1, false, 3, 0, 1, ""},
        {"with a selection, after the last match", 1, true, 1, 2, 3, ""},
        {"on to the last item", 1, true, 3, 4, 5, ""},
        {"past the end starts at the top", 1, true, 5, 0, 1, ""},
        {"wraps to the top for an earlier match", 2, true, 2, 1, 2, ""},
        {"a single match is found again", 3, true, 4, 3, 4, ""},
        {"a single match found from itself", 3, true, 3, 3, 4, ""},
        {"no match keeps the index", 9, true, 2, -1, 2, "Frame not found!!"},
    };
    for (const auto &c : cases) {
        int next = c.nextBefore;
        const FindOutcome outcome = FindNextFrame(trace, Master(c.master), c.hasSelection, next);
        EXPECT_EQ(outcome.selectIndex, c.selected) << c.what;
        EXPECT_EQ(next, c.nextAfter) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
    }
}

TEST(FrameFinder, EmptyTraceAndRepeatedFind)
{
    const std::vector<FrameRecord> none;
    EXPECT_EQ(FrameFinder::PreDialogMessage(SpanRecordSource(none)), "Frame not found!!");
    FrameFinder finder;
    FindOutcome outcome = finder.find(SpanRecordSource(none), Master(1), false);
    EXPECT_EQ(outcome.message, "Frame not found!!");
    EXPECT_EQ(outcome.selectIndex, -1);
    EXPECT_EQ(finder.pattern().master, 1) << "the pattern is kept";

    const std::vector<FrameRecord> records = Trace({5, 1, 5, 1});
    const SpanRecordSource trace(records);
    EXPECT_EQ(FrameFinder::PreDialogMessage(trace), "");
    std::vector<int> found;
    for (int i = 0; i < 3; ++i)
        found.push_back(finder.find(trace, finder.pattern(), true).selectIndex);
    EXPECT_EQ(found, (std::vector<int>{1, 3, 1}));
    finder.forgetPosition();
    EXPECT_EQ(finder.nextFindIndex(), -1);
    EXPECT_EQ(finder.find(trace, Master(5), true).selectIndex, 0);
}

}  // namespace
