// The 72042 IEBus controller chip as the card reaches it: the chip access protocol of the
// card's chip port (offset 8) and chip access register (offset 12), the chip's own registers,
// its set-up, its event register, and its transmit and receive buffers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace cardsim {

namespace chipreg {
constexpr std::uint8_t Control = 0x00;     // 0x00 hold for set-up, 0x10 running / receive buffer released
constexpr std::uint8_t Status2 = 0x08;     // bit 4: the last event concerns the chip's own transmission
constexpr std::uint8_t Command = 0x10;     // 0x08 starts a transmission
constexpr std::uint8_t Status = 0x18;      // bit 0 event pending, bit 1 set-up in progress, bits 3, 6 busy
constexpr std::uint8_t OwnLow = 0x20;      // own address bits 0..3 in bits 4..7, mode in bits 2..3, bit 0
constexpr std::uint8_t OwnHigh = 0x30;     // own address bits 4..11
constexpr std::uint8_t EventRead = 0x38;   // read after an event; value not used
constexpr std::uint8_t PartnerLow = 0x40;  // destination bits 0..3 in bits 4..7
constexpr std::uint8_t PartnerHigh = 0x50; // destination bits 4..11
constexpr std::uint8_t FrameBits = 0x60;   // bit 7 individual (1) / broadcast (0), bits 0..3 control
constexpr std::uint8_t EventCode = 0x88;   // event code in bits 0..3
constexpr std::uint8_t TransmitBuffer = 0xE0;
constexpr std::uint8_t ReceiveBuffer = 0xE8;
}  // namespace chipreg

namespace chipstatus {
constexpr std::uint8_t EventPending = 0x01;
constexpr std::uint8_t SetUpInProgress = 0x02;
constexpr std::uint8_t Transmitting = 0x08;   // the frame is on the bus
constexpr std::uint8_t WaitingForBus = 0x40;  // start given, bus not yet won
}  // namespace chipstatus

// Event codes in register 0x88.
namespace chipevent {
constexpr std::uint8_t TransmitDone = 1;
constexpr std::uint8_t TransmitNotAcknowledged = 2;
constexpr std::uint8_t ReceiveFullIndividual = 5;
constexpr std::uint8_t ReceivedIndividual = 6;
constexpr std::uint8_t StoppedIndividual = 7;
constexpr std::uint8_t ReceiveFullBroadcast = 9;
constexpr std::uint8_t ReceivedBroadcast = 10;
constexpr std::uint8_t StoppedBroadcast = 11;
constexpr std::uint8_t StoppedFault = 12;
}  // namespace chipevent

// A frame the chip was told to send.
struct ChipTransmission {
    bool broadcast = false;
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint8_t control = 0;
    std::vector<std::uint8_t> data;
};

class Chip72042 {
public:
    // Called when the start command is given with the transmission to put on the bus.
    using TransmitRequest = std::function<void(const ChipTransmission &)>;
    void setTransmitRequest(TransmitRequest request) { transmitRequest_ = std::move(request); }
    // Called by every set-up: the chip forgets its transmission, whether its frame still
    // waits for the bus or is on it.
    using TransmitWithdraw = std::function<void()>;
    void setTransmitWithdraw(TransmitWithdraw withdraw) { transmitWithdraw_ = std::move(withdraw); }

    // Card offset 12.
    void writeAccess(std::uint16_t value);
    // Card offset 8.
    void writePort(std::uint16_t value);
    std::uint16_t readPort() const { return portLatch_; }
    // Status bit 1; each status read lets a pending access complete.
    bool accessReady() const { return ready_; }
    void onStatusRead() { ready_ = true; }

    // Register contents for inspection (read-only registers read as the chip would answer).
    std::uint8_t peek(std::uint8_t r) const;
    std::uint16_t ownAddress() const;
    unsigned chipMode() const { return (regs_[chipreg::OwnLow] >> 2) & 3; }
    // Running: set up and released (control register 0x10) and not in set-up.
    bool running() const;

    // Bus side.
    // The chip's frame won the bus and is on it now.
    void transmissionStarted();
    // The chip's frame ended; `acknowledged` false when the header was not acknowledged.
    void transmissionEnded(bool acknowledged);
    // A frame addressed to the chip (its own address, or broadcast to FFF) ended on the bus.
    // Returns whether the chip took it (false when the receive buffer was still full).
    bool frameReceived(bool broadcast, std::uint16_t from, std::uint8_t control,
                       const std::vector<std::uint8_t> &data);
    // A fault the scenario asks for: receive stopped (7, 11, 12) or receive buffer full (5, 9).
    // Either keeps frames out until the chip is set up again (a full buffer also until it is
    // released).
    void receiveFault(std::uint8_t code);
    bool receiveBufferFull() const { return receiveFull_; }

private:
    void raiseEvent(std::uint8_t code, bool ownTransmission);
    void dataAccess(std::uint8_t value);
    std::uint8_t readRegister(std::uint8_t r);
    void writeChipRegister(std::uint8_t r, std::uint8_t value);

    TransmitRequest transmitRequest_;
    TransmitWithdraw transmitWithdraw_;
    std::uint8_t regs_[256] = {};
    std::uint16_t accessMode_ = 0;  // 0 released, 2 data, 3 select
    std::uint8_t selected_ = 0;
    std::uint16_t portLatch_ = 0;
    bool ready_ = true;
    unsigned setUpReadsLeft_ = 0;   // reads of 0x18 until a set-up completes
    std::uint8_t status_ = 0;       // register 0x18
    std::uint8_t status2_ = 0;      // register 0x08
    std::uint8_t eventCode_ = 0;    // register 0x88
    std::vector<std::uint8_t> transmitBuffer_;
    std::deque<std::uint8_t> receiveBuffer_;
    bool receiveFull_ = false;      // a received frame waits until control 0x10 is written
    bool receiveStopped_ = false;   // a receive-stopped fault: no frame until the next set-up
};

}  // namespace cardsim
