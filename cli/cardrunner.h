// The card as the commands use it: opens it through the library with the command's card
// options, turns the library's notification posts (made on the worker thread) into wake-ups
// of the main thread, and waits for the next notification, Ctrl-C or a deadline. A post
// wakes the main thread only while it waits: the posts that come while it handles the ones
// before are counted, not signalled, so a busy bus does not cost a system call per frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// Card library
#include "brondel.h"

#include "cardoptions.h"
#include "interruptsignal.h"

namespace velmora::cli {

class CardRunner {
public:
    using Clock = std::chrono::steady_clock;
    // Other: wakeUp() was called (by a thread of the command's own).
    enum class Wake { Notification, Interrupted, Deadline, Other };

    // Messages the channel holds: the analyser's default trace memory of 2000 KBytes in
    // 552-byte records.
    static constexpr std::int32_t kChannelDepth = (2000 * 1024 + 551) / 552;

    explicit CardRunner(CardOptions options);
    ~CardRunner();  // closes the card if it is still open
    CardRunner(const CardRunner &) = delete;
    CardRunner &operator=(const CardRunner &) = delete;

    // Opens the card (BQ_Open in the given trace mode). On failure prints
    // "Korvex Initialize Error!!" on standard error and returns false.
    bool open(std::int32_t traceMode = 0);
    CardSession *session() const { return session_; }
    const CardOptions &options() const { return options_; }

    // Returns Notification as soon as a posted notification has not been received yet,
    // Interrupted after Ctrl-C, Deadline when the deadline (if any) has passed. Waiting
    // notifications come before the deadline: a caller whose notifications may keep coming
    // looks at the time itself after each.
    Wake wait(std::optional<Clock::time_point> deadline);
    // The deadline `seconds` (fractions allowed) from now; none without a time limit.
    static std::optional<Clock::time_point> DeadlineAfter(std::optional<double> seconds);
    bool interrupted() const { return interrupt_ && interrupt_->raised(); }

    // True when a posted notification has not been received yet (wait would return at once).
    bool notificationWaiting();
    // Ends the main thread's present or next wait with Other; any thread may call it.
    void wakeUp();
    // Sleeps `ms`, or until Ctrl-C: gathers the notifications of a busy bus into one wake-up.
    void nap(std::chrono::milliseconds ms);

    // Takes one posted notification with BQ_RecvFrom; call once per Notification wake.
    std::int32_t receive(FrameRecord &record);

    void close();

private:
    static void Post(void *context, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam);
    // Wakes the main thread if it waits.
    void signal();

    CardOptions options_;
    std::unique_ptr<InterruptSignal> interrupt_;
    int wakeFd_ = -1;  // eventfd: written while the main thread waits
    std::atomic<std::uint64_t> posted_{0};  // notifications posted by the worker
    std::uint64_t received_ = 0;            // of them taken with BQ_RecvFrom
    std::atomic<std::uint64_t> wakeUps_{0};
    std::uint64_t wakeUpsSeen_ = 0;
    std::atomic<bool> waiting_{false};
    std::atomic<bool> signalled_{false};  // the eventfd was written during this wait
    NotifyWindow window_{};
    CardSession *session_ = nullptr;
};

}  // namespace velmora::cli
