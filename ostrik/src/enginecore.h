// What the engine's handle (the caller's thread) and the macro's own thread share: the card
// session, the windows to notify, the output queues, the virtual keys and the abort flag.
// Every member says how it is guarded; the run's thread keeps the core alive as long as it
// runs, so a handle destroyed while a macro is stuck in one long library call frees nothing
// the macro still uses.
#pragma once

// Own
#include "outputqueue.h"

// Card library and contracts
#include "brondel.h"
#include "ostrik.h"

// Standard library
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

namespace ostrik {

using Clock = std::chrono::steady_clock;

struct VirtualKey {
    std::int32_t number;
    bool up;
};

inline constexpr std::int32_t kKeyCount = 23;
inline constexpr std::size_t kMaxWaitingKeys = 64;

// "0".."9", "F1".."F9", "UP", "DOWN", "LEFT", "RIGHT"; nullptr for any other number.
const char *KeyName(std::int32_t number);

class EngineCore {
public:
    // The card. Every library call holds cardMutex_, so detachCard() returns only when no
    // call is in flight and none follows. The results are the library's (0 without a card).
    void attachCard(CardSession *session);
    void detachCard();
    bool hasCard() const;
    std::int32_t send(const FrameRecord &frame);
    std::int32_t armReception();
    std::int32_t frameWaiting();
    std::int32_t takeFrame(FrameRecord &frame);

    // Windows to notify per output kind (1, 2, 6..10). Posting holds notifyMutex_, so after
    // clearNotify() nothing is posted to a window that may be gone.
    void setNotify(std::int32_t kind, NotifyWindow *window, std::uint32_t message);
    void clearNotify();
    void post(std::int32_t kind);

    // Cuts `text` into lines, queues them under `kind` and tells the window. Called by the
    // run's thread (`byRun`), a full queue holds it while outputWaits is set; false when an
    // abort came meanwhile (the text then went out in part).
    bool emit(std::int32_t kind, std::uint32_t ms, std::string_view text, bool byRun = false);
    OutputQueues output;
    // Whether the run waits for room in the queues instead of dropping their oldest lines.
    std::atomic<bool> outputWaits{false};

    // Virtual keys and the wake-up of the run's waits.
    enum class KeyTaken { Yes, NoRun, Full };
    KeyTaken pushKey(VirtualKey key);
    std::optional<VirtualKey> popKey();
    std::uint64_t keySerial() const;
    void clearKeys();
    // Waits until `deadline`, an abort, or a key pushed after `serial` was read.
    void waitUntil(Clock::time_point deadline, std::uint64_t serial);

    void requestAbort();
    std::atomic<bool> abortRequested{false};

    // Whether a run's thread is working; the thread clears it as its very last step.
    void setRunning(bool running);
    bool running() const;
    // Waits at most `timeout` for the run to end; true when it has.
    bool waitForRunEnd(std::chrono::milliseconds timeout);

    std::atomic<std::int32_t> busMode{1};

private:
    mutable std::mutex cardMutex_;
    CardSession *session_ = nullptr;  // guarded by cardMutex_

    struct Notify {
        NotifyWindow *window = nullptr;
        std::uint32_t message = 0;
    };
    std::mutex notifyMutex_;
    std::array<Notify, 11> notify_{};  // guarded by notifyMutex_; index = kind

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // keys, abort
    std::condition_variable runEnded_;
    std::deque<VirtualKey> keys_;      // guarded by mutex_
    std::uint64_t keySerial_ = 0;      // guarded by mutex_
    bool running_ = false;             // guarded by mutex_
};

}  // namespace ostrik
