#include "cardwaveforms.h"

// Standard library
#include <chrono>
#include <cstdio>

// Logic card
#include "cardsim/simbackends.h"
#include "cardsim/simcard.h"

// Platform
#include "platform/cardbackends.h"

namespace velmora::cli {

namespace {

// How often the end of the waveform is looked for.
constexpr auto kWaveformCheck = std::chrono::milliseconds(100);
// After the waveform's last field the card library may hold a frame whose header nobody
// answered for its 1000 ms, until it is sure that nothing follows.
constexpr auto kLastFrameSettle = std::chrono::milliseconds(1200);

std::optional<cardsim::WaveReport> Report()
{
    cardsim::SimCard *card = cardsim::ActiveSimCard();
    return card ? card->waveReport() : std::nullopt;
}

const char *Plural(unsigned long long n, const char *one, const char *many)
{
    return n == 1 ? one : many;
}

}  // namespace

bool LogicCardOpen()
{
    return Report().has_value();
}

const char *CardSendRefusal()
{
    const platform::CardBackend *card = platform::InstalledCardBackend();
    return card != nullptr ? card->sendRefusal : nullptr;
}

NotificationLoopEnd HandleNotificationsUntilWaveformEnds(
    CardRunner &runner, CaptureRecorder *recorder,
    const std::optional<CardRunner::Clock::time_point> &deadline,
    const std::function<bool(NotificationResult)> &onResult)
{
    cardsim::SimCard *card = cardsim::ActiveSimCard();
    std::optional<CardRunner::Clock::time_point> quietSince;
    for (;;) {
        auto slice = CardRunner::Clock::now() + kWaveformCheck;
        if (deadline && *deadline < slice)
            slice = *deadline;
        bool handled = false;
        const NotificationLoopEnd end =
            HandleNotificationsUntil(runner, recorder, slice, [&](NotificationResult result) {
                handled = true;
                return onResult(result);
            });
        const auto now = CardRunner::Clock::now();
        if (end != NotificationLoopEnd::Deadline || (deadline && now >= *deadline))
            return end;
        if (handled || card == nullptr || !card->waveFinished()) {
            quietSince.reset();
            continue;
        }
        if (!quietSince)
            quietSince = now;
        else if (now - *quietSince >= kLastFrameSettle)
            return NotificationLoopEnd::Stopped;
    }
}

void PrintWaveReport(const char *command)
{
    const std::optional<cardsim::WaveReport> report = Report();
    if (!report)
        return;
    const wave::DecoderCounts &c = report->counts;
    std::fprintf(stderr, "velmora-cli %s: waveform: %llu %s", command,
                 static_cast<unsigned long long>(c.frames), Plural(c.frames, "frame", "frames"));
    if (report->mode >= 0)
        std::fprintf(stderr, " in mode %d", report->mode);
    std::fprintf(stderr, " (%llu cut off, %llu %s); thrown away: %llu %s, %llu stray %s\n",
                 static_cast<unsigned long long>(c.cutOff),
                 static_cast<unsigned long long>(c.timingErrors),
                 Plural(c.timingErrors, "timing error", "timing errors"),
                 static_cast<unsigned long long>(c.glitches), Plural(c.glitches, "glitch", "glitches"),
                 static_cast<unsigned long long>(c.strayPulses),
                 Plural(c.strayPulses, "pulse", "pulses"));
    if (!report->error.empty())
        std::fprintf(stderr, "velmora-cli %s: waveform: %s\n", command, report->error.c_str());
    if (report->refusedTransmissions > 0)
        std::fprintf(stderr, "velmora-cli %s: %s: %llu %s not sent\n", command,
                     cardsim::kListeningOnly,
                     static_cast<unsigned long long>(report->refusedTransmissions),
                     Plural(report->refusedTransmissions, "frame was", "frames were"));
    if (report->refusedNoise > 0)
        std::fprintf(stderr, "velmora-cli %s: %s: the noise generator was armed %llu %s and "
                     "disturbed nothing\n", command, cardsim::kListeningOnly,
                     static_cast<unsigned long long>(report->refusedNoise),
                     Plural(report->refusedNoise, "time", "times"));
}

bool FinishBusWaveform(const char *command, const std::string &path)
{
    cardsim::SimCard *card = cardsim::ActiveSimCard();
    std::string error;
    if (card == nullptr) {
        error = "the card is no simulated card";
    } else if (card->finishWaveOut(error)) {
        std::fprintf(stderr, "velmora-cli %s: the bus's waveform is in %s\n", command, path.c_str());
        return true;
    }
    std::fprintf(stderr, "velmora-cli %s: --wave-out: %s\n", command, error.c_str());
    return false;
}

}  // namespace velmora::cli
