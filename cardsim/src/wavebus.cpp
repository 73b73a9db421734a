#include "wavebus.h"

// Own
#include "cardmodel.h"

namespace cardsim {

WaveBus::WaveBus(std::unique_ptr<WaveReader> reader, Delivery delivery, CardModel &card)
    : reader_(std::move(reader)), delivery_(delivery), card_(card)
{
}

std::uint64_t WaveBus::dueUs(const WaveEvent &e) const
{
    if (delivery_ == Delivery::AsTheyCome)
        return 0;
    return originUs_ ? *originUs_ + e.atUs : Never;
}

std::uint64_t WaveBus::nextEventUs() const
{
    if (delivery_ != Delivery::AsTheyCome && !originUs_)
        return Never;
    const WaveEvent *e = reader_->front(delivery_ == Delivery::InStep);
    return e != nullptr ? dueUs(*e) : Never;
}

std::uint64_t WaveBus::nextWakeUs() const
{
    const WaveEvent *e = reader_->front(false);
    return e != nullptr ? dueUs(*e) : Never;
}

void WaveBus::advanceTo(std::uint64_t t)
{
    if (delivery_ != Delivery::AsTheyCome && !originUs_)
        return;
    for (;;) {
        const WaveEvent *e = reader_->front(delivery_ == Delivery::InStep);
        if (e == nullptr || dueUs(*e) > t)
            return;
        deliver(*e);
        reader_->pop();
    }
}

void WaveBus::cardRead(std::uint64_t now)
{
    if (!originUs_)
        originUs_ = now;
}

void WaveBus::deliver(const WaveEvent &e)
{
    const bool running = card_.running();
    if (e.input != 0) {
        trigger_.inputChanged(e.input, e.level, running);
        return;
    }
    wave::CardField f = e.field;
    if (running) {
        if (f.kind() == field::Start && trigger_.takeEvent())
            f.status |= field::ExtEvent;
        card_.recordField(f);
    }
    if (!frames_.take(wave::TimedField{e.atUs, e.field}, e.endField, e.frameStartUs))
        return;
    const BusFrame &frame = frames_.done();
    log_.add(frame);
    Chip72042 &chip = card_.chip();
    if (frames_.doneReceived() && chipAddressed(frame) && frame.from != chip.ownAddress())
        chip.frameReceived(frame.broadcast, frame.from, frame.control, frame.data);
}

bool WaveBus::chipAddressed(const BusFrame &frame) const
{
    Chip72042 &chip = card_.chip();
    if (!chip.running())
        return false;
    const std::uint16_t own = chip.ownAddress();
    return frame.broadcast ? (frame.to == 0xFFF || frame.to == own) : frame.to == own;
}

void WaveBus::cardStarted(std::uint64_t)
{
    trigger_.clearEvent();
    reader_->start();
}

void WaveBus::noisePointWritten(std::uint16_t point)
{
    if (point == 0)
        return;
    ++refusedNoise_;
}

void WaveBus::setTriggerInput(unsigned input, bool level, std::uint64_t)
{
    trigger_.inputChanged(input, level, card_.running());
}

void WaveBus::chipTransmit(const ChipTransmission &, std::uint64_t)
{
    // The frame never reaches the bus: nobody acknowledges it.
    ++refusedTransmissions_;
    Chip72042 &chip = card_.chip();
    chip.transmissionStarted();
    chip.transmissionEnded(false);
}

void WaveBus::injectFault(std::uint64_t, std::uint8_t code)
{
    if (card_.chip().running())
        card_.chip().receiveFault(code);
}

WaveReport WaveBus::report() const
{
    WaveReport r = reader_->report();
    r.refusedTransmissions = refusedTransmissions_;
    r.refusedNoise = refusedNoise_;
    return r;
}

}  // namespace cardsim
