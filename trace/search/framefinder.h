// The Find command's search: from where it starts, the wrap-around over the whole trace, what
// to select and the message to show.
#pragma once

#include <string>

#include "findpattern.h"
#include "tracerecordsource.h"

namespace velmora {

inline constexpr const char *kFrameNotFoundMessage = "Frame not found!!";

struct FindOutcome {
    int selectIndex = -1;  // the item to select, or -1: leave the selection as it is
    std::string message;   // empty, or the message to show
};

// Searches from `nextFindIndex` (or from item 0 when the list has no selection or the index
// is -1 or past the end) to the end and on from the top back to the start, and returns the
// first match in that order; `nextFindIndex` becomes the index after it. Without a match the
// message is "Frame not found!!" and `nextFindIndex` is unchanged. A name in the pattern is
// looked up in `names`.
FindOutcome FindNextFrame(const TraceRecordSource &trace, const FindPattern &pattern,
                          bool hasSelection, int &nextFindIndex,
                          const NameTable *names = nullptr);

// The trace window's find state: the pattern, remembered for the whole run, and where the
// next search starts.
class FrameFinder {
public:
    const FindPattern &pattern() const { return pattern_; }
    int nextFindIndex() const { return nextFindIndex_; }

    // Before the dialog opens: "Frame not found!!" for an empty trace (the dialog still
    // opens), else empty.
    static std::string PreDialogMessage(const TraceRecordSource &trace);

    // The dialog ended with Find: takes its pattern and searches.
    FindOutcome find(const TraceRecordSource &trace, const FindPattern &pattern, bool hasSelection);

    // Monitor Start and clearing the trace forget where the last search ended.
    void forgetPosition() { nextFindIndex_ = -1; }

private:
    FindPattern pattern_;
    int nextFindIndex_ = -1;
};

}  // namespace velmora
