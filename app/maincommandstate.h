// Which buttons and menu commands of the main window are available. Before the start-up
// timer has ticked only "Version Information" works; afterwards everything, except the five
// condition commands while monitoring runs.
#pragma once

#include <array>
#include <cstdint>

#include "commandnumbers.h"
#include "messagenumbers.h"

namespace velmora {

class MainCommandState {
public:
    enum class Phase { Starting, Ready, Monitoring };

    Phase phase() const { return phase_; }
    // The start-up timer ticked and the start-up succeeded.
    void startupDone() { phase_ = Phase::Ready; }
    // kMonitorStateMessage from the trace window: kMonitoringStarted, kMonitoringStopped,
    // others nothing.
    // Returns whether anything changed.
    bool monitorState(std::uintptr_t wParam);

    bool isEnabled(int commandId) const;

    static bool isConditionCommand(int commandId);

private:
    Phase phase_ = Phase::Starting;
};

}  // namespace velmora
