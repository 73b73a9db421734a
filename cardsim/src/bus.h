// The simulated IEBus: the units of the scenario and the card's chip as masters, the schedule
// of their frames, arbitration, the fields of each frame with the timing of the bus mode,
// acknowledges, errors, resent bytes, header retries, replies, the external trigger inputs,
// the noise generator's disturbance, bus faults and the raw field list. Frames reach the card
// field by field at their times.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "buslog.h"
#include "buswaveout.h"
#include "cardbus.h"
#include "cardsim/scenario.h"
#include "cardsim/simcard.h"
#include "chip72042.h"
#include "externaltrigger.h"
#include "fieldbuffer.h"
#include "random.h"
#include "wave/framebuilder.h"

namespace cardsim {

class CardModel;

class Bus final : public CardBus {
public:
    // `waveOut` (may be null) gets every frame's bits.
    Bus(Scenario scenario, CardModel &card, std::unique_ptr<BusWaveOut> waveOut = nullptr);
    ~Bus() override;

    void advanceTo(std::uint64_t t) override;
    std::uint64_t nextEventUs() const override { return nextEvent_; }
    std::uint64_t currentFrameEndUs() const override;
    std::uint64_t nextWakeUs() const override;
    std::uint64_t plannedWakeUs() override;

    void cardStarted(std::uint64_t now) override;
    void triggerRegisterChanged(std::uint16_t value) override { trigger_.setRegister(value); }
    void noisePointWritten(std::uint16_t point) override
    {
        discardPlan();
        noiseArmed_ = point != 0;
    }
    void cardWritten() override { discardPlan(); }
    void setTriggerInput(unsigned input, bool level, std::uint64_t now) override;
    void chipTransmit(const ChipTransmission &t, std::uint64_t now) override;
    void chipWithdraw() override;
    void inject(std::uint64_t atUs, std::uint16_t from, std::uint16_t to, bool broadcast,
                std::uint8_t control, const std::vector<std::uint8_t> &data) override;
    void injectFault(std::uint64_t atUs, std::uint8_t code) override;

    std::vector<BusFrame> log() const override { return log_.frames(); }
    void clearLog() override { log_.clear(); }

    // Ends the bus's waveform at `endUs` (see BusWaveOut::finish); true when there is none.
    bool finishWaveOut(std::uint64_t endUs, std::string &error);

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

    // The next frame as it will start, planned ahead while the bus is idle: which pending
    // frame wins at `startUs`, its errors and its fields. It holds while nothing changes what
    // the frame would be (a frame queued, the card's or the chip's set-up written, a fault
    // injected); the frame then starts with the planned errors, drawn from the same random
    // sequence as at its start, since an idle bus draws nothing else meanwhile.
    struct PlannedFrame {
        bool valid = false;
        std::uint64_t startUs = 0;
        std::uint64_t order = 0;  // of the winning Pending
        int noiseAt = -1;
        wave::FrameOutcome outcome;
        std::vector<wave::TimedField> fields;
    };

    void discardPlan();
    void recomputeNext();
    // The pending frame that wins the bus at `at` (arbitration), or pending_.end().
    std::vector<Pending>::iterator winnerAt(std::uint64_t at);
    wave::FrameContent contentOf(const Pending &p) const;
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
    std::vector<std::uint8_t> makeData(const std::vector<DataByte> &bytes);
    void fillData(std::vector<std::uint8_t> &out, const std::vector<DataByte> &bytes);
    bool unitAcknowledges(std::uint16_t to, bool broadcast) const;
    bool chipAddressed(std::uint16_t to, bool broadcast) const;
    int noiseField(const Pending &p);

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
    PlannedFrame plan_;
    ExternalTrigger trigger_;
    bool noiseArmed_ = false;
    BusLog log_;
    std::unique_ptr<BusWaveOut> waveOut_;
};

}  // namespace cardsim
