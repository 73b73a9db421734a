// The timers of a running macro (every, after): which is due next and when. Times are the
// run's milliseconds since Execute; the handler itself is whatever the caller keeps under the
// timer's reference.
#pragma once

// Standard library
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrik {

class TimerList {
public:
    static constexpr std::size_t kMaxTimers = 1000;

    struct Timer {
        std::int64_t id;
        std::int64_t due;     // ms since Execute
        std::int64_t period;  // 0 = once (after)
        int handler;          // the caller's reference to the handler
    };

    // Adds a timer first due at `now + delay`; `period` 0 makes it a one-shot. Nothing when
    // kMaxTimers are already set.
    std::optional<std::int64_t> add(std::int64_t now, std::int64_t delay, std::int64_t period,
                                    int handler);
    // Removes a timer; its handler reference, when it had one, goes to `handler`.
    bool cancel(std::int64_t id, int *handler = nullptr);

    // The next timer due at or before `now`, earliest first (ties in the order they were
    // set). A periodic timer is set to its next period on the grid of its first due time;
    // periods missed entirely are skipped. A one-shot is removed (its reference is the
    // caller's to release).
    std::optional<Timer> takeDue(std::int64_t now);
    std::optional<std::int64_t> nextDue() const;
    bool empty() const { return timers_.empty(); }
    std::size_t size() const { return timers_.size(); }
    std::vector<int> handlers() const;

private:
    std::vector<Timer> timers_;
    std::int64_t nextId_ = 1;
};

}  // namespace ostrik
