// The chip access protocol and the chip's register behaviour.
#include "chip72042.h"

namespace cardsim {

namespace {
// Registers that a data access reads; a data access to any other register writes it.
bool IsReadRegister(std::uint8_t r)
{
    return r == chipreg::Status2 || r == chipreg::Status || r == chipreg::EventRead ||
           r == chipreg::EventCode || r == chipreg::ReceiveBuffer;
}
int EventRank(std::uint8_t code)
{
    switch (code) {
    case chipevent::ReceivedIndividual:
    case chipevent::ReceivedBroadcast:
        return 1;
    case chipevent::TransmitDone:
    case chipevent::TransmitNotAcknowledged:
        return 0;
    default:  // receive buffer full, receive stopped
        return 2;
    }
}
// Reads of 0x18 that a set-up (control 0x00 written with 0x00) keeps bit 1 set for.
constexpr unsigned SetUpReads = 2;
}  // namespace

void Chip72042::writeAccess(std::uint16_t value)
{
    switch (value) {
    case 0:
    case 2:
    case 3:
        accessMode_ = value;
        break;
    case 6:  // the card has seen the event: it is no longer pending
        status_ &= ~chipstatus::EventPending;
        break;
    default:
        break;
    }
}

void Chip72042::writePort(std::uint16_t value)
{
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    if (accessMode_ == 3) {
        selected_ = byte;
        if (selected_ == chipreg::TransmitBuffer)
            transmitBuffer_.clear();
        portLatch_ = byte;
        ready_ = false;
    } else if (accessMode_ == 2) {
        dataAccess(byte);
        ready_ = false;
    }
}

void Chip72042::dataAccess(std::uint8_t value)
{
    if (IsReadRegister(selected_))
        portLatch_ = readRegister(selected_);
    else {
        writeChipRegister(selected_, value);
        portLatch_ = value;
    }
}

std::uint8_t Chip72042::readRegister(std::uint8_t r)
{
    switch (r) {
    case chipreg::Status:
        if (setUpReadsLeft_ > 0 && --setUpReadsLeft_ == 0)
            status_ &= ~chipstatus::SetUpInProgress;
        return status_;
    case chipreg::ReceiveBuffer: {
        if (receiveBuffer_.empty())
            return 0;
        const std::uint8_t b = receiveBuffer_.front();
        receiveBuffer_.pop_front();
        return b;
    }
    default:
        return peek(r);
    }
}

std::uint8_t Chip72042::peek(std::uint8_t r) const
{
    switch (r) {
    case chipreg::Status:
        return status_;
    case chipreg::Status2:
        return status2_;
    case chipreg::EventCode:
        return eventCode_;
    case chipreg::EventRead:
        return eventCode_;
    case chipreg::ReceiveBuffer:
        return receiveBuffer_.empty() ? 0 : receiveBuffer_.front();
    default:
        return regs_[r];
    }
}

void Chip72042::writeChipRegister(std::uint8_t r, std::uint8_t value)
{
    regs_[r] = value;
    switch (r) {
    case chipreg::Control:
        if (value == 0x00) {
            // Hold for set-up: the chip clears its state, its transmission included; bit 1
            // shows the set-up until it settles.
            if (transmitWithdraw_)
                transmitWithdraw_();
            status_ = chipstatus::SetUpInProgress;
            setUpReadsLeft_ = SetUpReads;
            receiveBuffer_.clear();
            receiveFull_ = false;
            receiveStopped_ = false;
        } else if (value & 0x10) {
            // Running; also releases the receive buffer after a received frame was read.
            receiveBuffer_.clear();
            receiveFull_ = false;
        }
        break;
    case chipreg::TransmitBuffer:
        transmitBuffer_.push_back(value);
        break;
    case chipreg::Command:
        if (value == 0x08 && !(status_ & (chipstatus::Transmitting | chipstatus::WaitingForBus))) {
            ChipTransmission t;
            t.from = ownAddress();
            t.to = static_cast<std::uint16_t>(((regs_[chipreg::PartnerHigh] << 4) |
                                               (regs_[chipreg::PartnerLow] >> 4)) & 0xFFF);
            const std::uint8_t bits = regs_[chipreg::FrameBits];
            t.broadcast = (bits & 0x80) == 0;
            t.control = bits & 0x0F;
            if (!transmitBuffer_.empty()) {
                const std::size_t size = transmitBuffer_[0];
                for (std::size_t i = 1; i < transmitBuffer_.size() && i <= size; ++i)
                    t.data.push_back(transmitBuffer_[i]);
            }
            status_ |= chipstatus::WaitingForBus;
            if (transmitRequest_)
                transmitRequest_(t);
        }
        break;
    default:
        break;
    }
}

std::uint16_t Chip72042::ownAddress() const
{
    return static_cast<std::uint16_t>(((regs_[chipreg::OwnHigh] << 4) |
                                       (regs_[chipreg::OwnLow] >> 4)) & 0xFFF);
}

bool Chip72042::running() const
{
    return (regs_[chipreg::Control] & 0x10) && !(status_ & chipstatus::SetUpInProgress);
}

void Chip72042::raiseEvent(std::uint8_t code, bool ownTransmission)
{
    // The event register holds one code. One the card has not seen yet gives way only to an
    // event that matters as much: a fault outranks a received frame, which outranks the end
    // of the chip's own transmission (the busy bits tell that as well).
    if ((status_ & chipstatus::EventPending) && EventRank(code) < EventRank(eventCode_))
        return;
    eventCode_ = code;
    if (ownTransmission)
        status2_ |= 0x10;
    else
        status2_ &= ~0x10;
    status_ |= chipstatus::EventPending;
}

void Chip72042::transmissionStarted()
{
    status_ = static_cast<std::uint8_t>((status_ & ~chipstatus::WaitingForBus) |
                                        chipstatus::Transmitting);
}

void Chip72042::transmissionEnded(bool acknowledged)
{
    status_ &= ~(chipstatus::Transmitting | chipstatus::WaitingForBus);
    raiseEvent(acknowledged ? chipevent::TransmitDone : chipevent::TransmitNotAcknowledged, true);
}

bool Chip72042::frameReceived(bool broadcast, std::uint16_t from, std::uint8_t control,
                              const std::vector<std::uint8_t> &data)
{
    if (receiveStopped_)
        return false;
    if (receiveFull_) {
        raiseEvent(broadcast ? chipevent::ReceiveFullBroadcast : chipevent::ReceiveFullIndividual,
                   false);
        return false;
    }
    receiveBuffer_.clear();
    receiveBuffer_.push_back(static_cast<std::uint8_t>(from >> 4));
    receiveBuffer_.push_back(static_cast<std::uint8_t>(((from & 0xF) << 4) | (control & 0xF)));
    receiveBuffer_.push_back(static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t b : data)
        receiveBuffer_.push_back(b);
    receiveFull_ = true;
    raiseEvent(broadcast ? chipevent::ReceivedBroadcast : chipevent::ReceivedIndividual, false);
    return true;
}

void Chip72042::receiveFault(std::uint8_t code)
{
    // A stopped receiver takes no frame until the chip is set up again; a full receive buffer
    // takes none until it is released (control 0x10) or the chip is set up. So only a card
    // that restarts the chip after the report receives again.
    if (code == chipevent::ReceiveFullIndividual || code == chipevent::ReceiveFullBroadcast)
        receiveFull_ = true;
    else
        receiveStopped_ = true;
    raiseEvent(code, false);
}

}  // namespace cardsim
