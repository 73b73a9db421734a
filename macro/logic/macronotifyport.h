// The window the macro engine posts to. Each of the macro window's messages
// (kFirstMacroMessage to kLastMacroMessage) sets a pending bit; only a post that finds no bit
// set wakes the window, so a macro that prints in a loop costs the window one wake-up per
// round of draining, never an event per line. The engine's thread posts; the user-interface thread takes the bits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "brondel.h"

namespace velmora {

class MacroNotifyPort {
public:
    // Called on the posting thread; it must hand the wake-up to the window's own thread.
    using Wake = std::function<void()>;

    explicit MacroNotifyPort(Wake wake);
    ~MacroNotifyPort();
    MacroNotifyPort(const MacroNotifyPort &) = delete;
    MacroNotifyPort &operator=(const MacroNotifyPort &) = delete;

    NotifyWindow *notifyWindow() { return &window_; }

    // The bit of a message number; 0 for a number that is not the macro window's.
    static std::uint32_t bitOf(std::uint32_t message);
    bool pending(std::uint32_t message) const { return (pending_.load() & bitOf(message)) != 0; }

    // Takes and clears the pending bits.
    std::uint32_t takePending() { return pending_.exchange(0); }
    // Puts taken bits back without a wake-up (the end of a run whose output is still being
    // drained, handled when the output is done).
    void keep(std::uint32_t bits) { pending_.fetch_or(bits); }
    // Clears bits without handling them (the end of a run that the window already ended).
    void forget(std::uint32_t bits) { pending_.fetch_and(~bits); }
    // Later posts set no bit and wake nobody.
    void detach();

private:
    static void post(void *context, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam);

    NotifyWindow window_;
    std::atomic<std::uint32_t> pending_{0};
    std::mutex mutex_;  // guards wake_ against detach()
    Wake wake_;
};

}  // namespace velmora
