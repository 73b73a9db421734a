#include "outputqueue.h"

// Standard library
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ostrik {

namespace {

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

std::vector<std::string> SplitOutputText(std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    auto flush = [&lines](std::string &line) {
        std::string_view rest = line;
        while (rest.size() > kLineTextMax) {
            const std::size_t cut = CutPoint(rest);
            lines.emplace_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
        }
        lines.emplace_back(rest);
        line.clear();
    };
    for (const char c : text) {
        if (c == '\n')
            flush(current);
        else if (c != '\0' && c != '\r')
            current.push_back(c);
    }
    flush(current);
    return lines;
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
    Queue &queue = queues_[static_cast<std::size_t>(kind)];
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
