#include "maincommandstate.h"

namespace velmora {

bool MainCommandState::isConditionCommand(int id)
{
    return (id >= command::TriggerButton && id <= command::EventNButton)
        || (id >= command::TriggerConditions && id <= command::NoiseSetting);
}

bool MainCommandState::monitorState(std::uintptr_t wParam)
{
    if (phase_ == Phase::Starting)
        return false;
    const Phase before = phase_;
    if (wParam == kMonitoringStarted)
        phase_ = Phase::Monitoring;
    else if (wParam == kMonitoringStopped)
        phase_ = Phase::Ready;
    return phase_ != before;
}

bool MainCommandState::isEnabled(int id) const
{
    switch (phase_) {
    case Phase::Starting:
        return id == command::VersionInformation;
    case Phase::Ready:
        return true;
    case Phase::Monitoring:
        return !isConditionCommand(id);
    }
    return false;
}

}  // namespace velmora
