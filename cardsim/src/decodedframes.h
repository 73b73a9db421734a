// Frames put together again from the fields a waveform decodes to, for the bus log and for the
// chip, which receives the complete frames addressed to it as it would on the bus.
#pragma once

#include <cstdint>

#include "cardsim/simcard.h"
#include "wave/cardfield.h"

namespace cardsim {

class DecodedFrames {
public:
    // Takes the next field: `endField` marks the one that closes a frame one bit after its
    // last byte, `frameStartUs` is the start bit's time on a start field. True when a frame
    // ended with it (or, cut off, before it): done() then holds that frame until the next
    // take.
    bool take(const wave::TimedField &field, bool endField, std::uint64_t frameStartUs);
    const BusFrame &done() const { return done_; }
    // The frame in done() came whole and acknowledged: a unit it was addressed to received it.
    bool doneReceived() const { return doneReceived_; }

private:
    bool finish(std::uint64_t endUs, bool received);

    BusFrame current_;
    BusFrame done_;
    bool open_ = false;
    bool headerRefused_ = false;
    bool doneReceived_ = false;
};

}  // namespace cardsim
