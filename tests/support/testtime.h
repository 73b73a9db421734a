// Outer bounds of the tests' waits. A test waits for its condition itself; the bound only
// ends a wait that would never end, so it is generous, and a loaded machine (or a sanitizer
// build) stretches every bound at once with VELMORA_TEST_TIME_SCALE (a factor, default 1).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace velmoratest {

inline double TimeScale()
{
    const char *text = std::getenv("VELMORA_TEST_TIME_SCALE");
    const double scale = text ? std::strtod(text, nullptr) : 1.0;
    return scale >= 1.0 && scale <= 1000.0 ? scale : 1.0;
}

// `ms` stretched by the scale.
inline std::uint32_t ScaledMs(std::uint32_t ms)
{
    return static_cast<std::uint32_t>(ms * TimeScale());
}

inline std::chrono::milliseconds Scaled(std::chrono::milliseconds bound)
{
    return std::chrono::milliseconds(static_cast<long long>(bound.count() * TimeScale()));
}

}  // namespace velmoratest
