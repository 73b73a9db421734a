// The library opened on the simulated card (deterministic unless told otherwise) with a scenario of the test's own,
// and the notifications it sends, taken one BQ_RecvFrom per window message.
#pragma once

// Own
#include "brondel.h"
#include "testsupport.h"

// Standard library
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cardsim {
class SimCard;
}

namespace brondeltest {

class SimBus {
public:
    // Opens the card on the simulated bus of `scenario` (text; empty = the built-in default)
    // behind the driver path, or behind direct ports with `ports`, on the card's clock `clock`
    // (BRONDEL_SIM_CLOCK).
    explicit SimBus(const std::string &scenario, bool ports = false, std::int32_t mode = 1,
                    const char *clock = "deterministic");
    ~SimBus();
    SimBus(const SimBus &) = delete;
    SimBus &operator=(const SimBus &) = delete;

    CardSession *session() const { return session_; }
    cardsim::SimCard *card() const;

    // Every frame passes: "Monitor Start" enabled with no events.
    void passEveryFrame();
    // Takes notifications, one per window message, until `done` holds or `timeoutMs` pass
    // (stretched by VELMORA_TEST_TIME_SCALE); returns everything taken so far (also earlier
    // calls).
    const std::vector<Notification> &collect(
        const std::function<bool(const std::vector<Notification> &)> &done,
        std::uint32_t timeoutMs = 20000);
    const std::vector<Notification> &collectFrames(std::size_t frames,
                                                   std::uint32_t timeoutMs = 20000);
    const std::vector<Notification> &collectCode(std::int32_t code,
                                                 std::uint32_t timeoutMs = 20000);
    const std::vector<Notification> &notes() const { return notes_; }
    // Window messages posted so far, taken or not.
    int posted() const { return window_.posts.load(); }
    // The channel's depth this bus opens the card with.
    static constexpr std::int32_t kDepth = 100000;
    std::vector<FrameRecord> frames() const;
    std::size_t count(std::int32_t code) const;

private:
    std::string path_;
    std::unique_ptr<ScopedEnv> card_env_;
    std::unique_ptr<ScopedEnv> scenario_env_;
    ScopedEnv clock_env_;
    CountingWindow window_;
    CardSession *session_ = nullptr;
    int taken_ = 0;
    std::vector<Notification> notes_;
};

// Action records.
EventAction MakeAction(std::int32_t condition, std::vector<std::int32_t> slots);
TriggerCondition BlankCondition();
FrameRecord BlankFrame();

}  // namespace brondeltest
