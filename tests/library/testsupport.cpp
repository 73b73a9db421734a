/*
 * Polls a session for notifications and swaps environment variables for a limited time. Both
 * waiting functions call BQ_RecvFrom and sleep 1 ms when it returns -1, so the worker gets time to
 * run. One stops at a wanted code, the other when the session falls quiet.
 */
#include "../support/testtime.h"
#include "testsupport.h"

// Platform
#include "platform/clock.h"

// Standard library
#include <cstdlib>
#include <cstring>

namespace brondeltest {

Notification WaitForNotification(CardSession *session, std::int32_t code,
                                 std::uint32_t timeoutMs, std::vector<Notification> *before)
{
    const std::uint32_t start = platform::TickCount();
    const std::uint32_t bound = velmoratest::ScaledMs(timeoutMs);
    Notification note{};
    while (platform::TickCount() - start <= bound) {
        note.code = BQ_RecvFrom(session, &note.record);
        if (note.code == code)
            return note;
        if (note.code == -1) {
            platform::SleepMs(1);
            continue;
        }
        if (before != nullptr)
            before->push_back(note);
    }
    // The record may still hold the last notification taken, so the code alone tells a timeout.
    note.code = -1;
    return note;
}

std::vector<Notification> DrainNotifications(CardSession *session, std::uint32_t quietMs)
{
    std::vector<Notification> notes;
    std::uint32_t last = platform::TickCount();
    while (platform::TickCount() - last <= quietMs) {
        Notification note{};
        note.code = BQ_RecvFrom(session, &note.record);
        if (note.code == -1) {
            platform::SleepMs(1);
            continue;
        }
        notes.push_back(note);
        // Restarts the quiet period, so steady traffic keeps this loop going without an upper
        // bound.
        last = platform::TickCount();
    }
    return notes;
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    const char *old = std::getenv(name);
    hadValue_ = old != nullptr;
    // Copied with its terminating zero, because setenv may invalidate the pointer from getenv. An
    // empty old value thus stays distinct from an unset one.
    if (hadValue_)
        old_.assign(old, old + std::strlen(old) + 1);
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (hadValue_)
        ::setenv(name_, old_.data(), 1);
    else
        ::unsetenv(name_);
}

}  // namespace brondeltest
