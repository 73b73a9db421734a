// Capture throughput: frames per second through the whole capture path (simulated card,
// worker, event actions, channel, BQ_RecvFrom on a consumer thread) for frames of 2 and 32
// data bytes, with the start-up actions and with all five actions enabled, and beside it
// the channel alone carrying 560-byte messages from one thread to another.
//
// Loss: the scenarios send one frame every P microseconds of bus time, so consecutive
// frames' time stamps differ by exactly P; a difference of k * P means k - 1 frames were
// lost on the way (card overflow, channel overflow). The channel reference numbers its
// messages.
//
// Usage: bench_capture [SECONDS_PER_CASE [CASE]]   (default 2 seconds, every case)
// CASE runs one case alone, for a profiler: channel, 2, 2-actions, 32, 32-actions.

// Standard library
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// Card library and channel
#include "brondel.h"
#include "zemtal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts posts from the producing thread and hands them to one consumer thread. The
// consumer spins a little before it sleeps, so that a busy stream of posts costs no system
// call per post; a post wakes it only when it really sleeps.
class PostCounter {
public:
    static void Post(void *context, uint32_t, uintptr_t, intptr_t)
    {
        auto *self = static_cast<PostCounter *>(context);
        self->posted_.fetch_add(1);
        if (self->sleeping_.load()) {
            std::lock_guard lock(self->mutex_);
            self->cv_.notify_one();
        }
    }

    // Waits for posts; returns how many arrived since the last call, 0 after the timeout.
    std::uint64_t take(std::chrono::milliseconds timeout)
    {
        for (int spin = 0; spin < 2000; ++spin) {
            if (std::uint64_t n = posted_.exchange(0))
                return n;
            if (spin % 64 == 63)
                std::this_thread::yield();
        }
        std::unique_lock lock(mutex_);
        sleeping_.store(true);
        cv_.wait_for(lock, timeout, [this] { return posted_.load() > 0; });
        sleeping_.store(false);
        return posted_.exchange(0);
    }

    NotifyWindow window() { return NotifyWindow{&PostCounter::Post, this}; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<std::uint64_t> posted_{0};
    std::atomic<bool> sleeping_{false};
};

struct Figures {
    std::uint64_t messages = 0;
    std::uint64_t lost = 0;
    std::uint64_t irregular = 0;  // gaps that are no multiple of the period
    std::map<int, std::uint64_t> reports;  // notifications other than frames
    double seconds = 0;
    double rate() const { return seconds > 0 ? double(messages) / seconds : 0; }
};

// Consumes notifications until `quiet` passes without one after `stopping` was set.
template <typename Take>
void Consume(PostCounter &posts, const bool &stopping, std::mutex &stopMutex, Take take)
{
    for (;;) {
        const std::uint64_t n = posts.take(std::chrono::milliseconds(200));
        if (n == 0) {
            std::lock_guard lock(stopMutex);
            if (stopping)
                return;
            continue;
        }
        for (std::uint64_t i = 0; i < n; ++i)
            take();
    }
}

Figures ChannelAlone(double seconds)
{
    PostCounter posts;
    NotifyWindow window = posts.window();
    ZemtalChannel *channel = CreateChannel("BENCHMS", &window, 1, BQ_MSG_WORKER_COMMAND,
                                           BQ_MSG_NOTIFY, sizeof(CommandMessage), 4096);
    if (!channel) {
        std::fprintf(stderr, "cannot create the channel\n");
        std::exit(1);
    }
    Figures f;
    bool stopping = false;
    std::mutex stopMutex;
    Clock::time_point last;
    const Clock::time_point start = Clock::now();
    std::thread consumer([&] {
        CommandMessage message{};
        std::uint64_t expected = 0;
        Consume(posts, stopping, stopMutex, [&] {
            if (!TakeNotification(channel, &message, sizeof message))
                return;
            std::uint64_t number;
            std::memcpy(&number, message.payload, sizeof number);
            f.lost += number - expected;
            expected = number + 1;
            ++f.messages;
            last = Clock::now();
        });
    });
    CommandMessage message{};
    message.code = BQ_NOTE_FRAME;
    const auto end = start + std::chrono::duration<double>(seconds);
    for (std::uint64_t number = 0;; ++number) {
        if ((number & 1023) == 0 && Clock::now() >= end)
            break;
        std::memcpy(message.payload, &number, sizeof number);
        PostNotification(channel, &message, sizeof message);
    }
    {
        std::lock_guard lock(stopMutex);
        stopping = true;
    }
    consumer.join();
    f.seconds = std::chrono::duration<double>(last - start).count();
    f.lost += DroppedNotifications(channel) > f.lost ? DroppedNotifications(channel) - f.lost : 0;
    CloseChannel(channel);
    return f;
}

TriggerCondition Pattern()
{
    TriggerCondition c{};
    FrameRecord &r = c.frame;
    r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
    std::memset(r.dataMark, ' ', 256);
    return c;
}

EventAction Action(int32_t condition, std::initializer_list<int32_t> slots)
{
    EventAction a{};
    a.enable = 1;
    a.condition = condition;
    for (int32_t &slot : a.event)
        slot = -1;
    int i = 0;
    for (int32_t slot : slots)
        a.event[i++] = slot;
    return a;
}

// Conditions that match every frame of the scenarios (0 to 4) and one that matches none
// (5), so that every action is evaluated on every frame while every frame still passes:
// "Monitor Start" opens the window on the third frame, "Monitor Stop" and "Noise" wait for
// condition 5, "Qualify" and "Highlight" fire.
void EnableFiveActions(CardSession *session, int dataBytes)
{
    TriggerCondition c[6] = {Pattern(), Pattern(), Pattern(), Pattern(), Pattern(), Pattern()};
    c[0].frame.master = 0x190, c[0].frame.masterMark = 'V';
    c[1].frame.slave = 0x440, c[1].frame.slaveMark = 'V';
    c[2].frame.control = 0xF, c[2].frame.controlMark = 'V';
    c[3].frame.size = static_cast<uint8_t>(dataBytes), c[3].frame.sizeMark = 'V';
    c[4].frame.data[0] = 0x11, c[4].frame.dataMark[0] = 'V';
    c[4].frame.data[1] = 0x22, c[4].frame.dataMark[1] = 'V';
    c[5].frame.master = 0xFFF, c[5].frame.masterMark = 'V';
    for (int i = 0; i < 6; ++i)
        BQ_SetTrigCondition(session, i, &c[i]);
    const EventAction actions[5] = {
        Action(0, {0, 1, 2}),         // Monitor Start: AND
        Action(2, {0, 5}),            // Monitor Stop: sequential, never completes
        Action(0, {3, 4}),            // Qualify: stored as AND, evaluated as OR
        Action(0, {0, 1, 5}),         // Noise: AND, never completes
        Action(2, {0, 1, 2, 3, 4}),   // Highlight: sequential, every fifth frame
    };
    for (int i = 0; i < 5; ++i)
        BQ_SetEventAction(session, i, &actions[i]);
}

Figures CapturePath(const char *scenario, std::uint32_t periodUs, int dataBytes, bool fiveActions,
                    double seconds)
{
    setenv("BRONDEL_CARD", "sim", 0);  // another simulated card access may be chosen
    setenv("BRONDEL_SIM_CLOCK", "free", 1);
    setenv("BRONDEL_SCENARIO", scenario, 1);
    PostCounter posts;
    NotifyWindow window = posts.window();
    CardSession *session = BQ_Open(0x260, 1, 0, 3711, &window, BQ_MSG_NOTIFY);
    if (!session) {
        std::fprintf(stderr, "Korvex Initialize Error!! (%s)\n", scenario);
        std::exit(1);
    }
    if (fiveActions) {
        EnableFiveActions(session, dataBytes);
    } else {
        const EventAction start = Action(2, {});
        BQ_SetEventAction(session, 0, &start);
    }

    Figures f;
    bool stopping = false;
    std::mutex stopMutex;
    Clock::time_point last;
    const Clock::time_point start = Clock::now();
    std::thread consumer([&] {
        FrameRecord record{};
        bool first = true;
        std::uint32_t previous = 0;
        Consume(posts, stopping, stopMutex, [&] {
            const int32_t code = BQ_RecvFrom(session, &record);
            if (code != BQ_NOTE_FRAME) {
                ++f.reports[code];
                return;
            }
            ++f.messages;
            last = Clock::now();
            if (!first) {
                const std::uint32_t gap = record.time - previous;
                if (gap % periodUs != 0 || gap == 0)
                    ++f.irregular;
                else
                    f.lost += gap / periodUs - 1;
            }
            first = false;
            previous = record.time;
            if (record.dataCount != dataBytes)
                ++f.irregular;
        });
    });
    BQ_MonStart(session);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    BQ_MonStop(session);
    {
        std::lock_guard lock(stopMutex);
        stopping = true;
    }
    consumer.join();
    f.seconds = std::chrono::duration<double>(last - start).count();
    BQ_Close(session);
    return f;
}

void Print(const char *name, const Figures &f, double reference)
{
    std::printf("%-44s %10.0f /s  lost %llu", name, f.rate(),
                static_cast<unsigned long long>(f.lost));
    if (f.irregular)
        std::printf("  irregular %llu", static_cast<unsigned long long>(f.irregular));
    for (auto [code, count] : f.reports)
        std::printf("  notification %d x%llu", code, static_cast<unsigned long long>(count));
    if (reference > 0)
        std::printf("  (%.2f of the channel)", f.rate() / reference);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: bench_capture [SECONDS_PER_CASE]\n");
        return 2;
    }
    const std::string dir = BENCH_SCENARIO_DIR;
    const std::string frames2 = dir + "/frames2.scn", frames32 = dir + "/frames32.scn";

    const std::string only = argc > 2 ? argv[2] : "";
    if (!only.empty()) {
        struct Case {
            const char *name;
            const std::string *scenario;
            std::uint32_t periodUs;
            int dataBytes;
            bool actions;
        };
        const Case cases[] = {{"2", &frames2, 4000, 2, false},
                              {"2-actions", &frames2, 4000, 2, true},
                              {"32", &frames32, 20000, 32, false},
                              {"32-actions", &frames32, 20000, 32, true}};
        if (only == "channel") {
            Print("channel alone, 560-byte messages", ChannelAlone(seconds), 0);
            return 0;
        }
        for (const Case &c : cases) {
            if (only == c.name) {
                Print(c.name, CapturePath(c.scenario->c_str(), c.periodUs, c.dataBytes, c.actions, seconds), 0);
                return 0;
            }
        }
        std::fprintf(stderr, "unknown case '%s'\n", only.c_str());
        return 2;
    }

    const Figures channel = ChannelAlone(seconds);
    Print("channel alone, 560-byte messages", channel, 0);
    const double ref = channel.rate();
    const Figures d2 = CapturePath(frames2.c_str(), 4000, 2, false, seconds);
    Print("capture, 2 data bytes, start-up actions", d2, ref);
    const Figures a2 = CapturePath(frames2.c_str(), 4000, 2, true, seconds);
    Print("capture, 2 data bytes, five actions", a2, ref);
    const Figures d32 = CapturePath(frames32.c_str(), 20000, 32, false, seconds);
    Print("capture, 32 data bytes, start-up actions", d32, ref);
    const Figures a32 = CapturePath(frames32.c_str(), 20000, 32, true, seconds);
    Print("capture, 32 data bytes, five actions", a32, ref);

    const bool fast = d2.rate() >= 200000;
    const bool whole = d2.lost == 0 && d2.irregular == 0 && d2.reports.empty();
    const bool half = d2.rate() >= ref / 2;
    std::printf("\ntargets (2 data bytes, start-up actions): >= 200000 frames/s %s, no frame lost %s, "
                ">= half the channel %s\n",
                fast ? "met" : "MISSED", whole ? "met" : "MISSED", half ? "met" : "MISSED");
    return 0;
}
