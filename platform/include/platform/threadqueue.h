// Thread message queues: the worker's BQ_MSG_WORKER_START, _COMMAND and _QUIT arrive through
// these.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

using ThreadId = std::uint32_t;

struct ThreadMessage {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// A thread with a message queue. The queue exists before `body` runs, so messages posted
// right after start returns are kept; it is removed when `body` returns, and posting to the
// thread fails from then on. The thread identifier is never 0.
class Thread {
public:
    Thread();
    ~Thread();  // joins if still joinable
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    bool start(std::function<void()> body);  // false when the thread cannot be created
    ThreadId id() const { return id_; }
    // Waits at most timeoutMs for the thread to end; true when it has ended (and is joined).
    // A time-out of 0xFFFFFFFF waits without limit. A thread never started counts as ended.
    bool waitForEnd(std::uint32_t timeoutMs);
    bool running() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    ThreadId id_ = 0;
};

// The calling thread's identifier; threads not started by Thread get one on first use. Their
// queue is made on their first Peek or Get (until then posting to them fails), and removed
// when they end.
ThreadId CurrentThreadId();
// Posts to a thread's queue; false when the thread has no queue (ended or unknown).
bool PostThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);
// Takes the oldest message in [first, last] of the calling thread's queue without waiting;
// messages outside the range stay queued. first = last = 0 takes any message.
bool PeekThreadMessage(ThreadMessage &out, std::uint32_t first, std::uint32_t last);
// Waits for a message in [first, last] of the calling thread's queue. False on failure.
bool GetThreadMessage(ThreadMessage &out, std::uint32_t first, std::uint32_t last);

inline constexpr std::uint32_t kWaitWithoutLimit = 0xFFFFFFFF;
// Waits until a message in [first, last] is queued for the calling thread, at most
// `timeoutUs` microseconds (kWaitWithoutLimit: no limit), without taking it. True when one is
// queued. A thread rests here without spinning, and a post wakes it at once.
bool WaitForThreadMessage(std::uint32_t first, std::uint32_t last, std::uint32_t timeoutUs);
// Ends the thread's wait in WaitForThreadMessage without a message, or, when it is not
// waiting, its next such wait at once: for another thread that feeds what the waiting one
// waits for (a card's fields arriving from a live stream). The wait then returns false unless
// a message in its range is queued. False when the thread has no queue.
bool WakeThread(ThreadId thread);

}  // namespace platform
