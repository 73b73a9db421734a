#include "outputqueue.h"

// Standard library
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ostrik {

namespace {

// Lines cut between two looks at the stop flag.
constexpr std::uint64_t kLinesPerLook = 65536;

bool Continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Where to cut `line` so that the piece holds at most kLineTextMax bytes and no part of a
// UTF-8 sequence; a run of continuation bytes that long is cut anywhere.
std::size_t CutPoint(std::string_view line)
{
    std::size_t cut = kLineTextMax;
    while (cut > 0 && Continuation(static_cast<unsigned char>(line[cut])))
        --cut;
    return cut > 0 ? cut : kLineTextMax;
}

void PutUint32(std::uint8_t *at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

bool OutputLineSplitter::next(std::string &line)
{
    if (done_)
        return false;
    line.assign(carry_);
    carry_.clear();
    while (!rest_.empty()) {
        const char c = rest_.front();
        rest_.remove_prefix(1);
        if (c == '\n')
            return true;
        if (c == '\0' || c == '\r')
            continue;
        line.push_back(c);
        if (line.size() > kLineTextMax) {
            // Too long by one: cut, and what follows the cut starts the next piece.
            const std::size_t cut = CutPoint(line);
            carry_.assign(line, cut);
            line.resize(cut);
            return true;
        }
    }
    done_ = true;
    return true;
}

OutputQueues::OutputQueues(std::size_t boundPerKind) : bound_(std::max<std::size_t>(boundPerKind, 1))
{
}

bool OutputQueues::ValidKind(std::int32_t kind)
{
    return kind == 1 || kind == 2 || (kind >= 6 && kind <= 9);
}

std::size_t OutputQueues::available(const Queue &queue) const
{
    return queue.lines.size() + (queue.droppedSinceFetch > 0 ? 1 : 0);
}

bool OutputQueues::push(std::int32_t kind, std::uint32_t ms, std::string_view text)
{
    if (!ValidKind(kind))
        return false;
    std::lock_guard lock(mutex_);
    return pushLocked(queues_[static_cast<std::size_t>(kind)], ms, text);
}

bool OutputQueues::pushLocked(Queue &queue, std::uint32_t ms, std::string_view text)
{
    if (queue.lines.size() >= bound_) {
        const Line &oldest = queue.lines.front();
        queue.lastDroppedNumber = oldest.number;
        queue.lastDroppedMs = oldest.ms;
        ++queue.droppedSinceFetch;
        ++queue.droppedTotal;
        queue.lines.pop_front();
    }
    queue.lines.push_back(Line{queue.nextNumber++, ms, std::string(text.substr(0, kLineTextMax))});
    if (queue.announced >= available(queue))
        return false;
    ++queue.announced;
    return true;
}

bool OutputQueues::dropAllLocked(Queue &queue, std::uint64_t lines, std::uint32_t ms)
{
    const std::uint64_t dropped = queue.lines.size() + lines;
    queue.lines.clear();
    queue.nextNumber += static_cast<std::uint32_t>(lines);
    queue.lastDroppedNumber = queue.nextNumber - 1;
    queue.lastDroppedMs = ms;
    queue.droppedSinceFetch += dropped;
    queue.droppedTotal += dropped;
    if (queue.announced >= available(queue))
        return false;
    ++queue.announced;
    return true;
}

bool OutputQueues::pushText(std::int32_t kind, std::uint32_t ms, std::string_view text,
                            FullQueue whenFull, const std::atomic<bool> &stop,
                            const std::function<void()> &post)
{
    if (!ValidKind(kind))
        return true;
    return whenFull == FullQueue::Wait ? pushWaiting(kind, ms, text, stop, post)
                                       : pushDroppingOldest(kind, ms, text, stop, post);
}

bool OutputQueues::pushDroppingOldest(std::int32_t kind, std::uint32_t ms, std::string_view text,
                                      const std::atomic<bool> &stop,
                                      const std::function<void()> &post)
{
    // A first pass counts the lines; of a text longer than the bound only its last lines are
    // made, the others are counted as dropped.
    std::string line;
    std::uint64_t count = 0;
    for (OutputLineSplitter counter(text); counter.next(line);) {
        if (++count % kLinesPerLook == 0 && stop.load(std::memory_order_relaxed))
            return false;
    }
    const std::uint64_t skipped = count > bound_ ? count - bound_ : 0;
    OutputLineSplitter splitter(text);
    if (skipped > 0) {
        for (std::uint64_t i = 0; i < skipped && splitter.next(line); ++i) {
            if ((i + 1) % kLinesPerLook == 0 && stop.load(std::memory_order_relaxed))
                return false;
        }
        bool tell = false;
        {
            std::lock_guard lock(mutex_);
            tell = dropAllLocked(queues_[static_cast<std::size_t>(kind)], skipped, ms);
        }
        if (tell)
            post();
    }
    while (splitter.next(line)) {
        bool tell = false;
        {
            std::lock_guard lock(mutex_);
            tell = pushLocked(queues_[static_cast<std::size_t>(kind)], ms, line);
        }
        if (tell)
            post();
    }
    return !stop.load(std::memory_order_relaxed);
}

bool OutputQueues::pushWaiting(std::int32_t kind, std::uint32_t ms, std::string_view text,
                               const std::atomic<bool> &stop, const std::function<void()> &post)
{
    std::string line;
    for (OutputLineSplitter splitter(text); splitter.next(line);) {
        bool tell = false;
        {
            std::unique_lock lock(mutex_);
            Queue &queue = queues_[static_cast<std::size_t>(kind)];
            room_.wait(lock, [&] {
                return queue.lines.size() < bound_ || stop.load(std::memory_order_relaxed);
            });
            if (stop.load(std::memory_order_relaxed))
                return false;
            tell = pushLocked(queue, ms, line);
        }
        if (tell)
            post();
    }
    return true;
}

void OutputQueues::wake()
{
    // Taken so that a wait that has just found `stop` clear is already waiting.
    { std::lock_guard lock(mutex_); }
    room_.notify_all();
}

bool OutputQueues::fetch(std::int32_t kind, std::uint8_t *buffer)
{
    if (!ValidKind(kind) || buffer == nullptr)
        return false;
    std::lock_guard lock(mutex_);
    Queue &queue = queues_[static_cast<std::size_t>(kind)];
    if (queue.announced > 0)
        --queue.announced;
    std::uint32_t number = 0, ms = 0;
    std::string text;
    if (queue.droppedSinceFetch > 0) {
        char notice[64];
        std::snprintf(notice, sizeof notice, "(%llu earlier lines dropped)",
                      static_cast<unsigned long long>(queue.droppedSinceFetch));
        number = queue.lastDroppedNumber;
        ms = queue.lastDroppedMs;
        text = notice;
        queue.droppedSinceFetch = 0;
    } else if (!queue.lines.empty()) {
        Line &line = queue.lines.front();
        number = line.number;
        ms = line.ms;
        text = std::move(line.text);
        queue.lines.pop_front();
        room_.notify_all();
    } else {
        return false;
    }
    PutUint32(buffer, number);
    PutUint32(buffer + 4, ms);
    std::memcpy(buffer + 8, text.data(), text.size());
    buffer[8 + text.size()] = 0;
    return true;
}

void OutputQueues::clear()
{
    std::lock_guard lock(mutex_);
    for (Queue &queue : queues_)
        queue = Queue{};
}

std::size_t OutputQueues::waiting(std::int32_t kind) const
{
    if (!ValidKind(kind))
        return 0;
    std::lock_guard lock(mutex_);
    return available(queues_[static_cast<std::size_t>(kind)]);
}

std::uint64_t OutputQueues::droppedTotal(std::int32_t kind) const
{
    if (!ValidKind(kind))
        return 0;
    std::lock_guard lock(mutex_);
    return queues_[static_cast<std::size_t>(kind)].droppedTotal;
}

}  // namespace ostrik
