#include "sendpacer.h"

// Standard library
#include <algorithm>

namespace ostrik {

namespace {

struct ModeTiming {
    std::int64_t headerUs;  // start bit to the end of the length field, with the gap after
    std::int64_t byteUs;
    std::size_t byteLimit;
    std::int64_t handOverUs;  // between two frames of the card: the chip's set-up of the next
};

// IEBus timing per mode: back to back 2-byte frames come about 95, 344 and 457 per second.
// The card's own frames follow each other a little slower (the chip is set up for each); the
// hand-over time is kept just below what the simulated card shows, so a loop of sends keeps
// the bus busy while the queue grows by no more than a few per cent of the time sent.
constexpr ModeTiming kTiming[] = {
    {7300, 1590, 16, 100},
    {2100, 410, 32, 60},
    {1590, 300, 128, 50},
};

}  // namespace

void SendPacer::setMode(std::int32_t mode)
{
    const ModeTiming &t = kTiming[mode >= 0 && mode <= 2 ? mode : 1];
    headerUs_ = t.headerUs;
    byteUs_ = t.byteUs;
    byteLimit_ = t.byteLimit;
    handOverUs_ = t.handOverUs;
}

std::int64_t SendPacer::frameTimeUs(std::size_t dataBytes) const
{
    // A length of 0 stands for 256 bytes on the bus.
    const std::size_t bytes = std::min(dataBytes == 0 ? std::size_t{256} : dataBytes, byteLimit_);
    return headerUs_ + static_cast<std::int64_t>(bytes) * byteUs_ + handOverUs_;
}

std::int64_t SendPacer::account(std::int64_t nowUs, std::size_t dataBytes)
{
    busFreeUs_ = std::max(busFreeUs_, nowUs) + frameTimeUs(dataBytes);
    return std::max<std::int64_t>(0, busFreeUs_ - nowUs - kAllowanceUs);
}

}  // namespace ostrik
