// Draws frames as the bus line's level changes: each field of a frame (as FrameBuilder makes
// it, with its error bits) becomes its bits, each bit a preparation, synchronisation, data and
// stop period of the mode's timing, so that every field ends on the line where the card
// records it. A wrong parity bit, a missing acknowledge (and the resend that the field list
// already holds) and a header that nobody answers come out as the bits a real bus carries; a
// field with a timing error gets one bit whose driven part lies outside the mode's tolerance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wave/bustiming.h"
#include "wave/cardfield.h"
#include "wave/edges.h"
#include "wave/polarity.h"

namespace wave {

class BitEncoder {
public:
    // `mode` 0, 1 or 2; `polarity` IdleLow or IdleHigh (Auto draws as IdleLow).
    BitEncoder(unsigned mode, Polarity polarity);

    // The line's level while no frame is on it (bit 0; the other channels stay 0).
    std::uint32_t idleLevels() const { return idle_; }

    // Appends the edges of the frame whose start bit begins at `startUs` (the card's timer,
    // microseconds; the edges are in nanoseconds) and whose fields are fields[0..count),
    // beginning with its start field. The end field adds no bits: the line falls idle.
    void drawFrame(std::uint64_t startUs, const TimedField *fields, std::size_t count,
                   std::vector<Edge> &out) const;

private:
    struct Drawing;
    void drawBit(Drawing &d, bool one, bool mistimed) const;
    void drawBits(Drawing &d, std::uint32_t value, unsigned bits, bool mistimed) const;

    const ModeTiming &timing_;
    std::uint32_t idle_;
};

}  // namespace wave
