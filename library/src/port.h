// Port layer: the two operations everything above the card sits on (read a port offset,
// write a port offset), reached through the card's driver device or by direct 16-bit port
// instructions at the card's base. Library-wide state: one card at a time.
//
// Threads: used by the caller's thread during BQ_Open and BQ_GetDrvVer, afterwards by the
// worker alone. No lock.
#pragma once

// Platform
#include "platform/cardbackends.h"
#include "platform/device.h"

// Standard library
#include <cstddef>
#include <cstdint>
#include <functional>

namespace brondel {

enum class PortMode { Direct, Driver };

// Direct access at `base` through the port access in force (platform::Ports()). False when
// the system refuses access to the card's ports.
bool UseDirectPorts(std::uint16_t base);
// Driver access: opens the card's device. False when it cannot be opened.
bool UseDriver();

PortMode CurrentPortMode();
std::uint16_t PortBase();

// Driver: the port read request (a failed request yields 0). Direct: 16-bit input.
std::uint16_t PortRead(std::uint16_t offset);
// The registers at `offsets` in their order, as as many PortRead calls would read them (the
// field's value, status and time): with the driver in one batch of port read requests.
void PortReadSeveral(const std::uint16_t *offsets, std::uint16_t *values, std::size_t count);
// Driver: the port write request. Direct: 16-bit output.
void PortWrite(std::uint16_t offset, std::uint16_t value);
// Only with an open driver device: stores the driver's version bytes and returns 1;
// otherwise 0 with nothing stored.
int DriverVersion(std::uint8_t *low, std::uint8_t *high);
// Closes the driver device if one is open.
void ClosePort();

// The millisecond clock every wait on the card is measured with: the system's tick count,
// unless the card in use keeps a time of its own. The simulated card does (its bus may run
// only as the card is read), so intervals and time-outs agree with what its bus shows.
std::uint32_t CardTickCount();
// Installs the card's own clock and its wait for its next field; an empty clock returns to
// the system's tick count. `cardMsPerSystemMs` says how fast it runs against the system's
// clock; 0 for a clock that moves only as the card is read. Only while no worker runs.
void SetCardClock(platform::CardClock clock);
// True when the card's back-end waits for the card's next field (platform::CardWait), so
// that the worker sleeps until then instead of polling with rests.
bool CardWaitsForFields();
// The card's wait (only when CardWaitsForFields()): until the card may have something new,
// a thread message in the request's range is queued, or its limit passed.
void WaitForCard(const platform::CardWaitRequest &request);
// How long the worker rests when the card has nothing for it, in the card's milliseconds.
inline constexpr std::uint32_t kCardRestMs = 1;
// How many microseconds of the system's clock `cardMs` of the card's clock take: how long
// the worker sleeps to rest that long. 0 when the card's time does not pass while nobody
// reads it, so a rest would gain nothing.
std::uint32_t CardRestUs(std::uint32_t cardMs);

// Driver request codes and the device's path.
inline constexpr std::uint32_t kRequestPortRead = 0x222000;
inline constexpr std::uint32_t kRequestPortWrite = 0x222004;
inline constexpr std::uint32_t kRequestDriverVersion = 0x22200C;
inline constexpr const char *kDriverDevicePath = platform::kCardDevicePath;

}  // namespace brondel
