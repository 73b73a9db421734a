#include "framefinder.h"

namespace velmora {

FindOutcome FindNextFrame(const TraceRecordSource &trace, const FindPattern &pattern,
                          bool hasSelection, int &nextFindIndex, const NameTable *names)
{
    FindOutcome outcome;
    const int count = trace.recordCount();
    if (count <= 0) {
        outcome.message = kFrameNotFoundMessage;
        return outcome;
    }
    int start = !hasSelection || nextFindIndex < 0 ? 0 : nextFindIndex;
    if (start >= count)
        start = 0;
    int i = start;
    do {
        if (MatchesFindPattern(trace.record(i), pattern, names)) {
            outcome.selectIndex = i;
            nextFindIndex = i + 1;
            return outcome;
        }
        if (++i == count)
            i = 0;
    } while (i != start);
    outcome.message = kFrameNotFoundMessage;
    return outcome;
}

std::string FrameFinder::PreDialogMessage(const TraceRecordSource &trace)
{
    return trace.recordCount() > 0 ? std::string() : std::string(kFrameNotFoundMessage);
}

FindOutcome FrameFinder::find(const TraceRecordSource &trace, const FindPattern &pattern,
                              bool hasSelection)
{
    pattern_ = pattern;
    return FindNextFrame(trace, pattern_, hasSelection, nextFindIndex_);
}

}  // namespace velmora
