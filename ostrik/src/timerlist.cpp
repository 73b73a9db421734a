#include "timerlist.h"

// Standard library
#include <algorithm>

namespace ostrik {

std::optional<std::int64_t> TimerList::add(std::int64_t now, std::int64_t delay,
                                           std::int64_t period, int handler)
{
    if (timers_.size() >= kMaxTimers)
        return std::nullopt;
    const std::int64_t id = nextId_++;
    timers_.push_back(Timer{id, now + std::max<std::int64_t>(delay, 0), std::max<std::int64_t>(period, 0), handler});
    return id;
}

bool TimerList::cancel(std::int64_t id, int *handler)
{
    const auto it = std::find_if(timers_.begin(), timers_.end(),
                                 [id](const Timer &t) { return t.id == id; });
    if (it == timers_.end())
        return false;
    if (handler != nullptr)
        *handler = it->handler;
    timers_.erase(it);
    return true;
}

std::optional<TimerList::Timer> TimerList::takeDue(std::int64_t now)
{
    auto earliest = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->due <= now && (earliest == timers_.end() || it->due < earliest->due))
            earliest = it;
    }
    if (earliest == timers_.end())
        return std::nullopt;
    const Timer due = *earliest;
    if (earliest->period == 0) {
        timers_.erase(earliest);
    } else {
        earliest->due += earliest->period;
        if (earliest->due <= now)
            earliest->due += ((now - earliest->due) / earliest->period + 1) * earliest->period;
    }
    return due;
}

std::optional<std::int64_t> TimerList::nextDue() const
{
    if (timers_.empty())
        return std::nullopt;
    return std::min_element(timers_.begin(), timers_.end(),
                            [](const Timer &a, const Timer &b) { return a.due < b.due; })
        ->due;
}

std::vector<int> TimerList::handlers() const
{
    std::vector<int> refs;
    for (const Timer &t : timers_)
        refs.push_back(t.handler);
    return refs;
}

}  // namespace ostrik
