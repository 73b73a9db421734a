#include "port.h"

// Platform
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/ports.h"

// Standard library
#include <cstring>
#include <memory>

namespace brondel {

namespace {

// The card's registers span offsets 0 to 21.
constexpr std::uint16_t kPortCount = 22;

PortMode portMode = PortMode::Direct;
std::unique_ptr<platform::Device> driverHandle;
std::uint16_t portBase = 0;
// The direct port access chosen at start-up, kept so a field read costs one call.
platform::PortIo *directPorts = nullptr;
std::function<std::uint32_t()> cardClock;
double cardMsPerSystemMs = 1.0;
platform::CardWait cardWait;

}  // namespace

bool UseDirectPorts(std::uint16_t base)
{
    driverHandle.reset();
    portMode = PortMode::Direct;
    portBase = base;
    directPorts = &platform::Ports();
    return directPorts->enable(base, kPortCount);
}

bool UseDriver()
{
    portMode = PortMode::Driver;
    portBase = 0;
    driverHandle = platform::OpenDevice(kDriverDevicePath);
    return driverHandle != nullptr;
}

PortMode CurrentPortMode()
{
    return portMode;
}

std::uint16_t PortBase()
{
    return portBase;
}

std::uint16_t PortRead(std::uint16_t offset)
{
    const auto port = static_cast<std::uint16_t>(portBase + offset);
    if (portMode == PortMode::Direct)
        return directPorts != nullptr ? directPorts->in16(port) : 0xFFFF;
    if (!driverHandle)
        return 0;
    std::uint8_t in[6] = {};
    std::uint8_t out[6] = {};
    std::memcpy(in, &port, 2);
    if (!driverHandle->request(kRequestPortRead, in, sizeof in, out, sizeof out))
        return 0;
    std::uint16_t value = 0;
    std::memcpy(&value, out + 2, 2);
    return value;
}

void PortReadSeveral(const std::uint16_t *offsets, std::uint16_t *values, std::size_t count)
{
    // The field's registers, the most read at once.
    constexpr std::size_t kLongestBatch = 3;
    if (portMode == PortMode::Direct || !driverHandle || count > kLongestBatch) {
        for (std::size_t i = 0; i < count; ++i)
            values[i] = PortRead(offsets[i]);
        return;
    }
    // The port read request as PortRead makes it: the port at 0 in, the value at 2 out.
    std::uint8_t in[kLongestBatch][6] = {};
    std::uint8_t out[kLongestBatch][6] = {};
    platform::DeviceRequest batch[kLongestBatch];
    for (std::size_t i = 0; i < count; ++i) {
        const auto port = static_cast<std::uint16_t>(portBase + offsets[i]);
        std::memcpy(in[i], &port, 2);
        batch[i] = {.code = kRequestPortRead, .in = in[i], .inSize = sizeof in[i],
                    .out = out[i], .outSize = sizeof out[i]};
    }
    // A failed request yields 0, as it does for PortRead; so do the ones it kept from going.
    driverHandle->requests(batch, count);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&values[i], out[i] + 2, 2);
}

void PortWrite(std::uint16_t offset, std::uint16_t value)
{
    const auto port = static_cast<std::uint16_t>(portBase + offset);
    if (portMode == PortMode::Direct) {
        if (directPorts != nullptr)
            directPorts->out16(port, value);
        return;
    }
    if (!driverHandle)
        return;
    std::uint8_t in[6] = {};
    std::uint8_t out[6] = {};
    std::memcpy(in, &port, 2);
    std::memcpy(in + 4, &value, 2);
    driverHandle->request(kRequestPortWrite, in, sizeof in, out, sizeof out);
}

int DriverVersion(std::uint8_t *low, std::uint8_t *high)
{
    if (portMode != PortMode::Driver || !driverHandle)
        return 0;
    std::uint8_t in[2] = {};
    std::uint8_t out[2] = {};
    if (!driverHandle->request(kRequestDriverVersion, in, sizeof in, out, sizeof out))
        return 0;
    if (low != nullptr)
        *low = out[0];
    if (high != nullptr)
        *high = out[1];
    return 1;
}

void ClosePort()
{
    if (portMode == PortMode::Driver)
        driverHandle.reset();
}

std::uint32_t CardTickCount()
{
    return cardClock ? cardClock() : platform::TickCount();
}

void SetCardClock(platform::CardClock clock)
{
    cardClock = std::move(clock.nowMs);
    cardMsPerSystemMs = cardClock ? clock.cardMsPerSystemMs : 1.0;
    cardWait = std::move(clock.waitForField);
}

bool CardWaitsForFields()
{
    return static_cast<bool>(cardWait);
}

void WaitForCard(const platform::CardWaitRequest &request)
{
    if (cardWait)
        cardWait(request);
}

std::uint32_t CardRestUs(std::uint32_t cardMs)
{
    if (!(cardMsPerSystemMs > 0))
        return 0;
    const double us = cardMs * 1000.0 / cardMsPerSystemMs;
    return us < 1.0 ? 1 : static_cast<std::uint32_t>(us);
}

}  // namespace brondel
