#include "platform/systemversion.h"

// Standard library
#include <mutex>

namespace platform {

namespace {

struct VersionState {
    std::mutex mutex;
    bool directPorts = false;
    bool overridden = false;
    std::optional<SystemVersion> override;
};

VersionState &State()
{
    static VersionState state;
    return state;
}

}  // namespace

std::optional<SystemVersion> QuerySystemVersion()
{
    VersionState &state = State();
    std::lock_guard lock(state.mutex);
    if (state.overridden)
        return state.override;
    if (state.directPorts)
        return SystemVersion{4, 0, SystemFamily::Windows9x};
    return SystemVersion{5, 1, SystemFamily::WindowsNT};
}

void SetSystemVersionForAccess(bool directPorts)
{
    VersionState &state = State();
    std::lock_guard lock(state.mutex);
    state.directPorts = directPorts;
}

void OverrideSystemVersion(std::optional<SystemVersion> version)
{
    VersionState &state = State();
    std::lock_guard lock(state.mutex);
    state.overridden = true;
    state.override = version;
}

void ClearSystemVersionOverride()
{
    VersionState &state = State();
    std::lock_guard lock(state.mutex);
    state.overridden = false;
    state.override.reset();
}

}  // namespace platform
