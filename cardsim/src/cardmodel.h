// The card behind its registers: mode and run bit, external-trigger register, noise registers,
// status word, chip port, field buffer and the simulated clock. Not thread-safe (except
// readShownField); SimCard serialises every other call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "buswaveout.h"
#include "cardsim/scenario.h"
#include "cardsim/simcard.h"
#include "chip72042.h"
#include "fieldbuffer.h"

namespace cardsim {

class CardBus;

class CardModel {
public:
    using BusMaker = std::function<std::unique_ptr<CardBus>(CardModel &)>;

    // On the scenario's simulated bus; `waveOut` (may be null) gets the bus's waveform.
    CardModel(Scenario scenario, const SimOptions &options,
              std::unique_ptr<BusWaveOut> waveOut = nullptr);
    // On the bus `makeBus` makes for it.
    CardModel(const SimOptions &options, const BusMaker &makeBus);
    ~CardModel();

    std::uint16_t read(std::uint16_t offset);
    void write(std::uint16_t offset, std::uint16_t value);
    // The field value and status registers only show the oldest buffered field and change
    // nothing: any thread may read them without serialising (readShownField).
    static bool readsShownField(std::uint16_t offset)
    {
        return offset == reg::FieldValue || offset == reg::FieldStatus;
    }
    std::uint16_t readShownField(std::uint16_t offset) const
    {
        const Field f = buffer_.shownFront();
        return offset == reg::FieldValue ? f.value : f.status;
    }

    std::uint16_t modeRegister() const { return mode_; }
    std::uint16_t triggerRegister() const { return trigger_; }
    std::uint16_t noiseRegister(unsigned index) const
    {
        return index < NoiseRegisters ? noise_[index] : 0;
    }
    std::uint8_t chipRegister(std::uint8_t r) const { return chip_.peek(r); }
    std::uint16_t chipOwnAddress() const { return chip_.ownAddress(); }
    std::uint64_t nowUs() const { return nowUs_; }
    // See SimCard::systemUsUntilNextChange.
    std::uint64_t systemUsUntilNextChange(bool fields);
    std::size_t fieldsBuffered() const { return buffer_.size(); }
    std::vector<BusFrame> busLog() const;
    void clearBusLog();
    void advanceBy(std::uint64_t us) { advanceTo(nowUs_ + us); }
    void injectFrameToCard(std::uint64_t atUs, std::uint16_t from, std::uint8_t control,
                           const std::vector<std::uint8_t> &data, bool broadcast);
    std::uint64_t injectChipFault(std::uint64_t atUs, std::uint8_t code);
    void setTriggerInput(unsigned input, bool level);
    CardBus &bus() { return *bus_; }

    // Card side of the bus (called by Bus).
    bool running() const { return (mode_ & 4) != 0; }
    unsigned cardMode() const { return mode_ & 3; }
    void recordField(const Field &f) { buffer_.push(f); }
    // The raw list's `overflow`: the buffer fills up (with start fields of an idle line, timing
    // error and error bits, that a reader checking the overflow bit never takes) and overflows.
    void requestOverflow() { buffer_.overflowWith(Field{1, 0x00A0, 0}); }
    Chip72042 &chip() { return chip_; }
    std::uint64_t runEpoch() const { return runEpoch_; }

    static constexpr unsigned NoiseRegisters = 32;

private:
    std::uint16_t readStatus();
    // Moves the clock as the clock mode says on a status read.
    void onStatusRead();
    void advanceTo(std::uint64_t t);
    // The real-time clock: the bus up to the moment the call ends.
    void catchUp();
    std::uint64_t realTimeNow() const;

    SimOptions options_;
    std::unique_ptr<CardBus> bus_;
    Chip72042 chip_;
    FieldBuffer buffer_;
    std::uint16_t mode_ = 0;
    std::uint16_t trigger_ = 0;
    std::uint16_t noiseIndex_ = 0;
    std::uint16_t noise_[NoiseRegisters] = {};
    std::uint64_t nowUs_ = 0;
    std::uint64_t runEpoch_ = 0;  // counts stop-to-run transitions
    // The real-time clock: status reads of a reader taking fields, with many waiting, since
    // the bus was last brought up to the present (see onStatusRead), and whether a field was
    // taken since the last status read.
    static constexpr unsigned kReadsBetweenClockReads = 16;
    unsigned readsSinceClock_ = 0;
    bool fieldTaken_ = false;
    std::chrono::steady_clock::time_point origin_;
};

}  // namespace cardsim
