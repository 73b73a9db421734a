// What the trace window's status bar says: the frames in the list, frames/s and the bus load
// over the last second, the frames with errors of each kind, and the capture state in words.
#pragma once

// Standard library
#include <string>

// Card library
#include "brondel.h"

// Statistics
#include "busstatistics.h"

namespace velmora {

enum class CaptureState { Monitoring, WaitingForStart, MemoryFull, Stopped };

// True when the "Monitor Start" action holds back the frames until its events happen: it is
// enabled and names at least one event (enabled without events, it passes every frame).
bool WaitsForStartCondition(const EventAction &monitorStart);

// The capture state in words; a wait names the events of the "Monitor Start" action
// ("Waiting for the Monitor Start condition (trigger 0)").
std::string CaptureStateText(CaptureState state, const EventAction &monitorStart);

struct TraceStatusTexts {
    std::string frames;  // "1234 frames"
    std::string rate;    // "157 frames/s"
    std::string load;    // "Bus load 78.5 %"
    std::string errors;  // "Errors: parity 2, acknowledge 1, timing 0"
    std::string state;
    bool operator==(const TraceStatusTexts &) const = default;
};

// `lastSecond` is the statistics' last second.
TraceStatusTexts MakeTraceStatusTexts(int framesInList, const RateSample &lastSecond,
                                      const ErrorCounts &errors, std::string state);

}  // namespace velmora
