// The window message port as the card library's channel uses it: posts from the worker's
// thread reach the window on its own thread, each once and in order, also while the window
// is inside a nested event loop, and nothing reaches it once the port is detached.

// Own
#include "windowmessage.h"

// Test
#include <gtest/gtest.h>

#include "support/testtime.h"

// Qt
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>

// Standard library
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace {

using velmora::WindowMessageEvent;
using velmora::WindowMessagePort;

bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(static_cast<qint64>(velmoratest::ScaledMs(timeoutMs)));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A window that notes every message it gets, the thread it got it on and how deep in nested
// event loops it was then; `onMessage` may run a loop of its own.
class NotingWindow : public QObject {
public:
    struct Noted {
        std::uint32_t message;
        std::uintptr_t wParam;
        bool onOwnThread;
        int depth;
    };
    std::vector<Noted> noted;
    std::function<void(std::uint32_t message)> onMessage;
    int depth = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != WindowMessageEvent::eventType())
            return QObject::event(event);
        const auto *m = static_cast<WindowMessageEvent *>(event);
        noted.push_back({m->message, m->wParam, QThread::currentThread() == thread(), depth});
        if (onMessage) {
            ++depth;
            onMessage(m->message);
            --depth;
        }
        return true;
    }
};

void Post(WindowMessagePort &port, std::uint32_t message, std::uintptr_t wParam = 0)
{
    NotifyWindow *window = port.notifyWindow();
    window->post(window->context, message, wParam, 0);
}

TEST(WindowMessagePort, PostsFromAnotherThreadArriveOnceInOrderOnTheWindowsThread)
{
    NotingWindow window;
    WindowMessagePort port(&window);
    // Bursts with pauses between them: the port hands some over at once and gathers others.
    constexpr std::uintptr_t kPosts = 3000;
    std::thread worker([&port] {
        for (std::uintptr_t i = 0; i < kPosts; ++i) {
            Post(port, BQ_MSG_NOTIFY, i);
            if (i % 100 == 99)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bool all = RunEventsUntil([&] { return window.noted.size() >= kPosts; });
    worker.join();
    ASSERT_TRUE(all) << window.noted.size() << " of " << kPosts;
    QCoreApplication::processEvents();
    ASSERT_EQ(window.noted.size(), kPosts);
    for (std::uintptr_t i = 0; i < kPosts; ++i) {
        EXPECT_EQ(window.noted[i].wParam, i);
        EXPECT_EQ(window.noted[i].message, std::uint32_t{BQ_MSG_NOTIFY});
        EXPECT_TRUE(window.noted[i].onOwnThread);
    }
}

TEST(WindowMessagePort, AMessageBoxsLoopGetsTheMessagesThatFollow)
{
    NotingWindow window;
    WindowMessagePort port(&window);
    constexpr std::uint32_t kFirst = 1, kSecond = 2, kThird = 3;
    // The first message opens a loop, as a message box does, that waits for the other two.
    window.onMessage = [&window](std::uint32_t message) {
        if (message == kFirst)
            RunEventsUntil([&window] { return window.noted.size() >= 3; });
    };
    Post(port, kFirst);
    Post(port, kSecond);
    Post(port, kThird);
    ASSERT_TRUE(RunEventsUntil([&window] { return window.depth == 0 && window.noted.size() >= 3; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(window.noted.size(), 3u);
    EXPECT_EQ(window.noted[0].message, kFirst);
    EXPECT_EQ(window.noted[1].message, kSecond);
    EXPECT_EQ(window.noted[2].message, kThird);
    EXPECT_EQ(window.noted[1].depth, 1);
    EXPECT_EQ(window.noted[2].depth, 1);
}

TEST(WindowMessagePort, NothingArrivesOnceDetached)
{
    NotingWindow window;
    WindowMessagePort port(&window);
    Post(port, BQ_MSG_NOTIFY, 1);
    ASSERT_TRUE(RunEventsUntil([&window] { return window.noted.size() == 1; }));
    // One posted before the detach but not handed over yet, one after it.
    Post(port, BQ_MSG_NOTIFY, 2);
    port.detach();
    Post(port, BQ_MSG_NOTIFY, 3);
    const QDeadlineTimer settle(static_cast<qint64>(velmoratest::ScaledMs(200)));
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(window.noted.size(), 1u);
}

}  // namespace
