// The simulated IEBus: the units of the scenario and the card's chip as masters, the schedule
// of their frames, arbitration, the fields of each frame with the timing of the bus mode,
// acknowledges, errors, resent bytes, header retries, replies, the external trigger inputs,
// the noise generator's disturbance, bus faults and the raw field list. Frames reach the card
// field by field at their times.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "cardsim/scenario.h"
#include "cardsim/simcard.h"
#include "chip72042.h"
#include "fieldbuffer.h"
#include "random.h"
#include "wave/framebuilder.h"

namespace cardsim {

class CardModel;

class Bus {
public:
    static constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();

    Bus(Scenario scenario, CardModel &card);

    // Runs every bus event due at or before `t`.
    void advanceTo(std::uint64_t t);
    // The time of the next thing that happens on the bus or at the card; Never when none.
    std::uint64_t nextEventUs() const { return nextEvent_; }
    // The end of the frame on the bus now; Never when the bus is idle.
    std::uint64_t currentFrameEndUs() const;
    // When a reader of the card should look again: while a frame is on the bus its end, when
    // all its fields are in the buffer (or an earlier event that is not one of its fields),
    // else the next event; Never when none.
    std::uint64_t nextWakeUs() const;

    void cardStarted(std::uint64_t now);
    void triggerRegisterChanged(std::uint16_t value) { trigger_ = value; }
    void noisePointWritten(std::uint16_t point) { noiseArmed_ = point != 0; }
    void setTriggerInput(unsigned input, bool level, std::uint64_t now);
    void chipTransmit(const ChipTransmission &t, std::uint64_t now);
    // The chip was set up again: its frame waiting for the bus is withdrawn, and the one on
    // the bus (if any) ends without telling it.
    void chipWithdraw();
    void inject(std::uint64_t atUs, std::uint16_t from, std::uint16_t to, bool broadcast,
                std::uint8_t control, const std::vector<std::uint8_t> &data);
    // A chip fault (receive stopped or receive buffer full, `code` as in a scenario's fault
    // line) at `atUs`, or at once when that has passed.
    void injectFault(std::uint64_t atUs, std::uint8_t code);

    // The most recent frames, oldest first.
    std::vector<BusFrame> log() const;
    void clearLog();

private:
    struct Pending {
        std::uint64_t due = 0;
        std::uint64_t order = 0;  // first come, first served among equals
        bool broadcast = false;
        std::uint16_t from = 0;
        std::uint16_t to = 0;
        std::uint8_t control = 0xF;
        std::vector<std::uint8_t> data;
        unsigned retriesLeft = 0;
        bool fromChip = false;
    };
    struct Generator {
        PeriodicFrame def;
        std::uint64_t nextUs = 0;
        std::uint32_t sentInCycle = 0;
        std::uint64_t cycleStartUs = 0;
        bool done = false;
    };
    struct PulseState {
        TriggerPulse def;
        std::uint64_t nextUs = 0;
        bool inPulse = false;
    };
    struct RawState {
        std::size_t next = 0;
        std::uint64_t dueUs = 0;
        bool waitingForRestart = false;
        std::uint64_t epochSeen = 0;
        bool started = false;
    };

    void recomputeNext();
    // The next raw field, trigger change, trigger pulse or fault; Never when none.
    std::uint64_t otherEventsUs() const;
    std::uint64_t nextFrameStartUs() const;
    void startFrame(std::uint64_t at);
    // Draws the frame's errors into errors_ (the noise generator's among them); returns the
    // field the noise disturbs, -1 when none.
    int planErrors(const Pending &p);
    void buildFrame(const Pending &p, std::uint64_t at);
    void finishFrame();
    void deliverFields(std::uint64_t t);
    void runRaw(std::uint64_t t);
    void runTriggers(std::uint64_t t);
    void runFaults(std::uint64_t t);
    void materialiseGenerators(std::uint64_t t);
    // The unit's queue is full, so the generator's frames due by t are dropped: moves its grid
    // to the last of them in one step, however many frames (a long held line) that passes over.
    void skipDroppedFrames(Generator &g, std::uint64_t t);
    void queueReplies(const BusFrame &frame, std::uint64_t endUs);
    void inputChanged(unsigned input, bool level);
    std::vector<std::uint8_t> makeData(const std::vector<DataByte> &bytes);
    void fillData(std::vector<std::uint8_t> &out, const std::vector<DataByte> &bytes);
    bool unitAcknowledges(std::uint16_t to, bool broadcast) const;
    bool chipAddressed(std::uint16_t to, bool broadcast) const;
    int noiseField(const Pending &p);
    void addLog(const BusFrame &frame);

    Scenario scenario_;
    CardModel &card_;
    Random random_;
    wave::FrameBuilder builder_;
    wave::ErrorPlan errors_;  // of the frame being built
    std::uint64_t order_ = 0;
    std::vector<Generator> generators_;
    std::vector<Pending> pending_;
    std::vector<PulseState> pulses_;
    std::size_t nextChange_ = 0;  // next of scenario_.triggerChanges (sorted)
    std::size_t nextFault_ = 0;   // next of scenario_.faults (sorted)
    RawState raw_;

    // The frame on the bus.
    bool busy_ = false;
    std::vector<wave::TimedField> fields_;
    std::size_t nextField_ = 0;
    bool capturing_ = false;      // the card records this frame
    bool cardInStep_ = true;      // the card's mode matches the bus
    Pending current_;
    std::vector<std::uint8_t> spareData_;  // the data storage of the frame before current_
    BusFrame currentLog_;
    bool currentAcked_ = true;
    bool currentOrphan_ = false;  // the card's frame on the bus outlived a chip set-up
    bool currentComplete_ = true; // all bytes went out
    bool retryAfter_ = false;     // the header failed and the master tries again
    std::uint64_t epochAtStart_ = 0;
    std::uint64_t busFreeUs_ = 0;
    std::uint64_t heldUntilUs_ = 0;  // a held line (fault ... hold) lets no frame start before

    std::uint64_t nextEvent_ = Never;
    std::uint16_t trigger_ = 0;
    std::uint8_t inputs_ = 0;     // levels of inputs 1..8
    bool extLatched_ = false;
    bool noiseArmed_ = false;
    // The most recent frames (at most LogDepth) as a ring; once it is full, logOldest_ is the
    // entry written next.
    std::vector<BusFrame> log_;
    std::size_t logOldest_ = 0;
};

}  // namespace cardsim
