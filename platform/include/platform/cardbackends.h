// The card back-ends a program links. A back-end puts a card of its own (the simulated card,
// say) behind the device requests or the port access of this layer, under the name that
// BRONDEL_CARD gives it; the card library itself knows none of them and looks the chosen name
// up here when it opens the card. A table of back-ends registers itself while the program
// starts, so linking it is all a program does to offer its cards:
//
//     const platform::CardBackend kMyCards[] = {
//         {.name = "mine", .access = platform::CardAccess::Driver,
//          .install = InstallMine, .remove = RemoveMine},
//     };
//     const platform::CardBackendTable kMyCardsTable{kMyCards};
//
// A member that an entry leaves out is null; the library treats a null operation as one the
// back-end does not need.
#pragma once

// Standard library
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Which of the two seams a back-end stands behind: the driver's device requests
// (SetDeviceProvider) or direct port input and output (SetPortIo). The system version that
// stands for the access follows from it.
enum class CardAccess { Driver, Ports };

// What the card's worker waits for when it has nothing to do.
struct CardWaitRequest {
    // A thread message for the waiting thread in [firstMessage, lastMessage] ends the wait;
    // an empty range (firstMessage greater than lastMessage) waits for the card alone.
    std::uint32_t firstMessage = 1;
    std::uint32_t lastMessage = 0;
    // The longest wait, in microseconds of the system's clock.
    std::uint32_t limitUs = 0;
    // The worker reads the card's field buffer (it is monitoring): a field waiting there ends
    // the wait. Otherwise only the chip's events matter (a frame for this unit).
    bool fields = true;
};

// The card's worker's wait for the card, in place of a rest of fixed length: blocks the
// calling thread (the worker) until the card may have something new for it (a field in its
// buffer, a chip event), a thread message in the request's range is queued, or the limit
// passed. It returns at once when there is something already, and may return early.
//
// The thread waits in platform::WaitForThreadMessage, so a command reaches it at once. A
// back-end answers it from what it knows: the simulated bus from its schedule (it knows when
// its next field comes); a card fed by a thread of its own (a live stream) notes the waiting
// thread (platform::CurrentThreadId) before it looks at its buffer and waits, and the feeding
// thread calls platform::WakeThread on that thread when it puts a field into the buffer (a
// wake that comes before the wait began ends the wait at once, so none is lost). Whatever
// changes the card's schedule from another thread wakes the waiting thread the same way.
using CardWait = std::function<void(const CardWaitRequest &request)>;

// The time of a card that keeps one: its millisecond clock, with which the library measures
// its waits on the card and its send intervals, so that they agree with the card's bus, and
// its wait for the card's next field.
struct CardClock {
    std::function<std::uint32_t()> nowMs;  // empty: the system's tick count
    double cardMsPerSystemMs = 1.0;        // 0: the card's time moves only as it is read
    // Empty: the worker polls the card with short rests (the real card's driver has no
    // request that waits).
    CardWait waitForField;
};

struct CardBackend {
    const char *name = nullptr;  // the BRONDEL_CARD value
    CardAccess access = CardAccess::Driver;
    // Creates the card and installs it behind its seam; may set `clock`. False with `error`
    // (a line a user can act on) when the card cannot be made.
    bool (*install)(std::string &error, CardClock &clock) = nullptr;
    // Takes the card away again and restores the seam; called once the card is closed.
    void (*remove)() = nullptr;
    // A card that only listens (a recorded bus): why it sends no frame and arms no noise. The
    // card library refuses those requests on it, and the programs show this text when they
    // refuse them. Null for a card that sends.
    const char *sendRefusal = nullptr;
};

// Adds `count` back-ends; a name registered before keeps its first entry. Tables are meant
// to register while the program starts, before any card is opened.
void RegisterCardBackends(const CardBackend *table, std::size_t count);
// The back-end registered under `name`, or null.
const CardBackend *FindCardBackend(std::string_view name);
// The registered back-ends in the order they came.
std::vector<const CardBackend *> CardBackends();

// The back-end of the card that is installed now, or null: the card library sets it while it
// opens a card and clears it when the card is closed.
const CardBackend *InstalledCardBackend();
void SetInstalledCardBackend(const CardBackend *backend);

// Registers a table when constructed: one object at namespace scope beside the table.
struct CardBackendTable {
    template <std::size_t N>
    explicit CardBackendTable(const CardBackend (&table)[N])
    {
        RegisterCardBackends(table, N);
    }
};

}  // namespace platform
