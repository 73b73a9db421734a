#include "platform/clock.h"

// Standard library
#include <chrono>
#include <thread>

namespace platform {

std::uint32_t TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncation to 32 bits is the wrap the callers expect; they compare by difference.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void YieldThread()
{
    std::this_thread::yield();
}

void SleepMs(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepUs(std::uint32_t us)
{
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace platform
