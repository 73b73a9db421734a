#include "wave/framebuilder.h"

namespace wave {

namespace {

constexpr int kStartIndex = 0, kMasterIndex = 1, kSlaveIndex = 2, kControlIndex = 3,
              kLengthIndex = 4;

}  // namespace

void ErrorPlan::add(int field, std::uint16_t bits)
{
    for (Mark &m : marks_)
        if (m.field == field) {
            m.bits |= bits;
            return;
        }
    marks_.push_back(Mark{field, bits});
}

std::uint16_t ErrorPlan::at(int field) const
{
    for (const Mark &m : marks_)
        if (m.field == field)
            return m.bits;
    return 0;
}

bool DefinedControl(std::uint8_t control)
{
    switch (control) {
    case 0x0: case 0x3: case 0x4: case 0x5: case 0x6: case 0x7:
    case 0xA: case 0xB: case 0xE: case 0xF:
        return true;
    default:
        return false;
    }
}

FrameOutcome FrameBuilder::build(const FrameContent &frame, const ErrorPlan &errors,
                                 std::uint64_t startUs, std::vector<TimedField> &fields)
{
    frame_ = &frame;
    errors_ = &errors;
    fields_ = &fields;
    fields.clear();
    at_ = static_cast<double>(startUs);
    stamp_ = static_cast<std::uint32_t>(startUs);
    individual_ = !frame.broadcast;
    failing_ = false;
    masterBad_ = false;
    headerRefused_ = false;
    outcome_ = FrameOutcome{};

    startField();
    masterField();
    slaveField();
    if (headerRefused_)
        controlAfterRefusedHeader();
    else if (controlField() && lengthField())
        dataFields();
    outcome_.endUs = static_cast<std::uint64_t>(at_);
    return outcome_;
}

void FrameBuilder::addField(std::uint16_t kind, std::uint16_t value, std::uint16_t bits,
                        std::uint16_t time, bool isEndField)
{
    if (!isEndField && (bits & field::Faults))
        bits |= field::Error;
    if (failing_)
        bits |= field::Error;
    fields_->push_back(TimedField{static_cast<std::uint64_t>(at_),
                                  CardField{value, static_cast<std::uint16_t>(kind | bits), time}});
}

std::uint16_t FrameBuilder::timeNow() const
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(at_)) & 0xFFFF);
}

std::uint16_t FrameBuilder::refusal(int index, bool refused) const
{
    std::uint16_t bits = errors_->at(index) & (field::Timing | field::Parity);
    // Not acknowledged; a parity error already tells why.
    if (refused && !(bits & field::Parity))
        bits |= field::Ack;
    return bits;
}

void FrameBuilder::giveUp(bool retry)
{
    outcome_.acknowledged = false;
    outcome_.complete = false;
    outcome_.retry = retry;
}

void FrameBuilder::startField()
{
    // Start bit and broadcast bit; the card stamps the frame with the start bit's time.
    at_ += timing_.startPartUs();
    const std::uint16_t bits = errors_->at(kStartIndex) & field::Timing;
    addField(field::Start, individual_ ? 1 : 0, bits, static_cast<std::uint16_t>(stamp_ & 0xFFFF));
    if (bits)
        failing_ = true;
}

void FrameBuilder::masterField()
{
    // Master address: parity, no acknowledge.
    at_ += kMasterBits * timing_.bitUs;
    const std::uint16_t bits = errors_->at(kMasterIndex) & (field::Timing | field::Parity);
    addField(field::Master, frame_->master, bits, static_cast<std::uint16_t>(stamp_ >> 16));
    masterBad_ = (bits & field::Parity) != 0;
    if (bits)
        failing_ = true;
}

void FrameBuilder::slaveField()
{
    // Slave address: parity and the acknowledge of the addressed unit, which refuses a header
    // whose master or slave address came with a wrong parity.
    at_ += kSlaveBits * timing_.bitUs;
    const std::uint16_t planned = errors_->at(kSlaveIndex);
    headerRefused_ = individual_ && (masterBad_ || (planned & (field::Parity | field::Ack)) ||
                                     !frame_->slaveAnswers);
    const std::uint16_t bits = refusal(kSlaveIndex, headerRefused_);
    addField(field::Slave, frame_->slave, bits, timeNow());
    if (bits)
        failing_ = true;
}

void FrameBuilder::controlAfterRefusedHeader()
{
    // Nobody answers the header: the master sends its control bits and gives up.
    at_ += kControlBits * timing_.bitUs;
    addField(field::Control, frame_->control, errors_->at(kControlIndex) & field::Timing, timeNow());
    giveUp(true);
}

bool FrameBuilder::controlField()
{
    at_ += kControlBits * timing_.bitUs;
    const std::uint16_t planned = errors_->at(kControlIndex);
    const bool defined = DefinedControl(frame_->control);
    const bool refused =
        individual_ && ((planned & (field::Parity | field::Ack)) || !defined);
    const std::uint16_t bits = refusal(kControlIndex, refused);
    addField(field::Control, frame_->control, bits, timeNow());
    if (bits)
        failing_ = true;
    if (!refused)
        return true;
    giveUp(defined);
    return false;
}

bool FrameBuilder::lengthField()
{
    // Message length; 256 bytes go out as 0.
    at_ += kLengthBits * timing_.bitUs;
    const std::uint16_t planned = errors_->at(kLengthIndex);
    const bool refused = individual_ && (planned & (field::Parity | field::Ack));
    const std::uint16_t bits = refusal(kLengthIndex, refused);
    addField(field::Length, static_cast<std::uint16_t>(frame_->size & 0xFF), bits, timeNow());
    if (bits)
        failing_ = true;
    if (!refused)
        return true;
    giveUp(true);
    return false;
}

void FrameBuilder::dataFields()
{
    // In an individual frame a byte that was not acknowledged is sent again, and every attempt
    // counts against the mode's byte limit.
    const std::size_t size = frame_->size;
    unsigned attempts = 0;
    std::size_t k = 0;
    bool resend = false;
    bool cut = false;
    while (k < size) {
        if (attempts == timing_.maxBytes) {
            cut = true;
            break;
        }
        ++attempts;
        at_ += timing_.byteUs;
        std::uint16_t bits = 0;
        if (!resend) {
            const std::uint16_t planned = errors_->at(kFirstDataField + static_cast<int>(k));
            bits = planned & field::Timing;
            if (planned & field::Parity)
                bits |= field::Parity;
            else if (individual_ && (planned & field::Ack))
                bits |= field::Ack;
        }
        addField(field::Data, frame_->data[k], bits, timeNow());
        if (bits & field::Timing) {
            // The card saw the frame end here.
            failing_ = true;
            cut = true;
            ++k;
            break;
        }
        if ((bits & (field::Parity | field::Ack)) && individual_) {
            resend = true;  // the same byte again
            continue;
        }
        resend = false;
        ++k;
    }
    if (k < size)
        outcome_.complete = false;
    if (!failing_ || !cut)
        endField(k < size);
}

void FrameBuilder::endField(bool bytesMissing)
{
    // The line falls idle: the card closes the frame with an end field, an error when bytes
    // are missing.
    at_ += timing_.bitUs;
    addField(field::Data, 0, field::Timing | (bytesMissing ? field::Error : 0), timeNow(), true);
}

}  // namespace wave
