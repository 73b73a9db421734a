// The card's register map, the protocol of the 72042 chip's registers (reached through the
// chip port and the chip access register) and the named card operations the worker uses.
#pragma once

// Standard library
#include <cstdint>

struct CardSession;

namespace brondel {

// Card register offsets from the port base.
namespace reg {
inline constexpr std::uint16_t kMode = 0;
inline constexpr std::uint16_t kTrigger = 2;
inline constexpr std::uint16_t kNoiseIndex = 4;
inline constexpr std::uint16_t kNoiseValue = 6;
inline constexpr std::uint16_t kChipPort = 8;
inline constexpr std::uint16_t kStatus = 10;
inline constexpr std::uint16_t kChipAccess = 12;
inline constexpr std::uint16_t kFieldValue = 16;
inline constexpr std::uint16_t kFieldStatus = 18;
inline constexpr std::uint16_t kFieldTime = 20;
}  // namespace reg

// Card status bits.
inline constexpr std::uint16_t kStatusChipReady = 0x0002;
inline constexpr std::uint16_t kStatusFieldEmpty = 0x0004;
inline constexpr std::uint16_t kStatusOverflow = 0x0008;

// Chip access register values.
inline constexpr std::uint16_t kChipRelease = 0;
inline constexpr std::uint16_t kChipDataAccess = 2;
inline constexpr std::uint16_t kChipRegisterSelect = 3;
inline constexpr std::uint16_t kChipEventSeen = 6;

// Chip registers.
namespace chipreg {
inline constexpr std::uint8_t kControl = 0x00;
inline constexpr std::uint8_t kStatus2 = 0x08;
inline constexpr std::uint8_t kCommand = 0x10;
inline constexpr std::uint8_t kStatus = 0x18;
inline constexpr std::uint8_t kOwnLow = 0x20;
inline constexpr std::uint8_t kOwnHigh = 0x30;
inline constexpr std::uint8_t kEventAck = 0x38;
inline constexpr std::uint8_t kPartnerLow = 0x40;
inline constexpr std::uint8_t kPartnerHigh = 0x50;
inline constexpr std::uint8_t kFrameControl = 0x60;
inline constexpr std::uint8_t kEvent = 0x88;
inline constexpr std::uint8_t kTransmit = 0xE0;
inline constexpr std::uint8_t kReceive = 0xE8;
}  // namespace chipreg

// Every wait on the card gives up after this many milliseconds of the tick count.
inline constexpr std::uint32_t kCardTimeoutMs = 1000;

// Chip register access. Each access waits for the ready bit, at most kCardTimeoutMs.
bool WaitChipReady();
bool SelectChipRegister(std::uint8_t chipRegister);
// On time-out returns false and leaves `byte` as it was.
bool ReadChipData(std::uint8_t &byte);
bool WriteChipData(std::uint8_t value);
// Select and read; 0 when the read timed out.
std::uint8_t ReadChipRegister(std::uint8_t chipRegister);
// Select and write; the results are not used by the chip sequences.
void WriteChipRegister(std::uint8_t chipRegister, std::uint8_t value);

// Named card operations. `mode` is the session's card mode; modes other than 0, 1 and 2
// write nothing to the mode register.
void CardStop(std::int32_t mode);
void CardRun(std::int32_t mode);
void ReleaseChip();
void WriteTriggerRegister(std::uint16_t triggerRegister);
bool FieldAvailable();
// Polls chip status until neither busy bit is set; false when the chip stayed busy for
// kCardTimeoutMs.
bool WaitChipIdle();
// Sets the chip up with the card's own master address. The wait for the end of the chip's
// own set-up is bounded by kCardTimeoutMs; the sequence goes on after it either way.
void InitChip(std::uint16_t address, std::int32_t mode);

// Start-up run by BQ_Open: chooses the port access by the system version, probes the card,
// stores the hardware version in the session, releases the chip and runs the card.
bool StartCard(CardSession &session);

}  // namespace brondel
