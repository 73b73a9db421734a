#include "cardsim/simbackends.h"

// Own
#include "cardsim/simcard.h"

// Platform
#include "platform/cardbackends.h"
#include "platform/device.h"
#include "platform/ports.h"
#include "platform/threadqueue.h"

// Project
#include "wave/bustiming.h"

// Standard library
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

namespace cardsim {

namespace {

std::shared_ptr<SimCard> activeSim;
// The simulated card's port access; installed in the platform layer while the card is open.
std::unique_ptr<platform::PortIo> simPorts;
// The thread in the card's wait for its next field, 0 when none.
std::atomic<platform::ThreadId> waitingThread{0};
// The Linux timer slack: a sleep is that much longer than asked for.
constexpr std::uint64_t kShortestSleepUs = 50;
// How late a sleeping thread may be let on the processor again: on a quiet virtual machine a
// sleep of kShortestSleepUs was seen to end more than a millisecond late now and then.
constexpr double kLateWakeUs = 20000;

// True when the card's field buffer, filled as fast as any bus fills it (the shortest field,
// the control field of the fastest mode, back to back), holds out for a late wake-up on
// the real-time clock at `timeScale`.
bool BufferOutlastsLateWake(double timeScale)
{
    const wave::ModeTiming &fastest = wave::kModeTiming[wave::kModeCount - 1];
    const double fillUs = double(FieldBufferDepth) * wave::kControlBits * fastest.bitUs;
    return fillUs / timeScale >= kLateWakeUs;
}

// Makes the card active and gives the library its clock.
void Activate(std::unique_ptr<SimCard> card, const SimOptions &options, platform::CardClock &clock)
{
    activeSim = std::move(card);
    clock = SimCardClock(*activeSim, options);
}

bool CreateSimCard(std::string &error, platform::CardClock &clock)
{
    const SimOptions options = SimOptions::fromEnvironment();
    std::string loadError;
    std::unique_ptr<SimCard> card = SimCard::create(options, &loadError);
    if (!card) {
        error = loadError;
        return false;
    }
    Activate(std::move(card), options, clock);
    return true;
}

void InstallDriverDevice()
{
    std::shared_ptr<SimCard> card = activeSim;
    platform::SetDeviceProvider(
        [card](const std::string &path) -> std::unique_ptr<platform::Device> {
            if (path != platform::kCardDevicePath)
                return nullptr;
            return MakeDriverDevice(card);
        });
}

bool InstallBehindDriver(std::string &error, platform::CardClock &clock)
{
    if (!CreateSimCard(error, clock))
        return false;
    InstallDriverDevice();
    return true;
}

// The logic card: the simulated card behind the driver path, on the waveform of
// WaveOptions::fromEnvironment.
bool InstallListening(std::string &error, platform::CardClock &clock)
{
    const SimOptions options = SimOptions::fromEnvironment();
    WaveOptions wave;
    if (!WaveOptions::fromEnvironment(wave, error))
        return false;
    std::unique_ptr<SimCard> card = SimCard::openListening(options, wave, &error);
    if (!card)
        return false;
    Activate(std::move(card), options, clock);
    InstallDriverDevice();
    return true;
}

void RemoveFromDriver()
{
    platform::SetDeviceProvider({});
    activeSim.reset();
}

bool InstallBehindPorts(std::string &error, platform::CardClock &clock)
{
    if (!CreateSimCard(error, clock))
        return false;
    simPorts = MakePortIo(activeSim);
    platform::SetPortIo(simPorts.get());
    return true;
}

void RemoveFromPorts()
{
    platform::SetPortIo(nullptr);
    simPorts.reset();
    activeSim.reset();
}

const platform::CardBackend kSimBackends[] = {
    {.name = "sim",
     .access = platform::CardAccess::Driver,
     .install = InstallBehindDriver,
     .remove = RemoveFromDriver},
    {.name = "sim-ports",
     .access = platform::CardAccess::Ports,
     .install = InstallBehindPorts,
     .remove = RemoveFromPorts},
    {.name = "logic",
     .access = platform::CardAccess::Driver,
     .install = InstallListening,
     .remove = RemoveFromDriver,
     .sendRefusal = kListeningOnly},
};

const platform::CardBackendTable kSimBackendTable{kSimBackends};

}  // namespace

platform::CardClock SimCardClock(SimCard &card, const SimOptions &options)
{
    platform::CardClock clock;
    SimCard *sim = &card;
    // The free-running clock jumps from frame to frame and would cut every wait on the card
    // short; there the system's tick count stays.
    if (options.clock != ClockMode::FreeRunning) {
        clock.nowMs = [sim] { return static_cast<std::uint32_t>(sim->simulatedTimeUs() / 1000); };
        // A deterministic card's time stands still while nobody reads it; a real-time one
        // runs `timeScale` times as fast as the system's clock.
        clock.cardMsPerSystemMs =
            options.clock == ClockMode::Deterministic ? 0.0 : options.timeScale;
    }
    // The real-time bus knows when its next field comes, so the worker sleeps until then; the
    // other clocks move only as the card is read and keep the worker's own rests.
    if (options.clock == ClockMode::RealTime) {
        sim->setScheduleChanged([] {
            if (const platform::ThreadId waiting = waitingThread.load())
                platform::WakeThread(waiting);
        });
        // A bus sped up so far that the buffer fills within a late wake-up is not slept
        // beside: the wait returns at once and the worker polls, as the card's fields come
        // faster than a sleep could be trusted to end.
        const bool sleeps = BufferOutlastsLateWake(options.timeScale);
        clock.waitForField = [sim, sleeps](const platform::CardWaitRequest &request) {
            // Noted first: a test hook that changes the schedule from now on wakes this wait.
            waitingThread.store(platform::CurrentThreadId());
            const std::uint64_t untilUs = sim->systemUsUntilNextChange(request.fields);
            // Nothing waits: sleep until the next field, but never less than the system's
            // timer slack, which a sleep lasts anyway. On a bus that runs fast the fields of
            // such a sleep are a few frames, which the worker then takes in one go instead of
            // spinning beside the bus, and a thread that sleeps is let on the processor at
            // once when it wakes on a crowded machine, where one that spins waits its turn.
            if (untilUs > 0 && sleeps)
                platform::WaitForThreadMessage(
                    request.firstMessage, request.lastMessage,
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        std::max(untilUs, kShortestSleepUs), request.limitUs)));
            waitingThread.store(0);
        };
    }
    return clock;
}

SimCard *ActiveSimCard()
{
    return activeSim.get();
}

}  // namespace cardsim
