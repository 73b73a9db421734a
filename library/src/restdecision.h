// How the worker ends a pass of its loop: the rule that decides between going straight on,
// sleeping until a thread message comes, waiting for the card's next field, and resting a
// fixed time, apart from the clock and the waits themselves, so a test drives it with a clock
// of its own.
#pragma once

// Own
#include "port.h"
#include "workerstate.h"

// Standard library
#include <cstdint>

namespace brondel {

// About 50 ms without a field: the bus is between bursts.
inline constexpr unsigned kQuietPassesBeforeLongRest = 50;
inline constexpr std::uint32_t kCardLongRestMs = 2;
// Frames for this unit that come at most this far apart follow each other, and after such a
// frame the chip is polled without rests for as long: back-to-back frames come a frame's time
// apart (2.2 ms of 2 bytes in mode 2), and the chip holds only one.
inline constexpr std::uint32_t kChipBusyWindowMs = 100;
// The longest wait for the card's next field, in the card's milliseconds: a schedule that
// says nothing is due is looked at again after this.
inline constexpr std::uint32_t kLongestCardWaitMs = 200;
// No repetition is due.
inline constexpr std::uint32_t kNoRepetition = 0xFFFFFFFF;

enum class RestKind {
    None,          // go straight on
    UntilMessage,  // nothing to watch: sleep until a thread message comes
    ForCard,       // wait for the card's next field, at most `cardMs`
    Rest,          // rest `cardMs`, or until a thread message comes
};

struct RestPlan {
    RestKind kind = RestKind::None;
    std::uint32_t cardMs = 0;
    bool operator==(const RestPlan &) const = default;
};

// What the worker is doing at the end of the pass.
struct RestSituation {
    bool monitoring = false;
    bool sending = false;
    bool macro = false;
    // The card's back-end waits for the card's next field (CardWaitsForFields).
    bool cardWaits = false;
    // While sending: the card's milliseconds until the next repetition is due.
    std::uint32_t untilRepetitionMs = kNoRepetition;
};

// Notes a frame the chip delivered for this unit at the card's time `nowMs`.
void NoteChipFrame(RestState &rest, std::uint32_t nowMs);

// The end of a pass at the card's time `nowMs`; counts the quiet passes in `rest`.
RestPlan DecideRest(RestState &rest, const RestSituation &situation, std::uint32_t nowMs);

}  // namespace brondel
