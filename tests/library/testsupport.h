// Helpers shared by the library tests: a notify window that counts its posts and waiting for
// notifications through BQ_RecvFrom.
#pragma once

// Own
#include "brondel.h"

// Standard library
#include <atomic>
#include <cstdint>
#include <vector>

namespace brondeltest {

// Counts the window messages the channel posts; every one of them is 1124 here.
struct CountingWindow {
    NotifyWindow window{&CountingWindow::Post, this};
    std::atomic<int> posts{0};
    std::atomic<std::uint32_t> lastMessage{0};

    static void Post(void *context, std::uint32_t message, std::uintptr_t, std::intptr_t)
    {
        auto *self = static_cast<CountingWindow *>(context);
        self->lastMessage.store(message);
        self->posts.fetch_add(1);
    }
};

struct Notification {
    std::int32_t code;
    FrameRecord record;
};

// Takes notifications until one with `code` arrives (returned, and everything before it in
// `before`) or `timeoutMs` (stretched by VELMORA_TEST_TIME_SCALE) pass (code -1).
Notification WaitForNotification(CardSession *session, std::int32_t code,
                                 std::uint32_t timeoutMs = 20000,
                                 std::vector<Notification> *before = nullptr);
// Takes every notification that arrives within `quietMs` of the previous one.
std::vector<Notification> DrainNotifications(CardSession *session, std::uint32_t quietMs = 100);

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool hadValue_;
    std::vector<char> old_;
};

}  // namespace brondeltest
