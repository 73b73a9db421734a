// What the simulated bus shows while the library sends and receives: the frames the card
// put on it, frames sent to the card, and waiting on the bus's own clock.
#pragma once

// Own
#include "brondel.h"

// Simulated card
#include "cardsim/simcard.h"

// Platform
#include "platform/clock.h"

#include "../support/testtime.h"

// Standard library
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace brondeltest {

// Waits until `done` holds; false when it did not within `timeoutMs` of wall time (stretched
// by VELMORA_TEST_TIME_SCALE), an outer bound only.
inline bool WaitUntil(const std::function<bool()> &done, std::uint32_t timeoutMs = 20000)
{
    const std::uint32_t start = platform::TickCount();
    const std::uint32_t bound = velmoratest::ScaledMs(timeoutMs);
    while (!done()) {
        if (platform::TickCount() - start > bound)
            return false;
        platform::SleepMs(1);
    }
    return true;
}

inline std::vector<cardsim::BusFrame> CardFrames(cardsim::SimCard &card)
{
    std::vector<cardsim::BusFrame> own;
    for (cardsim::BusFrame &f : card.busLog())
        if (f.sentByCard)
            own.push_back(std::move(f));
    return own;
}

// Frames other units sent to `address` (or broadcast) that have ended by now.
inline std::size_t FramesEndedTo(cardsim::SimCard &card, std::uint16_t address)
{
    const std::uint64_t now = card.simulatedTimeUs();
    std::size_t n = 0;
    for (const cardsim::BusFrame &f : card.busLog())
        n += !f.sentByCard && (f.to == address || f.to == 0xFFF) && f.endUs < now ? 1 : 0;
    return n;
}

// Waits until the simulated bus's clock has passed `us`; it moves only while the worker
// reads the card.
inline bool WaitForBusTime(cardsim::SimCard &card, std::uint64_t us)
{
    return WaitUntil([&card, us] { return card.simulatedTimeUs() > us; });
}

inline SendFrame MakeSendFrame(std::uint16_t master, std::uint16_t slave, std::uint8_t control,
                               const std::vector<std::uint8_t> &data, std::uint32_t intervalMs,
                               std::uint32_t sendCount, std::uint8_t broadcast = 1)
{
    SendFrame s{};
    s.frame.broadcast = broadcast;
    s.frame.master = master;
    s.frame.slave = slave;
    s.frame.control = control;
    s.frame.size = static_cast<std::uint8_t>(data.size());
    if (!data.empty())
        std::memcpy(s.frame.data, data.data(), data.size());
    s.intervalMs = intervalMs;
    s.sendCount = sendCount;
    return s;
}

}  // namespace brondeltest
