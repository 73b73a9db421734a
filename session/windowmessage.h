// Window messages on Qt: a message posted to a window becomes a WindowMessageEvent that the
// window's event loop delivers on the user-interface thread, in the order of posting, and
// that the window dispatches by its fixed number (BQ_MSG_NOTIFY, kMonitorStateMessage ...).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include <QEvent>

#include "brondel.h"

class QObject;

namespace velmora {

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(eventType()), message(message), wParam(wParam), lParam(lParam)
    {
    }
    static QEvent::Type eventType();

    const std::uint32_t message;
    const std::uintptr_t wParam;
    const std::intptr_t lParam;
};

// Posts a window message to `target` (from any thread).
void PostWindowMessage(QObject *target, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);

// A NotifyWindow for the library and the channel whose posts reach `target` as
// WindowMessageEvents, each sent on the target's thread, in the order of posting. Posts that
// follow each other are handed over in batches: after a batch that came within
// kMessageBatchMs of the one before, the port rests that long, and the posts meanwhile only
// queue, so a busy bus wakes the window once a batch instead of once a notification; after a
// quiet spell a post is handed over at once. A handler that opens a nested event loop (a
// message box) gets the messages that follow in that loop. Posts after detach() (or
// destruction) are dropped. Created, detached and destroyed on the target's thread, which the
// port must not outlive; it is meant to be a member of its target.
class WindowMessagePort {
public:
    // The rest after a batch: the screen's rate, at which the trace list announces its rows.
    static constexpr int kMessageBatchMs = 33;

    explicit WindowMessagePort(QObject *target);
    ~WindowMessagePort();
    WindowMessagePort(const WindowMessagePort &) = delete;
    WindowMessagePort &operator=(const WindowMessagePort &) = delete;

    NotifyWindow *notifyWindow() { return &window_; }
    void detach();

private:
    class Courier;
    struct Message {
        std::uint32_t message = 0;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
    };
    using Clock = std::chrono::steady_clock;

    static void post(void *context, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam);
    // On the target's thread: sends every queued message, then rests if batches follow each
    // other.
    void handOver();
    // On the target's thread: the rest is over; what queued meanwhile is handed over.
    void endRest();
    // Asks the target's thread to hand over; called with mutex_ held.
    void askForHandOver();

    std::mutex mutex_;
    // Guarded by mutex_.
    QObject *target_;
    std::deque<Message> queue_;
    bool handOverAsked_ = false;  // a hand-over event is on its way
    bool resting_ = false;
    // The target's thread only.
    bool restGathered_ = false;   // the hand-over came at the end of a rest
    Clock::time_point lastHandOver_{};
    std::unique_ptr<Courier> courier_;
    NotifyWindow window_;
};

}  // namespace velmora
