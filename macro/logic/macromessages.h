// The messages the macro engine posts to the macro window, by their fixed numbers, and the
// output kinds the window registers them for.
#pragma once

#include <array>
#include <cstdint>

#include "ostrik.h"

namespace velmora {

inline constexpr std::uint32_t kMacroEndMessage = 1224;
inline constexpr std::uint32_t kMessageWindowMessage = 1225;
inline constexpr std::uint32_t kFailOutputMessage = 1226;    // kind 8
inline constexpr std::uint32_t kLuaErrorMessage = 1227;      // kind 6
inline constexpr std::uint32_t kCardErrorMessage = 1228;     // kind 7
inline constexpr std::uint32_t kTeikiWindowMessage = 1229;   // kind 1
inline constexpr std::uint32_t kKeyWindowMessage = 1230;     // kind 2
inline constexpr std::uint32_t kFirstMacroMessage = kMacroEndMessage;
inline constexpr std::uint32_t kLastMacroMessage = kKeyWindowMessage;

struct NotifyRegistration {
    std::int32_t kind;
    std::uint32_t message;
};

// SetNotify's calls at load, in their order.
inline constexpr std::array<NotifyRegistration, 7> kNotifyRegistrations = {{
    {OSTRIK_OUTPUT_ERROR_8, kFailOutputMessage},
    {OSTRIK_OUTPUT_ERROR_6, kLuaErrorMessage},
    {OSTRIK_OUTPUT_ERROR_7, kCardErrorMessage},
    {OSTRIK_OUTPUT_MESSAGE, kMessageWindowMessage},
    {OSTRIK_OUTPUT_END, kMacroEndMessage},
    {OSTRIK_OUTPUT_PERIODIC, kTeikiWindowMessage},
    {OSTRIK_OUTPUT_KEY, kKeyWindowMessage},
}};

}  // namespace velmora
