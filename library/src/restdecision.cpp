#include "restdecision.h"

// Standard library
#include <algorithm>

namespace brondel {

void NoteChipFrame(RestState &rest, std::uint32_t nowMs)
{
    rest.chipFramesFollow = rest.chipFrameSeen && nowMs - rest.lastChipFrame <= kChipBusyWindowMs;
    rest.lastChipFrame = nowMs;
    rest.chipFrameSeen = true;
}

RestPlan DecideRest(RestState &rest, const RestSituation &situation, std::uint32_t nowMs)
{
    if (rest.busyPass) {
        rest.quietPasses = 0;
        return {RestKind::None};
    }
    if (!situation.monitoring && !situation.sending && !situation.macro)
        return {RestKind::UntilMessage};
    if (rest.quietPasses < kQuietPassesBeforeLongRest)
        ++rest.quietPasses;
    // A card that says when its next field comes (and so when the chip's next frame is
    // there) is waited for; repetitions are due on the card's own milliseconds.
    if (situation.cardWaits) {
        const std::uint32_t limit =
            situation.sending ? std::min(kLongestCardWaitMs, situation.untilRepetitionMs)
                              : kLongestCardWaitMs;
        return {RestKind::ForCard, limit};
    }
    // The card's field buffer holds more than a second of the fastest bus, so a rest of a
    // millisecond or two loses nothing; repetitions are due on whole milliseconds and the chip
    // holds one frame, so while sending or in macro mode the rest stays at one. While the
    // chip's frames follow each other it is polled without rests, but not after a frame that
    // came alone (a macro answering a request now and then).
    const bool chipWatched = situation.sending || situation.macro;
    if (chipWatched && rest.chipFramesFollow && nowMs - rest.lastChipFrame <= kChipBusyWindowMs)
        return {RestKind::None};
    const bool longRest = !chipWatched && rest.quietPasses >= kQuietPassesBeforeLongRest;
    return {RestKind::Rest, longRest ? kCardLongRestMs : kCardRestMs};
}

}  // namespace brondel
