// The system version that stands for the chosen card access. The card library keeps its
// table of versions; this layer reports 5.1 for the driver path and 4.0 of the 9x family
// for direct port access, or an injected version in tests.
#pragma once

#include <optional>

namespace platform {

enum class SystemFamily { Windows9x, WindowsNT };

struct SystemVersion {
    int major = 0;
    int minor = 0;
    SystemFamily family = SystemFamily::WindowsNT;
};

// nullopt: the query failed.
std::optional<SystemVersion> QuerySystemVersion();
// The version reported for a card access: driver path 5.1 NT, direct ports 4.0 9x.
void SetSystemVersionForAccess(bool directPorts);
// Tests: report this version (nullopt = a failing query) until ClearSystemVersionOverride.
void OverrideSystemVersion(std::optional<SystemVersion> version);
void ClearSystemVersionOverride();

}  // namespace platform
