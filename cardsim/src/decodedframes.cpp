#include "decodedframes.h"

// Standard library
#include <utility>

namespace cardsim {

namespace {

namespace bit = wave::field;

constexpr std::uint16_t kRefusal = bit::Parity | bit::Ack;

}  // namespace

bool DecodedFrames::finish(std::uint64_t endUs, bool received)
{
    current_.endUs = endUs;
    open_ = false;
    std::swap(current_, done_);
    doneReceived_ = received;
    return true;
}

bool DecodedFrames::take(const wave::TimedField &tf, bool endField, std::uint64_t frameStartUs)
{
    const wave::CardField &f = tf.field;
    const bool individual = !current_.broadcast;
    switch (f.kind()) {
    case bit::Start: {
        // A frame still open was cut off by this start bit.
        const bool cut = open_ && finish(tf.atUs, false);
        current_ = BusFrame{};
        current_.startUs = frameStartUs;
        current_.endUs = tf.atUs;
        current_.broadcast = (f.value & 1) == 0;
        open_ = true;
        headerRefused_ = false;
        return cut;
    }
    case bit::Master:
        if (open_)
            current_.from = f.value;
        return false;
    case bit::Slave:
        if (!open_)
            return false;
        current_.to = f.value;
        headerRefused_ = individual && (f.status & kRefusal);
        return false;
    case bit::Control:
    case bit::Length:
        if (!open_)
            return false;
        if (f.kind() == bit::Control)
            current_.control = static_cast<std::uint8_t>(f.value);
        if (headerRefused_ || (individual && (f.status & kRefusal))) {
            current_.acknowledged = false;
            return finish(tf.atUs, false);
        }
        return false;
    default:
        if (!open_)
            return false;
        // The end field: whole unless it says bytes are missing or the frame went wrong.
        if (endField)
            return finish(tf.atUs, !(f.status & bit::Error));
        if (f.status & bit::Timing)
            return finish(tf.atUs, false);
        // A refused byte of an individual frame comes again.
        if (!(individual && (f.status & kRefusal)))
            current_.data.push_back(static_cast<std::uint8_t>(f.value));
        return false;
    }
}

}  // namespace cardsim
