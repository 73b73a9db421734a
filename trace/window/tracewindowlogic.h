// The trace window's rules: which buttons are available in each state, what Monitor Start,
// Monitor Stop, StopMonitoring, Frame Start and Frame Stop do to the capture state and the
// card, showing, hiding and destruction, and its three "Config" settings. The window widget
// applies controls() after each call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cardlink.h"
#include "eventactionenables.h"
#include "macrowindowport.h"
#include "messagesink.h"
#include "profileaccess.h"
#include "tracestate.h"
#include "tracestatus.h"

namespace velmora {

class TraceListModel;

struct TraceControls {
    bool monitorStart = true;
    bool monitorStop = false;
    bool timeMode = true;  // the Lapse and Interval radios
    bool jumpFind = true;
    bool frameStart = true;
    bool frameStop = false;
    bool macro = true;
};

// The choices restored from the profile when the window initialises.
struct TraceChoices {
    bool autoScroll = false;
    bool interval = false;      // else Lapse
    bool continueMode = false;  // else Manual
    bool nameColumn = false;    // the names after the frame text
};

// "ACT: " and, per event action 0..4, its letter and a blank when enabled, else two blanks.
std::string EventActionSummary(const EventActionEnables &enables);

class TraceWindowLogic {
public:
    using PostMonitorState = std::function<void(std::uintptr_t wParam)>;

    TraceWindowLogic(TraceState &state, CardLink &card, TraceListModel &list,
                     MacroWindowPort &macro, MessageSink &messages, ProfileAccess &profile,
                     PostMonitorState postMonitorState);

    const TraceControls &controls() const { return controls_; }
    int NextFindIndex = -1;

    TraceChoices initialise();
    // Each returns false when it did nothing (no card session).
    bool monitorStart();
    bool monitorStop();
    // Capture ended by the card or the trace is full; nothing unless monitoring.
    void StopMonitoring();
    // index: the selected letter (-1 none); the library refuses a bad index.
    void frameStart(int index, bool continueChecked);
    void frameStop();
    void setAutoScroll(bool checked) { state_.AutoScroll = checked; }
    // The name column's check box; kept in the profile with the window's settings.
    void setNameColumn(bool checked) { nameColumn_ = checked; }
    void setFrameStartEnabled(bool enable) { controls_.frameStart = enable; }
    void ClearRecords();

    void shown();
    void hidden();
    void destroyed(bool autoScrollChecked, bool continueChecked, bool lapseChecked);

    // The capture in words for the status bar: `anyFrame` tells whether a frame came since
    // Monitor Start, `startWaits` whether the "Monitor Start" action holds frames back.
    CaptureState captureState(bool anyFrame, bool startWaits) const;

private:
    void stopSendingForStop();

    TraceState &state_;
    CardLink &card_;
    TraceListModel &list_;
    MacroWindowPort &macro_;
    MessageSink &messages_;
    ProfileAccess &profile_;
    PostMonitorState postMonitorState_;
    TraceControls controls_;
    bool nameColumn_ = false;
    // The last stop came because the trace filled up in Memory Full mode.
    bool memoryFull_ = false;
};

}  // namespace velmora
