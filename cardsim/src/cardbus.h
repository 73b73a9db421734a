// The bus as the card model sees it: the simulated bus of a scenario (Bus), or the waveform a
// logic analyser recorded of a real one (WaveBus). Either hands the card its fields at their
// times and tells the chip about the frames addressed to it.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "cardsim/simcard.h"
#include "chip72042.h"

namespace cardsim {

class CardBus {
public:
    static constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();

    virtual ~CardBus() = default;

    // Runs every bus event due at or before `t`.
    virtual void advanceTo(std::uint64_t t) = 0;
    // The time of the next thing that happens on the bus or at the card; Never when none.
    virtual std::uint64_t nextEventUs() const = 0;
    // The end of the frame on the bus now; Never when the bus is idle or it is not known.
    virtual std::uint64_t currentFrameEndUs() const = 0;
    // When a reader of the card should look again: while a frame is on the bus its end, when
    // all its fields are in the buffer (or an earlier event that is not one of its fields),
    // else the next event; Never when none is known (a bus that learns of one later says so
    // through the card's schedule-changed call).
    virtual std::uint64_t nextWakeUs() const = 0;
    // The same for a reader that waits on the real-time clock: a bus that can plan its next
    // frame ahead says the end of that frame in place of its start, so that the reader wakes
    // once a frame and not at both its ends. It may plan (and draw the frame's errors) now.
    virtual std::uint64_t plannedWakeUs() { return nextWakeUs(); }

    virtual void cardStarted(std::uint64_t now) = 0;
    // The running card's status was read at `now`: someone is looking at the card.
    virtual void cardRead(std::uint64_t now) { (void)now; }
    // A register of the card was written: its set-up, the chip's or the noise generator's may
    // have changed.
    virtual void cardWritten() {}
    virtual void triggerRegisterChanged(std::uint16_t value) = 0;
    virtual void noisePointWritten(std::uint16_t point) = 0;
    virtual void setTriggerInput(unsigned input, bool level, std::uint64_t now) = 0;
    // The chip was told to send a frame.
    virtual void chipTransmit(const ChipTransmission &t, std::uint64_t now) = 0;
    // The chip was set up again: its frame waiting for the bus is withdrawn, and the one on
    // the bus (if any) ends without telling it.
    virtual void chipWithdraw() = 0;
    // Test hooks: a frame from `from` at `atUs`, a chip fault (code as in a scenario's fault
    // line) at `atUs` or at once when that has passed.
    virtual void inject(std::uint64_t atUs, std::uint16_t from, std::uint16_t to, bool broadcast,
                        std::uint8_t control, const std::vector<std::uint8_t> &data) = 0;
    virtual void injectFault(std::uint64_t atUs, std::uint8_t code) = 0;

    // The most recent frames, oldest first.
    virtual std::vector<BusFrame> log() const = 0;
    virtual void clearLog() = 0;
};

}  // namespace cardsim
