// Register semantics of the card and the simulated clock.
#include "cardmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bus.h"

namespace cardsim {

CardModel::CardModel(Scenario scenario, const SimOptions &options,
                     std::unique_ptr<BusWaveOut> waveOut)
    : CardModel(options, [&scenario, &options, &waveOut](CardModel &card) {
          if (options.seed)
              scenario.seed = *options.seed;
          return std::make_unique<Bus>(std::move(scenario), card, std::move(waveOut));
      })
{
}

CardModel::CardModel(const SimOptions &options, const BusMaker &makeBus)
    : options_(options), origin_(std::chrono::steady_clock::now())
{
    if (options_.deterministicStepUs == 0)
        options_.deterministicStepUs = 1;
    if (!(options_.timeScale > 0))
        options_.timeScale = 1.0;
    bus_ = makeBus(*this);
    chip_.setTransmitRequest([this](const ChipTransmission &t) { bus_->chipTransmit(t, nowUs_); });
    chip_.setTransmitWithdraw([this] { bus_->chipWithdraw(); });
}

CardModel::~CardModel() = default;

std::uint64_t CardModel::realTimeNow() const
{
    const auto elapsed = std::chrono::steady_clock::now() - origin_;
    const double us = std::chrono::duration<double, std::micro>(elapsed).count() * options_.timeScale;
    return static_cast<std::uint64_t>(us);
}

std::uint64_t CardModel::systemUsUntilNextChange(bool fields)
{
    if (fields && (!buffer_.empty() || buffer_.overflow()))
        return 0;
    // Only the real-time clock runs while nobody reads the card; there the bus plans its next
    // frame ahead, so that its reader sleeps until the frame is over.
    const bool realTime = options_.clock == ClockMode::RealTime;
    const std::uint64_t wake = realTime ? bus_->plannedWakeUs() : bus_->nextWakeUs();
    if (wake == Bus::Never)
        return Bus::Never;
    if (!realTime)
        return 0;
    const std::uint64_t now = std::max(nowUs_, realTimeNow());
    if (wake <= now)
        return 0;
    return static_cast<std::uint64_t>(std::ceil(double(wake - now) / options_.timeScale));
}

void CardModel::advanceTo(std::uint64_t t)
{
    if (t < nowUs_)
        return;
    // Most reads move the clock by a step in which nothing happens on the bus.
    if (t >= bus_->nextEventUs())
        bus_->advanceTo(t);
    nowUs_ = t;
}

void CardModel::catchUp()
{
    // The bus runs its events only when the card is looked at, so after a while of nobody
    // looking, bringing it up to now takes time of its own, in which the bus moves on (at a
    // high scale, further than the field buffer holds). A card that starts running from the
    // moment before that catch-up would find its buffer overflowed at the next read, which a
    // real card, whose bus needs no catching up, never does: the bus is brought up to the
    // moment the write is done, in rounds that get shorter while the bus is simulated faster
    // than it runs.
    constexpr int kRounds = 8;
    constexpr auto kShortRound = std::chrono::microseconds(20);
    for (int round = 0; round < kRounds; ++round) {
        const auto began = std::chrono::steady_clock::now();
        advanceTo(realTimeNow());
        if (std::chrono::steady_clock::now() - began < kShortRound)
            break;
    }
}

void CardModel::onStatusRead()
{
    if (running())
        bus_->cardRead(nowUs_);
    switch (options_.clock) {
    case ClockMode::Deterministic:
        advanceTo(nowUs_ + options_.deterministicStepUs);
        break;
    case ClockMode::RealTime:
    {
        // A reader that takes the waiting fields takes the oldest first, so while many wait
        // the bus need not be brought up to the present at each of its status reads: it is
        // once in a run of them too short to empty the buffer. The buffer's fill, and so its
        // overflow, is then exact at those reads, and a fast bus, whose fields come a fraction
        // of a microsecond apart, is simulated in runs of fields instead of one field and a
        // clock read for each. A status read that took no field since the one before (a wait
        // on the chip, a reader that does not monitor) always brings the bus up to now.
        const bool draining = fieldTaken_;
        fieldTaken_ = false;
        if (draining && buffer_.size() >= kReadsBetweenClockReads &&
            ++readsSinceClock_ < kReadsBetweenClockReads)
            break;
        readsSinceClock_ = 0;
        advanceTo(realTimeNow());
        break;
    }
    case ClockMode::FreeRunning:
        // An empty buffer of a running card is filled with the next frame at once; otherwise
        // time moves in small steps so that the chip's work goes on.
        if (buffer_.empty() && running() && !buffer_.overflow()) {
            for (int guard = 0; guard < 64 && buffer_.empty(); ++guard) {
                const std::uint64_t next = bus_->nextEventUs();
                if (next == std::numeric_limits<std::uint64_t>::max())
                    break;
                advanceTo(std::max(next, nowUs_));
            }
            // Let the frame that just began complete, so that the reader gets it in one go.
            const std::uint64_t end = bus_->currentFrameEndUs();
            if (end != std::numeric_limits<std::uint64_t>::max())
                advanceTo(std::max(end, nowUs_));
        } else {
            advanceTo(nowUs_ + options_.deterministicStepUs);
        }
        break;
    }
}

std::uint16_t CardModel::readStatus()
{
    onStatusRead();
    std::uint16_t s = status::HardwareVersion;
    if (chip_.accessReady())
        s |= status::ChipReady;
    if (buffer_.empty())
        s |= status::BufferEmpty;
    if (buffer_.overflow())
        s |= status::Overflow;
    // An access shows not-ready to one status read, then completes.
    chip_.onStatusRead();
    return s;
}

std::uint16_t CardModel::read(std::uint16_t offset)
{
    switch (offset) {
    case reg::Status:
        return readStatus();
    case reg::ChipPort:
        return chip_.readPort();
    case reg::FieldValue:
        return buffer_.front().value;
    case reg::FieldStatus:
        return buffer_.front().status;
    case reg::FieldTime: {
        const std::uint16_t t = buffer_.front().time;
        fieldTaken_ = !buffer_.empty();
        buffer_.pop();
        return t;
    }
    default:
        // Write-only registers read back as an idle bus line would: all ones.
        return 0xFFFF;
    }
}

void CardModel::write(std::uint16_t offset, std::uint16_t value)
{
    bus_->cardWritten();
    switch (offset) {
    case reg::Mode: {
        if (options_.clock == ClockMode::RealTime)
            catchUp();
        const bool wasRunning = running();
        mode_ = value & 0x7;
        if (!wasRunning && running()) {
            // A new run starts with an empty buffer and a cleared overflow latch.
            buffer_.reset();
            ++runEpoch_;
            bus_->cardStarted(nowUs_);
        }
        break;
    }
    case reg::ExtTrigger:
        trigger_ = value;
        bus_->triggerRegisterChanged(trigger_);
        break;
    case reg::NoiseIndex:
        noiseIndex_ = value;
        break;
    case reg::NoiseValue:
        if (noiseIndex_ < NoiseRegisters) {
            noise_[noiseIndex_] = value;
            if (noiseIndex_ == 16)
                bus_->noisePointWritten(value);
        }
        break;
    case reg::ChipPort:
        chip_.writePort(value);
        break;
    case reg::ChipAccess:
        chip_.writeAccess(value);
        break;
    default:
        break;
    }
}

std::vector<BusFrame> CardModel::busLog() const { return bus_->log(); }
void CardModel::clearBusLog() { bus_->clearLog(); }

void CardModel::injectFrameToCard(std::uint64_t atUs, std::uint16_t from, std::uint8_t control,
                                  const std::vector<std::uint8_t> &data, bool broadcast)
{
    bus_->inject(atUs, from, broadcast ? 0xFFF : chip_.ownAddress(), broadcast, control, data);
}

std::uint64_t CardModel::injectChipFault(std::uint64_t atUs, std::uint8_t code)
{
    const std::uint64_t at = std::max(atUs, nowUs_);
    bus_->injectFault(at, code);
    return at;
}

void CardModel::setTriggerInput(unsigned input, bool level)
{
    bus_->setTriggerInput(input, level, nowUs_);
}

}  // namespace cardsim
