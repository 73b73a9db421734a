// Paces the frames a macro sends. The card library queues every send as a command and the
// worker transmits them one after another as the bus allows, so a macro sending in a tight
// loop would pile up commands that go out long after an abort. The pacer keeps its own
// estimate of when the bus is done with the frames sent so far, from the bus timing of the
// card's mode (wave/bustiming.h, the one table the simulated bus also keeps to), and lets a
// send wait while more than a short allowance is ahead.
#pragma once

// Standard library
#include <cstdint>

namespace ostrik {

class SendPacer {
public:
    // Frames may be queued this far ahead of the bus.
    static constexpr std::int64_t kAllowanceUs = 100'000;

    explicit SendPacer(std::int32_t mode = 1) { setMode(mode); }
    void setMode(std::int32_t mode);

    // Bus time of one frame of the card with `dataBytes` data bytes in the mode, from its
    // start bit to the next one's, in microseconds (a frame carries at most the mode's byte
    // limit).
    std::int64_t frameTimeUs(std::size_t dataBytes) const;

    // Accounts a frame sent at `nowUs`; returns how long the sender should wait first
    // (0 = at once) so that no more than kAllowanceUs of frames are queued.
    std::int64_t account(std::int64_t nowUs, std::size_t dataBytes);
    void reset() { busFreeUs_ = 0; }

private:
    std::int64_t headerUs_ = 0;
    std::int64_t byteUs_ = 0;
    std::size_t byteLimit_ = 0;
    std::int64_t handOverUs_ = 0;
    std::int64_t busFreeUs_ = 0;
};

}  // namespace ostrik
