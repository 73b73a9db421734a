#include "monitoring.h"

// Standard library
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cardreport.h"

namespace velmora::cli {

namespace {

// How long the frames of a busy bus gather before they are taken, once the batches follow each
// other: the screen's rate, far below what a reader of the lines notices.
constexpr std::chrono::milliseconds kNotificationBatch{33};

}  // namespace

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
    // The end of the last batch, and whether the nap after it gathered the next one.
    CardRunner::Clock::time_point lastBatch{};
    bool napGathered = false;
    for (;;) {
        const CardRunner::Wake wake = runner.wait(deadline);
        if (wake == CardRunner::Wake::Deadline || (deadline && CardRunner::Clock::now() >= *deadline))
            return NotificationLoopEnd::Deadline;
        if (wake == CardRunner::Wake::Interrupted)
            return NotificationLoopEnd::Interrupted;
        if (!onResult(HandleNotification(runner, recorder)))
            return NotificationLoopEnd::Stopped;
        if (runner.notificationWaiting())
            continue;
        // The batch is written (HandleNotification flushes when none waits). While batches
        // follow each other, the frames of a busy bus gather during a nap and are taken a
        // batch at a time instead of one wake-up each; a frame after a quiet spell is taken
        // at once.
        const auto now = CardRunner::Clock::now();
        const bool follows = napGathered || now - lastBatch <= kNotificationBatch;
        lastBatch = now;
        napGathered = false;
        if (!follows)
            continue;
        auto nap = kNotificationBatch;
        if (deadline)
            nap = std::min(nap, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
        if (nap.count() > 0) {
            runner.nap(nap);
            napGathered = runner.notificationWaiting();
        }
    }
}

}  // namespace velmora::cli
