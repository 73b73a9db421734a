/*
 * Runs the library on the simulated card and gathers what it reports. The constructor passes its
 * settings through environment variables, so they must be in place before BQ_Open. From then on
 * each post counted by window_ stands for one notification, which collect() takes with BQ_RecvFrom
 * and appends to notes_. The counting and frame queries read notes_, so they see nothing that has
 * not been collected yet.
 */
#include "../support/testtime.h"
#include "simbus.h"

// Simulated card
#include "cardsim/simbackends.h"

// Platform
#include "platform/clock.h"

// Standard library
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brondeltest {

SimBus::SimBus(const std::string &scenario, bool ports, std::int32_t mode, const char *clock)
    : clock_env_("BRONDEL_SIM_CLOCK", clock)
{
    card_env_ = std::make_unique<ScopedEnv>("BRONDEL_CARD", ports ? "sim-ports" : "sim");
    if (!scenario.empty()) {
        // mkstemp replaces the X characters in place, so this must be a writable array; the
        // resulting unique name keeps parallel tests apart.
        char name[] = "/tmp/brondel_simbus_XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        path_ = name;
        EXPECT_EQ(::write(fd, scenario.data(), scenario.size()),
                  static_cast<ssize_t>(scenario.size()));
        ::close(fd);
        scenario_env_ = std::make_unique<ScopedEnv>("BRONDEL_SCENARIO", path_.c_str());
    } else {
        // Unsets the variable, so that a scenario from the surrounding environment does not
        // replace the default.
        scenario_env_ = std::make_unique<ScopedEnv>("BRONDEL_SCENARIO", nullptr);
    }
    session_ = BQ_Open(0x260, mode, 0, kDepth, &window_.window, BQ_MSG_NOTIFY);
    // Not fatal, since a constructor cannot use ASSERT; tests check session() themselves.
    EXPECT_NE(session_, nullptr);
}

SimBus::~SimBus()
{
    // The session closes before the members restore the environment and window_ goes away.
    if (session_ != nullptr)
        BQ_Close(session_);
    if (!path_.empty())
        std::remove(path_.c_str());
}

cardsim::SimCard *SimBus::card() const
{
    return cardsim::ActiveSimCard();
}

void SimBus::passEveryFrame()
{
    // An OR action (1) with no slots set is met by every frame.
    const EventAction start = MakeAction(1, {});
    EXPECT_EQ(BQ_SetEventAction(session_, 0, &start), 1);
}

const std::vector<Notification> &SimBus::collect(
    const std::function<bool(const std::vector<Notification> &)> &done, std::uint32_t timeoutMs)
{
    const std::uint32_t start = platform::TickCount();
    const std::uint32_t bound = velmoratest::ScaledMs(timeoutMs);
    // Tests done before taking anything, so notifications from earlier calls can satisfy it at
    // once.
    while (!done(notes_) && platform::TickCount() - start <= bound) {
        bool took = false;
        while (taken_ < window_.posts.load()) {
            Notification note{};
            note.code = BQ_RecvFrom(session_, &note.record);
            EXPECT_NE(note.code, -1) << "a window message without a notification";
            ++taken_;
            notes_.push_back(note);
            took = true;
            // Stops at the first match; whatever is still queued waits for the next call.
            if (done(notes_))
                break;
        }
        if (!took)
            platform::SleepMs(1);
    }
    return notes_;
}

const std::vector<Notification> &SimBus::collectFrames(std::size_t frames, std::uint32_t timeoutMs)
{
    return collect([this, frames](const std::vector<Notification> &) { return count(1) >= frames; },
                   timeoutMs);
}

const std::vector<Notification> &SimBus::collectCode(std::int32_t code, std::uint32_t timeoutMs)
{
    return collect([this, code](const std::vector<Notification> &) { return count(code) > 0; },
                   timeoutMs);
}

std::vector<FrameRecord> SimBus::frames() const
{
    std::vector<FrameRecord> result;
    for (const Notification &note : notes_) {
        if (note.code == BQ_NOTE_FRAME)
            result.push_back(note.record);
    }
    return result;
}

std::size_t SimBus::count(std::int32_t code) const
{
    std::size_t n = 0;
    for (const Notification &note : notes_)
        n += note.code == code ? 1 : 0;
    return n;
}

EventAction MakeAction(std::int32_t condition, std::vector<std::int32_t> slots)
{
    EventAction a{};
    a.enable = 1;
    a.condition = condition;
    // Fills unused slots with -1 and ignores entries past the fifth: {2, 5} becomes 2, 5, -1, -1,
    // -1.
    for (int k = 0; k < 5; ++k)
        a.event[k] = k < static_cast<int>(slots.size()) ? slots[k] : -1;
    return a;
}

TriggerCondition BlankCondition()
{
    TriggerCondition c{};
    c.frame = BlankFrame();
    return c;
}

FrameRecord BlankFrame()
{
    FrameRecord r{};
    // Blank marks leave every field unmarked; callers then mark the ones they need.
    r.broadcastMark = r.masterMark = r.slaveMark = r.controlMark = r.sizeMark = ' ';
    std::memset(r.dataMark, ' ', sizeof r.dataMark);
    return r;
}

}  // namespace brondeltest
