#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tracejump.h"
#include "framerecordfields.h"
#include "tracerecordsource.h"

namespace {

using namespace velmora;

std::vector<FrameRecord> WithSequence(const std::vector<std::uint32_t> &seqs)
{
    std::vector<FrameRecord> records;
    for (std::uint32_t seq : seqs) {
        FrameRecord r = ClearedTraceRecord();
        r.seq = seq;
        records.push_back(r);
    }
    return records;
}

TEST(TraceJump, NumberTextWithAutomaticBase)
{
    struct Case {
        std::string text;
        std::uint32_t number;
    } cases[] = {
        {"0", 0}, {"010", 8}, {"0x10", 16}, {"0X1f", 31}, {"12abc", 12}, {"  +7", 7},
        {"-1", 0xFFFFFFFFu}, {"abc", 0}, {"", 0}, {"99999999999", 0xFFFFFFFFu}, {"08", 0},
        {std::string(99, ' ') + "5", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadJumpNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(TraceJump, Targets)
{
    const std::vector<FrameRecord> records = WithSequence({29999, 30000, 1, 2, 1});
    const std::vector<FrameRecord> none;
    struct Case {
        const char *what;
        const std::vector<FrameRecord> *trace;
        JumpTarget target;
        std::uint32_t number;
        bool change;
        int index;
        const char *message;
    } cases[] = {
        {"top", &records, JumpTarget::Top, 0, true, 0, ""},
        {"top of an empty list", &none, JumpTarget::Top, 0, false, -1, "Frame not found!!"},
        {"last", &records, JumpTarget::Last, 0, true, 4, ""},
        {"last of an empty list clears the selection", &none, JumpTarget::Last, 0, true, -1, ""},
        {"the oldest record with the number", &records, JumpTarget::Number, 1, true, 2, ""},
        {"number 30000", &records, JumpTarget::Number, 30000, true, 1, ""},
        {"number 0 in a captured trace", &records, JumpTarget::Number, 0, false, -1, "Invalid number!!"},
        {"number in an empty list", &none, JumpTarget::Number, 1, false, -1, "Invalid number!!"},
    };
    for (const auto &c : cases) {
        const JumpOutcome outcome = JumpInTrace(SpanRecordSource(*c.trace), c.target, c.number);
        EXPECT_EQ(outcome.changeSelection, c.change) << c.what;
        if (c.change) {
            EXPECT_EQ(outcome.selectIndex, c.index) << c.what;
        }
        EXPECT_EQ(outcome.message, c.message) << c.what;
    }
    EXPECT_EQ(JumpInTrace(SpanRecordSource(records), JumpTarget::Number, ReadJumpNumber("0x1")).selectIndex, 2);
}

TEST(TraceJump, AnInvalidNumberSaysWhichNumbersTheTraceHolds)
{
    const struct {
        std::vector<std::uint32_t> seqs;
        const char *detail;
    } cases[] = {
        {{29999, 30000, 1, 2, 1}, "The trace holds the sequence numbers 1 to 30000."},
        {{7}, "The trace holds the sequence number 7 only."},
        {{}, "The trace is empty."},
    };
    for (const auto &c : cases) {
        const std::vector<FrameRecord> records = WithSequence(c.seqs);
        const JumpOutcome outcome = JumpInTrace(SpanRecordSource(records), JumpTarget::Number, 0);
        EXPECT_EQ(outcome.message, "Invalid number!!");
        EXPECT_EQ(outcome.detail, c.detail);
    }
    EXPECT_EQ(JumpInTrace(SpanRecordSource(WithSequence({1})), JumpTarget::Top, 0).detail, "")
        << "only the number has a range to tell";
}

}  // namespace
