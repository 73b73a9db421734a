// The application's capture state, shared by the capture session, the trace window and the
// main window. Lives for the whole run and is touched on the user-interface thread only.
#pragma once

#include <cstdint>

#include "capturenumbering.h"

namespace velmora {

struct TraceState {
    bool Monitoring = false;
    bool FrameSending = false;
    bool MacroExecuting = false;
    bool AutoScroll = false;
    // Capacity of the trace in records and its mode (0 Memory Full, other Over Write); set
    // once when the card opens.
    std::int32_t TraceCapacity = 0;
    std::int32_t TraceMode = 0;
    // The card's IEBus mode (0, 1 or 2), set when the card opens; the statistics time the
    // frames by it.
    std::int32_t CardMode = 1;
    // FirstRecordPending, NextSequence, BaseTime and PreviousTime.
    CaptureNumbering numbering;

    TraceState() { numbering.clearFirstRecordPending(); }
};

}  // namespace velmora
