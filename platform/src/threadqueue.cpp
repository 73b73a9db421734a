#include "platform/threadqueue.h"

// Standard library
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace platform {

namespace {

// One thread's queue. `closed` is set when the thread ends, under the queue's own lock, so a
// post either lands before the end or fails.
struct MessageQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<ThreadMessage> messages;
    // messages.size(), also readable without the lock: a worker peeks once per pass of its
    // loop, and most passes find nothing.
    std::atomic<std::size_t> count{0};
    bool closed = false;
    // The range the owner is blocked on in GetThreadMessage, so that a post outside it
    // does not wake the owner for nothing.
    bool waiting = false;
    std::uint32_t waitFirst = 0;
    std::uint32_t waitLast = 0;
    // WakeThread was called: the owner's next (or present) WaitForThreadMessage ends.
    bool woken = false;
};

struct QueueRegistry {
    std::mutex mutex;
    std::unordered_map<ThreadId, std::shared_ptr<MessageQueue>> byThread;
};

QueueRegistry &Queues()
{
    // Never destroyed: threads may still end (and unregister) during static destruction.
    static QueueRegistry *registry = new QueueRegistry;
    return *registry;
}

std::atomic<ThreadId> nextThreadId{1};

ThreadId NewThreadId()
{
    ThreadId id = 0;
    while (id == 0)
        id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return id;
}

void RegisterQueue(ThreadId id, const std::shared_ptr<MessageQueue> &queue)
{
    QueueRegistry &registry = Queues();
    std::lock_guard lock(registry.mutex);
    registry.byThread[id] = queue;
}

void RemoveQueue(ThreadId id, MessageQueue &queue)
{
    {
        QueueRegistry &registry = Queues();
        std::lock_guard lock(registry.mutex);
        registry.byThread.erase(id);
    }
    std::lock_guard lock(queue.mutex);
    queue.closed = true;
    queue.messages.clear();
    queue.count.store(0, std::memory_order_release);
}

// The calling thread's identity and queue. For threads not started by Thread the queue is
// made lazily and removed by this object's destructor when the thread ends.
struct CurrentThread {
    ThreadId id = 0;
    std::shared_ptr<MessageQueue> queue;
    bool lazyQueue = false;

    ~CurrentThread();
};

thread_local CurrentThread current;
// current.queue.get(), kept beside it: a plain pointer needs none of the checks that reaching
// `current` takes, and a worker looks at its queue once per pass of its loop.
thread_local MessageQueue *currentQueue = nullptr;

CurrentThread::~CurrentThread()
{
    currentQueue = nullptr;
    if (lazyQueue && queue)
        RemoveQueue(id, *queue);
}

MessageQueue &OwnQueue()
{
    if (currentQueue != nullptr)
        return *currentQueue;
    if (!current.queue) {
        current.queue = std::make_shared<MessageQueue>();
        current.lazyQueue = true;
        RegisterQueue(CurrentThreadId(), current.queue);
    }
    currentQueue = current.queue.get();
    return *currentQueue;
}

bool InRange(const ThreadMessage &message, std::uint32_t first, std::uint32_t last)
{
    if (first == 0 && last == 0)
        return true;
    return message.message >= first && message.message <= last;
}

// Removes the oldest message in range into `out`; the queue's lock is held by the caller.
bool TakeInRange(MessageQueue &queue, ThreadMessage &out, std::uint32_t first,
                 std::uint32_t last)
{
    const auto found = std::find_if(queue.messages.begin(), queue.messages.end(),
                                    [&](const ThreadMessage &m) { return InRange(m, first, last); });
    if (found == queue.messages.end())
        return false;
    out = *found;
    queue.messages.erase(found);
    queue.count.store(queue.messages.size(), std::memory_order_release);
    return true;
}

}  // namespace

struct Thread::State {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
};

Thread::Thread() = default;

Thread::~Thread()
{
    if (state_ && state_->thread.joinable())
        state_->thread.join();
}

bool Thread::start(std::function<void()> body)
{
    if (state_ && state_->thread.joinable())
        return false;
    auto state = std::make_unique<State>();
    const ThreadId id = NewThreadId();
    auto queue = std::make_shared<MessageQueue>();
    RegisterQueue(id, queue);

    State *shared = state.get();
    try {
        state->thread = std::thread([shared, id, queue, body = std::move(body)] {
            current.id = id;
            current.queue = queue;
            currentQueue = queue.get();
            try {
                body();
            } catch (const std::exception &error) {
                std::fprintf(stderr, "thread %u ended by an exception: %s\n", id, error.what());
            } catch (...) {
                std::fprintf(stderr, "thread %u ended by an exception\n", id);
            }
            RemoveQueue(id, *queue);
            currentQueue = nullptr;
            current.queue.reset();
            std::lock_guard lock(shared->mutex);
            shared->ended = true;
            shared->endedChanged.notify_all();
        });
    } catch (const std::system_error &) {
        RemoveQueue(id, *queue);
        return false;
    }
    state_ = std::move(state);
    id_ = id;
    return true;
}

bool Thread::waitForEnd(std::uint32_t timeoutMs)
{
    if (!state_)
        return true;
    {
        std::unique_lock lock(state_->mutex);
        const auto ended = [this] { return state_->ended; };
        if (timeoutMs == std::numeric_limits<std::uint32_t>::max())
            state_->endedChanged.wait(lock, ended);
        else if (!state_->endedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended))
            return false;
    }
    if (state_->thread.joinable())
        state_->thread.join();
    return true;
}

bool Thread::running() const
{
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return !state_->ended;
}

ThreadId CurrentThreadId()
{
    if (current.id == 0)
        current.id = NewThreadId();
    return current.id;
}

namespace {

std::shared_ptr<MessageQueue> QueueOf(ThreadId thread)
{
    QueueRegistry &registry = Queues();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.byThread.find(thread);
    return found == registry.byThread.end() ? nullptr : found->second;
}

}  // namespace

bool PostThreadMessage(ThreadId thread, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam)
{
    const std::shared_ptr<MessageQueue> queue = QueueOf(thread);
    if (!queue)
        return false;
    const ThreadMessage posted{message, wParam, lParam};
    bool wake = false;
    {
        std::lock_guard lock(queue->mutex);
        if (queue->closed)
            return false;
        queue->messages.push_back(posted);
        queue->count.store(queue->messages.size(), std::memory_order_release);
        wake = queue->waiting && InRange(posted, queue->waitFirst, queue->waitLast);
    }
    if (wake)
        queue->arrived.notify_all();
    return true;
}

bool PeekThreadMessage(ThreadMessage &out, std::uint32_t first, std::uint32_t last)
{
    MessageQueue &queue = OwnQueue();
    // An empty queue needs no lock: a message posted meanwhile is found by the next peek, as
    // it would be had it come just after this one.
    if (queue.count.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard lock(queue.mutex);
    return TakeInRange(queue, out, first, last);
}

bool GetThreadMessage(ThreadMessage &out, std::uint32_t first, std::uint32_t last)
{
    MessageQueue &queue = OwnQueue();
    std::unique_lock lock(queue.mutex);
    queue.waitFirst = first;
    queue.waitLast = last;
    queue.waiting = true;
    queue.arrived.wait(lock, [&] { return TakeInRange(queue, out, first, last); });
    queue.waiting = false;
    return true;
}

bool WaitForThreadMessage(std::uint32_t first, std::uint32_t last, std::uint32_t timeoutUs)
{
    MessageQueue &queue = OwnQueue();
    std::unique_lock lock(queue.mutex);
    const auto queued = [&] {
        return std::any_of(queue.messages.begin(), queue.messages.end(),
                           [&](const ThreadMessage &m) { return InRange(m, first, last); });
    };
    const auto ended = [&] { return queue.woken || queued(); };
    if (ended() || timeoutUs == 0) {
        queue.woken = false;
        return queued();
    }
    queue.waitFirst = first;
    queue.waitLast = last;
    queue.waiting = true;
    if (timeoutUs == kWaitWithoutLimit)
        queue.arrived.wait(lock, ended);
    else
        queue.arrived.wait_for(lock, std::chrono::microseconds(timeoutUs), ended);
    queue.waiting = false;
    queue.woken = false;
    return queued();
}

bool WakeThread(ThreadId thread)
{
    const std::shared_ptr<MessageQueue> queue = QueueOf(thread);
    if (!queue)
        return false;
    bool wake = false;
    {
        std::lock_guard lock(queue->mutex);
        if (queue->closed)
            return false;
        queue->woken = true;
        wake = queue->waiting;
    }
    if (wake)
        queue->arrived.notify_all();
    return true;
}

}  // namespace platform
