// Monitoring as the capture and send commands run it: every frame passes, and each
// notification of the library is handled as the analyser handles it.
#pragma once

// Standard library
#include <functional>
#include <optional>

// Card library
#include "brondel.h"

#include "capturerecorder.h"
#include "cardrunner.h"

namespace velmora::cli {

// Enables the "Monitor Start" action with no events, so that every frame passes, and
// starts monitoring. False when the library refused either step.
bool StartMonitoring(CardSession *session);

enum class NotificationResult {
    Continue,        // a frame was kept, or nothing to do
    LimitReached,    // the recorder holds as many frames as asked for
    SendingEnded,    // notification 6
    CaptureStopped,  // 5, 7, 8: the card stopped monitoring; the text is on standard error
    SinkFailed,      // the frame could not be written; the sink says why
    Fatal,           // 3, -1, unknown: the session is over; the text is on standard error
};

// Takes one posted notification and acts on it. Frames go to `recorder`; without one
// (monitoring is off) they are fetched and dropped.
NotificationResult HandleNotification(CardRunner &runner, CaptureRecorder *recorder);

enum class NotificationLoopEnd {
    Stopped,      // the caller's function asked to stop
    Interrupted,  // Ctrl-C
    Deadline,     // the deadline passed
};

// Waits for the card's notifications and handles each (HandleNotification), handing its
// result to `onResult`, which returns false to stop. The deadline is read afresh before each
// notification, so `onResult` may set or move it; frames that keep coming faster than they
// are handled never let the wait see it, so the time is looked at after each wake-up too.
NotificationLoopEnd HandleNotificationsUntil(
    CardRunner &runner, CaptureRecorder *recorder,
    const std::optional<CardRunner::Clock::time_point> &deadline,
    const std::function<bool(NotificationResult)> &onResult);

}  // namespace velmora::cli
