#include "monitoring.h"

// Standard library
#include <cstdio>

#include "cardreport.h"

namespace velmora::cli {

bool StartMonitoring(CardSession *session)
{
    EventAction start{};
    start.enable = 1;
    start.condition = BQ_CONDITION_SEQUENTIAL;
    for (int &slot : start.event)
        slot = BQ_EVENT_EMPTY;
    return BQ_SetEventAction(session, BQ_ACTION_MONITOR_START, &start) != 0 &&
           BQ_MonStart(session) != 0;
}

NotificationResult HandleNotification(CardRunner &runner, CaptureRecorder *recorder)
{
    FrameRecord record{};
    const CardReport report = DescribeNotification(runner.receive(record));
    switch (report.kind) {
    case ReportKind::Frame:
        if (!recorder)
            return NotificationResult::Continue;
        if (!recorder->add(record))
            return NotificationResult::SinkFailed;
        // One write for all the frames of a wake-up, before the process sleeps again, so a
        // pipe or a file sees each frame promptly.
        if (!runner.notificationWaiting() && !recorder->flush())
            return NotificationResult::SinkFailed;
        return recorder->limitReached() ? NotificationResult::LimitReached
                                        : NotificationResult::Continue;
    case ReportKind::SendingEnded:
        return NotificationResult::SendingEnded;
    case ReportKind::CaptureStopped:
        std::fprintf(stderr, "%s\n", report.text);
        return NotificationResult::CaptureStopped;
    case ReportKind::Fatal:
        break;
    }
    std::fprintf(stderr, "%s\n", report.text);
    return NotificationResult::Fatal;
}

NotificationLoopEnd HandleNotificationsUntil(
    CardRunner &runner, CaptureRecorder *recorder,
    const std::optional<CardRunner::Clock::time_point> &deadline,
    const std::function<bool(NotificationResult)> &onResult)
{
    for (;;) {
        const CardRunner::Wake wake = runner.wait(deadline);
        if (wake == CardRunner::Wake::Deadline || (deadline && CardRunner::Clock::now() >= *deadline))
            return NotificationLoopEnd::Deadline;
        if (wake == CardRunner::Wake::Interrupted)
            return NotificationLoopEnd::Interrupted;
        if (!onResult(HandleNotification(runner, recorder)))
            return NotificationLoopEnd::Stopped;
    }
}

}  // namespace velmora::cli
