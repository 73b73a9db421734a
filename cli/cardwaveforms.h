// The card's waveforms as the commands see them: the logic card's (when it has been captured
// to its end, and the card's report of what it decoded, threw away and refused), and the
// simulated bus's own, written beside a capture (--wave-out).
#pragma once

// Standard library
#include <functional>
#include <optional>
#include <string>

#include "cardrunner.h"
#include "monitoring.h"

namespace velmora::cli {

// The open card is the logic card.
bool LogicCardOpen();
// Why the open card sends no frame and arms no noise (it only listens), or null.
const char *CardSendRefusal();

// As HandleNotificationsUntil, and also over once the logic card's waveform has ended and the
// frames it gave have all come (a file's end; a stream that stops).
NotificationLoopEnd HandleNotificationsUntilWaveformEnds(
    CardRunner &runner, CaptureRecorder *recorder,
    const std::optional<CardRunner::Clock::time_point> &deadline,
    const std::function<bool(NotificationResult)> &onResult);

// Prints the logic card's report on standard error, each line starting with "velmora-cli
// COMMAND: ": the frames decoded in which mode, the frames cut off and the timing errors, what
// was thrown away, why the waveform ended early, and the frames and noise the card refused.
// Nothing for another card.
void PrintWaveReport(const char *command);

// Gives the simulated bus's waveform file `path` (BRONDEL_WAVE_OUT, set before the card
// opened) its name now, and says so on standard error; false, with the reason there, when it
// could not be written.
bool FinishBusWaveform(const char *command, const std::string &path);

}  // namespace velmora::cli
