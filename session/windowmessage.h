// Window messages on Qt: a message posted to a window becomes a WindowMessageEvent that the
// window's event loop delivers on the user-interface thread, in the order of posting, and
// that the window dispatches by its fixed number (BQ_MSG_NOTIFY, kMonitorStateMessage ...).
#pragma once

#include <cstdint>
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

// A NotifyWindow for the library and the channel whose posts reach `target`. Posts after
// detach() (or destruction) are dropped, so a late post never reaches a destroyed window.
class WindowMessagePort {
public:
    explicit WindowMessagePort(QObject *target);
    ~WindowMessagePort();
    WindowMessagePort(const WindowMessagePort &) = delete;
    WindowMessagePort &operator=(const WindowMessagePort &) = delete;

    NotifyWindow *notifyWindow() { return &window_; }
    void detach();

private:
    static void post(void *context, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam);

    std::mutex mutex_;
    QObject *target_;
    NotifyWindow window_;
};

}  // namespace velmora
