// What the capture session asks of the trace window when the card reports the end of capture
// or of frame sending, and the time mode it numbers captured frames by.
#pragma once

#include "capturenumbering.h"

namespace velmora {

class TraceWindowControl {
public:
    virtual ~TraceWindowControl() = default;
    virtual void StopMonitoring() = 0;
    virtual void FrameStopAction() = 0;
    virtual TimeMode timeMode() const = 0;
};

}  // namespace velmora
