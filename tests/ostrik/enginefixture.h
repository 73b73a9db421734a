// The engine through its C interface on the simulated card (real-time clock, so the macro's
// milliseconds and the bus's agree), in macro mode with the card's own address 111, and a
// window that collects every line the engine posts.
#pragma once

// Card library, contracts
#include "brondel.h"
#include "ostrik.h"

// Test
#include "testsupport.h"

// Standard library
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cardsim {
class SimCard;
}

namespace ostriktest {

inline constexpr std::uint16_t kOwnAddress = 0x111;

struct OutputLine {
    std::int32_t kind;
    std::uint32_t number;
    std::uint32_t ms;
    std::string text;
};

// Writes `text` into a fresh temporary file named `name` and removes it at the end.
class TempMacro {
public:
    TempMacro(const std::string &text, const std::string &name = "macro.bqm");
    ~TempMacro();
    const std::string &path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

class EngineFixture {
public:
    // Opens the card on `scenario` (text; empty = the built-in default), enters macro mode
    // and makes an attached engine.
    explicit EngineFixture(const std::string &scenario = "", std::int32_t mode = 1);
    ~EngineFixture();

    OstrikEngine *engine() const { return engine_; }
    CardSession *session() const { return session_; }
    cardsim::SimCard *card() const;

    // Loads `text` as a macro; returns LoadMacro's result with its number and text.
    std::int32_t load(const std::string &text, std::int32_t *number = nullptr,
                      std::string *errorText = nullptr);
    // Loads and executes; fails the test when either is refused.
    void run(const std::string &text);

    // Fetches what the engine posted so far (one fetch per post, as the macro window does).
    void collect();
    // Collects until `done` holds or `timeoutMs` pass; true when it held.
    bool waitFor(const std::function<bool()> &done, std::uint32_t timeoutMs = 10000);
    bool waitForEnd(std::uint32_t timeoutMs = 10000);
    bool ended() const { return ends_.load() > 0; }
    int ends() const { return ends_.load(); }

    std::vector<OutputLine> lines(std::int32_t kind) const;
    std::vector<std::string> texts(std::int32_t kind) const;
    bool hasText(std::int32_t kind, const std::string &part) const;
    int posts(std::int32_t kind) const { return posts_[kind].load(); }

    // Destroys the engine now (StopEngine, DestroyEngine).
    void destroyEngine();

private:
    static void Post(void *context, std::uint32_t message, std::uintptr_t, std::intptr_t);

    std::unique_ptr<brondeltest::ScopedEnv> cardEnv_, scenarioEnv_, clockEnv_;
    std::string scenarioPath_;
    brondeltest::CountingWindow cardWindow_;
    CardSession *session_ = nullptr;
    OstrikEngine *engine_ = nullptr;
    std::unique_ptr<TempMacro> macro_;

    NotifyWindow window_{&EngineFixture::Post, this};
    std::atomic<int> posts_[11]{};
    std::atomic<int> ends_{0};
    int fetched_[11]{};
    mutable std::mutex linesMutex_;
    std::vector<OutputLine> lines_;
};

}  // namespace ostriktest
