// Milliseconds tick count and the sleeps the library uses.
#pragma once

#include <cstdint>

namespace platform {

// Steady clock in milliseconds, wrapping at 32 bits like the system tick count.
std::uint32_t TickCount();
// Gives up the rest of the time slice (a zero-length sleep).
void YieldThread();
void SleepMs(std::uint32_t ms);
void SleepUs(std::uint32_t us);

}  // namespace platform
