// The bus of the "logic" card: the fields decoded from a logic analyser's waveform of a real
// bus reach the card's field buffer at their times, the trigger inputs follow the waveform's
// further channels, and the chip receives the frames addressed to it. It only listens: the
// chip's frames never reach the bus (the chip reports them not acknowledged) and the noise
// generator has nothing to disturb; both are counted for the report (WaveReport), and the
// programs refuse them before they get here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "buslog.h"
#include "cardbus.h"
#include "decodedframes.h"
#include "externaltrigger.h"
#include "wavereader.h"

namespace cardsim {

class CardModel;

class WaveBus final : public CardBus {
public:
    // How the fields reach the card.
    enum class Delivery {
        AtTheirTimes,    // a file at its recorded speed: when the card's clock reaches them
        InStep,          // deterministic and free clocks: at their times, the reader waited for
        AsTheyCome,      // a live stream: as soon as they are decoded
    };

    WaveBus(std::unique_ptr<WaveReader> reader, Delivery delivery, CardModel &card);

    void advanceTo(std::uint64_t t) override;
    std::uint64_t nextEventUs() const override;
    std::uint64_t currentFrameEndUs() const override { return Never; }
    // The next decoded event's time (at once for a live stream); Never while the reader has
    // none yet: it calls the card's schedule-changed call as it queues one.
    std::uint64_t nextWakeUs() const override;
    // What the reader calls, from its thread, when events come to an empty queue.
    void setNewEventsCall(std::function<void()> call) { reader_->setNewEventsCall(std::move(call)); }

    void cardStarted(std::uint64_t now) override;
    // A recorded waveform begins when the running card is first read (monitoring starts, the
    // chip is set up), not while nobody looks: its time 0 is then.
    void cardRead(std::uint64_t now) override;
    void triggerRegisterChanged(std::uint16_t value) override { trigger_.setRegister(value); }
    void noisePointWritten(std::uint16_t point) override;
    void setTriggerInput(unsigned input, bool level, std::uint64_t now) override;
    void chipTransmit(const ChipTransmission &t, std::uint64_t now) override;
    void chipWithdraw() override {}
    // A recorded bus takes no frames of the tests; a chip fault comes at once.
    void inject(std::uint64_t, std::uint16_t, std::uint16_t, bool, std::uint8_t,
                const std::vector<std::uint8_t> &) override {}
    void injectFault(std::uint64_t atUs, std::uint8_t code) override;

    std::vector<BusFrame> log() const override { return log_.frames(); }
    void clearLog() override { log_.clear(); }

    WaveReport report() const;
    bool finished() { return reader_->finished(); }

private:
    // When `e` is due on the card's clock; Never before the waveform has begun.
    std::uint64_t dueUs(const WaveEvent &e) const;
    void deliver(const WaveEvent &e);
    bool chipAddressed(const BusFrame &frame) const;

    std::unique_ptr<WaveReader> reader_;
    Delivery delivery_;
    CardModel &card_;
    ExternalTrigger trigger_;
    DecodedFrames frames_;
    BusLog log_;
    // The card's time at which the waveform's time 0 is, once the card was first read.
    std::optional<std::uint64_t> originUs_;
    std::uint64_t refusedTransmissions_ = 0;
    std::uint64_t refusedNoise_ = 0;
};

}  // namespace cardsim
