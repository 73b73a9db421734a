#include "tracejump.h"

// Standard library
#include <algorithm>

// Project
#include "framefinder.h"
#include "lenientnumber.h"

namespace velmora {

std::uint32_t ReadJumpNumber(std::string_view text)
{
    return ReadUnsignedNumber(text.substr(0, 99), 0);
}

JumpTarget JumpTargetFromChecks(bool topChecked, bool lastChecked)
{
    if (topChecked)
        return JumpTarget::Top;
    return lastChecked ? JumpTarget::Last : JumpTarget::Number;
}

namespace {

// The lowest and the highest sequence number of the trace, in the decimal the list shows.
std::string SequenceRangeText(const TraceRecordSource &trace)
{
    const int count = trace.recordCount();
    if (count == 0)
        return "The trace is empty.";
    std::uint32_t lowest = trace.record(0).seq, highest = lowest;
    for (int i = 1; i < count; ++i) {
        lowest = std::min(lowest, trace.record(i).seq);
        highest = std::max(highest, trace.record(i).seq);
    }
    if (lowest == highest)
        return "The trace holds the sequence number " + std::to_string(lowest) + " only.";
    return "The trace holds the sequence numbers " + std::to_string(lowest) + " to " +
           std::to_string(highest) + ".";
}

}  // namespace

JumpOutcome JumpInTrace(const TraceRecordSource &trace, JumpTarget target, std::uint32_t number)
{
    JumpOutcome outcome;
    const int count = trace.recordCount();
    switch (target) {
    case JumpTarget::Top:
        if (count > 0) {
            outcome.changeSelection = true;
            outcome.selectIndex = 0;
        } else {
            outcome.message = kFrameNotFoundMessage;
        }
        break;
    case JumpTarget::Last:
        // On an empty list this clears the selection, without a message.
        outcome.changeSelection = true;
        outcome.selectIndex = count - 1;
        break;
    case JumpTarget::Number:
        for (int i = 0; i < count; ++i) {
            if (trace.record(i).seq == number) {
                outcome.changeSelection = true;
                outcome.selectIndex = i;
                return outcome;
            }
        }
        outcome.message = kInvalidNumberMessage;
        outcome.detail = SequenceRangeText(trace);
        break;
    }
    return outcome;
}

}  // namespace velmora
