// The opening of the card after the initialization dialog: the trace mode, the size check,
// the trace capacity, BQ_Open with the main window as the window to notify, the start-up
// errors, and the settings written back once the card is open.
#pragma once

#include <functional>
#include <string>

#include "cardlink.h"
#include "configsettings.h"
#include "messagesink.h"
#include "profileaccess.h"
#include "tracestate.h"

namespace velmora {

inline constexpr std::uint32_t kCardNotifyMessage = 1124;
inline constexpr const char *kTooLargeBufferMessage = "Too Large Buffer Size!!";

// What is said under "Too Large Buffer Size!!": the sizes the trace memory takes.
std::string TraceMemorySizeRange();

struct CardOpenRequest {
    bool dialogAccepted = false;
    ConfigSettings settings;   // as read back from the dialog
    std::string card;          // remembered as "Config"/"Card" once the card is open
    NotifyWindow *notifyWindow = nullptr;
    // The external trigger and noise hand-over that follows a successful open.
    std::function<void()> pushCardOpenConditions;
};

// Returns InitFailed: true when the dialog was cancelled, the size refused or the card did
// not open. Nothing is written to the profile then.
bool OpenCard(const CardOpenRequest &request, TraceState &state, CardLink &card,
              MessageSink &messages, ProfileAccess &profile);

}  // namespace velmora
