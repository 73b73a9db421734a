#include "tracestatus.h"

// Standard library
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace velmora {

namespace {

constexpr int kEmptySlot = -1;
constexpr int kExternalEvent = 10;
constexpr int kAndCondition = 0;
constexpr int kOrCondition = 1;
constexpr double kPercent = 100.0;

std::string EventName(int slot)
{
    return slot == kExternalEvent ? "external trigger E" : "trigger " + std::to_string(slot);
}

}  // namespace

bool WaitsForStartCondition(const EventAction &a)
{
    if (a.enable != 1)
        return false;
    for (int slot : a.event) {
        if (slot != kEmptySlot)
            return true;
    }
    return false;
}

std::string CaptureStateText(CaptureState state, const EventAction &monitorStart)
{
    switch (state) {
    case CaptureState::Monitoring:
        return "Monitoring";
    case CaptureState::MemoryFull:
        return "Memory full";
    case CaptureState::Stopped:
        return "Stopped";
    case CaptureState::WaitingForStart:
        break;
    }
    std::vector<std::string> events;
    for (int slot : monitorStart.event) {
        if (slot != kEmptySlot)
            events.push_back(EventName(slot));
    }
    const char *joint = monitorStart.condition == kAndCondition ? " and "
                        : monitorStart.condition == kOrCondition ? " or "
                                                                 : " then ";
    std::string text = "Waiting for the Monitor Start condition";
    if (events.empty())
        return text;
    text += " (";
    for (std::size_t i = 0; i < events.size(); ++i)
        text += (i ? joint : "") + events[i];
    return text + ")";
}

TraceStatusTexts MakeTraceStatusTexts(int framesInList, const RateSample &lastSecond,
                                      const ErrorCounts &errors, std::string state)
{
    char load[48];
    std::snprintf(load, sizeof load, "Bus load %.1f %%",
                  kPercent * lastSecond.busyUs / double(BusStatistics::kRecentWindowUs));
    char counts[96];
    std::snprintf(counts, sizeof counts,
                  "Errors: parity %" PRIu64 ", acknowledge %" PRIu64 ", timing %" PRIu64,
                  errors.parity, errors.acknowledge, errors.timing);
    return {std::to_string(framesInList) + (framesInList == 1 ? " frame" : " frames"),
            std::to_string(lastSecond.frames) + " frames/s", load, counts, std::move(state)};
}

}  // namespace velmora
