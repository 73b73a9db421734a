// The window messages that pass between the program's windows, by their fixed numbers.
#pragma once

#include <cstdint>

namespace velmora {

// The trace window tells the main window that monitoring started (wParam 1) or stopped (2).
inline constexpr std::uint32_t kMonitorStateMessage = 1174;
inline constexpr std::uintptr_t kMonitoringStarted = 1;
inline constexpr std::uintptr_t kMonitoringStopped = 2;

}  // namespace velmora
