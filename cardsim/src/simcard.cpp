// SimCard: the card's public face — one lock around the card model, the I/O base check and
// the driver requests.
#include "cardsim/simcard.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "bus.h"
#include "cardmodel.h"
#include "wavebus.h"
#include "wave/samplerate.h"

namespace cardsim {

void SimCard::ModelLock::waitUntilFree()
{
    // Reads only while the lock is held, so that the holder's cache line is not fought over.
    for (unsigned spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
        if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

SimCard::SimCard(std::unique_ptr<CardModel> model, std::uint16_t ioBase)
    : model_(std::move(model)), ioBase_(ioBase)
{
}

SimCard::~SimCard() = default;

std::unique_ptr<SimCard> SimCard::create(const SimOptions &options, std::string *error)
{
    Scenario scenario;
    std::string message;
    const bool ok = options.scenarioPath.empty()
                        ? ParseScenario(DefaultScenarioText(), "default", &scenario, &message)
                        : LoadScenarioFile(options.scenarioPath, &scenario, &message);
    if (!ok) {
        if (error)
            *error = message;
        return nullptr;
    }
    std::unique_ptr<BusWaveOut> waveOut;
    if (!options.waveOutPath.empty()) {
        waveOut = BusWaveOut::Create(options.waveOutPath, scenario.mode, message);
        if (!waveOut) {
            if (error)
                *error = message;
            return nullptr;
        }
    }
    return std::unique_ptr<SimCard>(new SimCard(
        std::make_unique<CardModel>(std::move(scenario), options, std::move(waveOut)),
        options.ioBase));
}

std::unique_ptr<SimCard> SimCard::createListening(const SimOptions &options,
                                                  const WaveOptions &wave,
                                                  std::unique_ptr<wave::EdgeSource> source,
                                                  bool live, std::string *error)
{
    // In auto mode the rate must do for the slowest mode now, and for the one found later.
    const int checkedMode = wave.mode == wave::kAutoMode ? 0 : wave.mode;
    const std::string slow = wave::SampleRateProblem(source->sampleRateHz(), checkedMode);
    if (!slow.empty()) {
        if (error)
            *error = (wave.source.path == "-" ? std::string("standard input") : wave.source.path) +
                     ": " + slow;
        return nullptr;
    }
    wave::DecoderOptions decoder;
    decoder.mode = wave.mode;
    decoder.polarity = wave.polarity;
    decoder.glitchUs = wave.glitchUs;
    const unsigned inputs =
        wave.source.channels.empty() ? 0 : static_cast<unsigned>(wave.source.channels.size() - 1);
    auto reader = std::make_unique<WaveReader>(std::move(source), decoder, inputs);
    WaveBus::Delivery delivery = WaveBus::Delivery::InStep;
    if (live)
        delivery = WaveBus::Delivery::AsTheyCome;
    else if (options.clock == ClockMode::RealTime)
        delivery = WaveBus::Delivery::AtTheirTimes;
    auto model = std::make_unique<CardModel>(options, [&](CardModel &card) {
        return std::make_unique<WaveBus>(std::move(reader), delivery, card);
    });
    return std::unique_ptr<SimCard>(new SimCard(std::move(model), options.ioBase));
}

std::uint16_t SimCard::readRegister(std::uint16_t offset)
{
    // Two of the four reads of every field need no lock.
    if (CardModel::readsShownField(offset))
        return model_->readShownField(offset);
    std::lock_guard lock(lock_);
    return model_->read(offset);
}

void SimCard::writeRegister(std::uint16_t offset, std::uint16_t value)
{
    std::lock_guard lock(lock_);
    model_->write(offset, value);
}

std::uint16_t SimCard::portIn(std::uint16_t port)
{
    if (port < ioBase_ || port >= ioBase_ + reg::Span)
        return 0xFFFF;
    return readRegister(static_cast<std::uint16_t>(port - ioBase_));
}

void SimCard::portOut(std::uint16_t port, std::uint16_t value)
{
    if (port < ioBase_ || port >= ioBase_ + reg::Span)
        return;
    writeRegister(static_cast<std::uint16_t>(port - ioBase_), value);
}

bool SimCard::driverRequest(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                            std::size_t outSize)
{
    // The driver applies the card's base itself: offsets arrive relative to it.
    switch (code) {
    case RequestPortRead: {
        if (!in || inSize < 2 || !out || outSize < 4)
            return false;
        std::uint16_t offset;
        std::memcpy(&offset, in, 2);
        const std::uint16_t value = readRegister(offset);
        std::memcpy(static_cast<std::uint8_t *>(out) + 2, &value, 2);
        return true;
    }
    case RequestPortWrite: {
        if (!in || inSize < 6)
            return false;
        std::uint16_t offset, value;
        std::memcpy(&offset, in, 2);
        std::memcpy(&value, static_cast<const std::uint8_t *>(in) + 4, 2);
        writeRegister(offset, value);
        return true;
    }
    case RequestDriverVersion: {
        if (!out || outSize < 2)
            return false;
        auto *bytes = static_cast<std::uint8_t *>(out);
        bytes[0] = DriverVersionLow;
        bytes[1] = DriverVersionHigh;
        return true;
    }
    default:
        return false;
    }
}

std::uint16_t SimCard::modeRegister()
{
    std::lock_guard lock(lock_);
    return model_->modeRegister();
}

std::uint16_t SimCard::triggerRegister()
{
    std::lock_guard lock(lock_);
    return model_->triggerRegister();
}

std::uint16_t SimCard::noiseRegister(unsigned index)
{
    std::lock_guard lock(lock_);
    return model_->noiseRegister(index);
}

std::uint8_t SimCard::chipRegister(std::uint8_t r)
{
    std::lock_guard lock(lock_);
    return model_->chipRegister(r);
}

std::uint16_t SimCard::chipOwnAddress()
{
    std::lock_guard lock(lock_);
    return model_->chipOwnAddress();
}

std::uint64_t SimCard::simulatedTimeUs()
{
    std::lock_guard lock(lock_);
    return model_->nowUs();
}

std::uint64_t SimCard::systemUsUntilNextChange(bool fields)
{
    std::lock_guard lock(lock_);
    return model_->systemUsUntilNextChange(fields);
}

void SimCard::setScheduleChanged(std::function<void()> changed)
{
    std::lock_guard lock(lock_);
    // A waveform's reader calls it from its own thread as new fields come, without the lock
    // (which a reader of the card may hold while it waits for them).
    if (auto *bus = dynamic_cast<WaveBus *>(&model_->bus()))
        bus->setNewEventsCall(changed);
    scheduleChanged_ = std::move(changed);
}

void SimCard::scheduleChanged()
{
    std::function<void()> changed;
    {
        std::lock_guard lock(lock_);
        changed = scheduleChanged_;
    }
    if (changed)
        changed();
}

std::size_t SimCard::fieldsBuffered()
{
    std::lock_guard lock(lock_);
    return model_->fieldsBuffered();
}

std::vector<BusFrame> SimCard::busLog()
{
    std::lock_guard lock(lock_);
    return model_->busLog();
}

void SimCard::clearBusLog()
{
    std::lock_guard lock(lock_);
    model_->clearBusLog();
}

void SimCard::advanceUs(std::uint64_t us)
{
    {
        std::lock_guard lock(lock_);
        model_->advanceBy(us);
    }
    scheduleChanged();
}

void SimCard::injectFrameToCard(std::uint64_t atUs, std::uint16_t from, std::uint8_t control,
                                const std::vector<std::uint8_t> &data, bool broadcast)
{
    {
        std::lock_guard lock(lock_);
        model_->injectFrameToCard(atUs, from, control, data, broadcast);
    }
    scheduleChanged();
}

std::uint64_t SimCard::injectChipFault(std::uint64_t atUs, std::uint8_t code)
{
    std::uint64_t due = 0;
    {
        std::lock_guard lock(lock_);
        due = model_->injectChipFault(atUs, code);
    }
    scheduleChanged();
    return due;
}

void SimCard::setTriggerInput(unsigned input, bool level)
{
    {
        std::lock_guard lock(lock_);
        model_->setTriggerInput(input, level);
    }
    scheduleChanged();
}

bool SimCard::finishWaveOut(std::string &error)
{
    std::lock_guard lock(lock_);
    auto *bus = dynamic_cast<Bus *>(&model_->bus());
    return bus == nullptr || bus->finishWaveOut(model_->nowUs(), error);
}

std::optional<WaveReport> SimCard::waveReport()
{
    std::lock_guard lock(lock_);
    if (auto *bus = dynamic_cast<WaveBus *>(&model_->bus()))
        return bus->report();
    return std::nullopt;
}

bool SimCard::waveFinished()
{
    std::lock_guard lock(lock_);
    auto *bus = dynamic_cast<WaveBus *>(&model_->bus());
    return bus != nullptr && bus->finished() && model_->fieldsBuffered() == 0;
}

}  // namespace cardsim
