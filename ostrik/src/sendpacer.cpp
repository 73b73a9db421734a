#include "sendpacer.h"

// Standard library
#include <algorithm>
#include <cmath>

#include "wave/bustiming.h"

namespace ostrik {

namespace {

// Between two frames of the card: the chip's set-up of the next, in microseconds, per mode.
// The card's own frames follow each other a little slower than the bus's back-to-back rate;
// the hand-over time is kept just below what the simulated card shows, so a loop of sends
// keeps the bus busy while the queue grows by no more than a few per cent of the time sent.
constexpr std::int64_t kHandOverUs[wave::kModeCount] = {100, 60, 50};

}  // namespace

void SendPacer::setMode(std::int32_t mode)
{
    // An unknown mode paces as mode 1, the card's default.
    const std::size_t m =
        mode >= 0 && mode < std::int32_t(wave::kModeCount) ? std::size_t(mode) : 1;
    const wave::ModeTiming &t = wave::kModeTiming[m];
    headerUs_ = std::llround(t.headerUs);
    byteUs_ = std::llround(t.byteUs);
    byteLimit_ = t.maxBytes;
    handOverUs_ = kHandOverUs[m];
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
