#include "tracejump.h"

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
        break;
    }
    return outcome;
}

}  // namespace velmora
