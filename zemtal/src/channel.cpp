// The two-way channel: commands from the caller to the worker thread, notifications from the
// worker to the caller's window. Each direction is a FIFO of message copies under its own
// mutex (the notifications kept as differences from the one before, NotificationQueue); the wake-up message is posted after the copy is queued and outside the lock, so a
// receiver woken by it always finds its message. The caller takes notifications in batches:
// it moves every queued one to a queue of its own under one lock and takes them from there
// one by one without it, so the worker, which may post hundreds of thousands a second, seldom
// finds the lock held.

// Contracts
#include "zemtal.h"

// Project
#include "export.h"
#include "messagequeue.h"
#include "notificationqueue.h"
#include "platform/debug.h"
#include "platform/threadqueue.h"

// Standard library
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

// Below this many waiting messages nothing is ever refused or dropped, whatever the depth.
constexpr std::size_t MinimumLimit = 65536;
// The frame notification; every other notification code reports a state change.
constexpr std::int32_t FrameNotification = 1;
// A drop is written to the debug output the first time and then every this many drops.
constexpr std::uint64_t DropReportInterval = 1000;
// Tries at the notification lock before the sender sleeps on it: the caller holds it only
// for the moment of a swap.
constexpr unsigned SenderLockSpins = 1000;

struct Direction {
    explicit Direction(std::size_t messageSize) : queue(messageSize) {}
    std::mutex mutex;
    zemtal::MessageQueue queue;
};

// Each notification is kept as its difference from the one before (NotificationQueue).
struct NotificationDirection {
    explicit NotificationDirection(std::size_t messageSize)
        : encoder(messageSize),
          decoder(messageSize),
          queue(encoder.maxEncodedSize()),
          taken(encoder.maxEncodedSize())
    {
    }
    std::mutex mutex;
    // The sender's side, under `mutex`.
    zemtal::MessageEncoder encoder;
    // The caller's side, only its thread uses it.
    zemtal::MessageDecoder decoder;
    zemtal::NotificationQueue queue;
    // The caller's batch, moved out of `queue` in one step; only the caller's thread uses it.
    zemtal::NotificationQueue taken;
    // Messages in `queue` and `taken` together: what the limit counts.
    std::atomic<std::size_t> waiting{0};
};

std::int32_t CodeOf(const void *message)
{
    std::int32_t code = 0;
    std::memcpy(&code, message, sizeof code);
    return code;
}

}  // namespace

struct ZemtalChannel {
    ZemtalChannel(const char *channelName, NotifyWindow *window, std::uint32_t worker,
                  std::uint32_t workerMsg, std::uint32_t notifyMsg, std::uint32_t size,
                  std::int32_t depth)
        : name(channelName != nullptr ? channelName : ""),
          notifyWindow(window),
          workerThreadId(worker),
          workerMessage(workerMsg),
          notifyMessage(notifyMsg),
          messageSize(size),
          limit(std::max<std::size_t>(depth > 0 ? static_cast<std::size_t>(depth) : 0,
                                      MinimumLimit)),
          commands(size),
          notifications(size)
    {
    }

    const std::string name;
    NotifyWindow *const notifyWindow;  // the caller's; must outlive the channel
    const std::uint32_t workerThreadId;
    const std::uint32_t workerMessage;
    const std::uint32_t notifyMessage;
    const std::uint32_t messageSize;
    const std::size_t limit;  // messages waiting per direction before refusing or dropping
    Direction commands;
    NotificationDirection notifications;
    std::atomic<std::uint64_t> dropped{0};
};

namespace {

bool Usable(const ZemtalChannel *channel, const void *message, std::uint32_t size)
{
    return channel != nullptr && message != nullptr && size == channel->messageSize;
}

// False when the queue could not grow; the message is then not queued.
bool Push(zemtal::MessageQueue &queue, const void *message)
{
    try {
        queue.push(message);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Locks `mutex` for the worker, which must not sleep for the caller's short hold: a sleeping
// thread may be let on the processor again a millisecond late or more, in which a fast bus
// fills the card's field buffer.
void LockForSender(std::mutex &mutex)
{
    for (unsigned spin = 0; spin < SenderLockSpins; ++spin) {
        if (mutex.try_lock())
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    mutex.lock();
}

std::int32_t Take(Direction &direction, void *buffer)
{
    std::lock_guard lock(direction.mutex);
    return direction.queue.pop(buffer) ? 1 : 0;
}

std::int32_t TakeFromBatch(NotificationDirection &direction, void *buffer)
{
    if (direction.taken.empty()) {
        std::lock_guard lock(direction.mutex);
        direction.taken.swap(direction.queue);
    }
    const unsigned char *record = direction.taken.front();
    if (record == nullptr)
        return 0;
    direction.taken.pop(direction.decoder.decode(record, buffer));
    direction.waiting.fetch_sub(1, std::memory_order_relaxed);
    return 1;
}

}  // namespace

extern "C" {

// Messages start with an int32 code (the notification rule reads it), so they are at least
// four bytes long. The worker thread must exist: the channel wakes it for every command.
ZEMTAL_EXPORT ZemtalChannel *CreateChannel(
    const char *name, NotifyWindow *notifyWindow, uint32_t workerThreadId,
    uint32_t workerMessage, uint32_t notifyMessage, uint32_t messageSize, int32_t depth)
{
    if (messageSize < sizeof(std::int32_t) || workerThreadId == 0)
        return nullptr;
    return new (std::nothrow) ZemtalChannel(name, notifyWindow, workerThreadId, workerMessage,
                                            notifyMessage, messageSize, depth);
}

ZEMTAL_EXPORT int32_t CloseChannel(ZemtalChannel *channel)
{
    if (channel == nullptr)
        return 0;
    delete channel;
    return 1;
}

ZEMTAL_EXPORT int32_t PostCommand(ZemtalChannel *channel,
                                                           const void *message, uint32_t size)
{
    if (!Usable(channel, message, size))
        return 0;
    Direction &commands = channel->commands;
    {
        std::lock_guard lock(commands.mutex);
        if (commands.queue.size() >= channel->limit)
            return 0;
        if (!Push(commands.queue, message))
            return 0;
    }
    if (platform::PostThreadMessage(channel->workerThreadId, channel->workerMessage, 0, 0))
        return 1;
    // The worker has no queue any more: nobody will take the command, so withdraw it. Only
    // this sender appends, so the newest message is ours unless the worker already took
    // everything, in which case it was delivered after all.
    std::lock_guard lock(commands.mutex);
    return commands.queue.dropNewest() ? 0 : 1;
}

ZEMTAL_EXPORT int32_t TakeCommand(ZemtalChannel *channel,
                                                           void *buffer, uint32_t size)
{
    if (!Usable(channel, buffer, size))
        return 0;
    return Take(channel->commands, buffer);
}

ZEMTAL_EXPORT int32_t PostNotification(ZemtalChannel *channel,
                                                                const void *message,
                                                                uint32_t size)
{
    if (!Usable(channel, message, size))
        return 0;
    NotificationDirection &notifications = channel->notifications;
    // Past the limit only frames are dropped: a status notification (capture stopped, sending
    // ended, card error) changes what the caller shows and must arrive. Only this thread adds
    // to `waiting`, so it never counts fewer than are waiting.
    const std::size_t waiting = notifications.waiting.load(std::memory_order_relaxed);
    if (waiting >= channel->limit && CodeOf(message) == FrameNotification) {
        const std::uint64_t count = channel->dropped.fetch_add(1) + 1;
        if (count == 1 || count % DropReportInterval == 0)
            platform::DebugOutput("zemtal: channel \"%s\": %zu notifications waiting, "
                                  "frame notification dropped (%llu dropped so far)",
                                  channel->name.c_str(), waiting,
                                  static_cast<unsigned long long>(count));
        return 0;
    }
    {
        LockForSender(notifications.mutex);
        std::lock_guard lock(notifications.mutex, std::adopt_lock);
        unsigned char *room = notifications.queue.reserve();
        if (room == nullptr)
            return 0;
        notifications.queue.commit(notifications.encoder.encode(message, room));
        // Counted before the caller can take it.
        notifications.waiting.fetch_add(1, std::memory_order_relaxed);
    }
    NotifyWindow *window = channel->notifyWindow;
    if (window != nullptr && window->post != nullptr)
        window->post(window->context, channel->notifyMessage, 0, 0);
    return 1;
}

ZEMTAL_EXPORT int32_t TakeNotification(ZemtalChannel *channel,
                                                                void *buffer, uint32_t size)
{
    if (!Usable(channel, buffer, size))
        return 0;
    return TakeFromBatch(channel->notifications, buffer);
}

ZEMTAL_EXPORT uint64_t DroppedNotifications(
    const ZemtalChannel *channel)
{
    return channel != nullptr ? channel->dropped.load() : 0;
}

}  // extern "C"
