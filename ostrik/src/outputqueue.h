// The lines a running macro prints, queued per output kind until the macro window fetches
// them. Each kind holds a bounded number of lines: when a macro prints faster than the
// window takes them, the oldest go and the next fetch says how many went, or, where every
// line must arrive (the command line writing to a file), the macro waits until there is room.
// A printed text is cut into lines as they enter the queue, so the queues never hold more
// than their bound whatever one print holds: at most 1000 lines of at most 263 bytes per
// kind, under 2 MiB for the six kinds. Every line carries its number within its kind and the
// milliseconds since Execute, which the first 8 bytes of the output buffer hand on.
#pragma once

// Standard library
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ostrik {

// Longest text of one fetched line: the 272-byte buffer less the 8-byte head and the NUL.
inline constexpr std::size_t kLineTextMax = 272 - 8 - 1;
inline constexpr std::size_t kDefaultLineBound = 1000;

// Cuts a printed text into output lines, one at a time: at every line feed, and into pieces of
// at most kLineTextMax bytes (never inside a UTF-8 sequence). NUL and carriage returns are
// dropped. An empty text gives one empty line. The text must outlive the splitter.
class OutputLineSplitter {
public:
    explicit OutputLineSplitter(std::string_view text) : rest_(text) {}

    // The next line into `line`; false when the text has no more.
    bool next(std::string &line);

private:
    std::string_view rest_;
    std::string carry_;  // the start of the next piece of a line that was cut
    bool done_ = false;
};

// What a line does that finds its kind's queue full.
enum class FullQueue {
    DropOldest,  // the oldest line goes and is counted
    Wait,        // the caller waits until a fetch makes room
};

class OutputQueues {
public:
    explicit OutputQueues(std::size_t boundPerKind = kDefaultLineBound);

    static bool ValidKind(std::int32_t kind);

    // Cuts `text` into lines and queues them under `kind`, calling `post` (with no lock of the
    // queues held) once for every line the window must be told about (see push()). With
    // FullQueue::DropOldest only the lines that can stay are made. Returns false, with the
    // text queued in part, when `stop` was set meanwhile.
    bool pushText(std::int32_t kind, std::uint32_t ms, std::string_view text, FullQueue whenFull,
                  const std::atomic<bool> &stop, const std::function<void()> &post);
    // Lets every wait of pushText() see its `stop`, which the caller has set.
    void wake();

    // Queues one line (at most kLineTextMax bytes; longer text is cut). True when the caller
    // should post the kind's window message: one message per line the window has not been
    // told about yet, so the messages in flight never exceed the lines that wait.
    bool push(std::int32_t kind, std::uint32_t ms, std::string_view text);

    // Takes the oldest line of `kind` into `buffer` (272 bytes): uint32 line number and
    // uint32 milliseconds (little-endian), then the NUL-terminated text. After a drop, the
    // first fetch gives "(N earlier lines dropped)" under the number of the last one dropped.
    bool fetch(std::int32_t kind, std::uint8_t *buffer);

    // Forgets every line and starts the numbering again (a new run).
    void clear();

    std::size_t waiting(std::int32_t kind) const;
    std::uint64_t droppedTotal(std::int32_t kind) const;

private:
    struct Line {
        std::uint32_t number;
        std::uint32_t ms;
        std::string text;
    };
    struct Queue {
        std::deque<Line> lines;
        std::uint32_t nextNumber = 1;
        std::uint64_t droppedSinceFetch = 0;
        std::uint64_t droppedTotal = 0;
        std::uint32_t lastDroppedNumber = 0;
        std::uint32_t lastDroppedMs = 0;
        std::size_t announced = 0;  // posted messages not yet answered by a fetch
    };

    std::size_t available(const Queue &queue) const;
    bool pushLocked(Queue &queue, std::uint32_t ms, std::string_view text);
    // Counts `lines` lines that went before they were queued, with the whole queue.
    bool dropAllLocked(Queue &queue, std::uint64_t lines, std::uint32_t ms);
    bool pushDroppingOldest(std::int32_t kind, std::uint32_t ms, std::string_view text,
                            const std::atomic<bool> &stop, const std::function<void()> &post);
    bool pushWaiting(std::int32_t kind, std::uint32_t ms, std::string_view text,
                     const std::atomic<bool> &stop, const std::function<void()> &post);

    const std::size_t bound_;
    mutable std::mutex mutex_;
    std::condition_variable room_;  // a fetch took a line, or wake()
    std::array<Queue, 11> queues_;  // guarded by mutex_; index = kind; 1, 2, 6, 7, 8, 9 are used
};

}  // namespace ostrik
