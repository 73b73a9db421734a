// The main window's handling of the card's notifications: one BQ_RecvFrom per notification
// message, and by its result a frame into the trace (AddCapturedRecord), the end of capture
// or of frame sending, or the end of the session after a fatal report.
#pragma once

#include <cstdint>

#include "cardlink.h"
#include "capturenumbering.h"
#include "messagesink.h"
#include "tracestate.h"
#include "tracewindowcontrol.h"

namespace velmora {

class TraceListModel;

// The main window's part of EndSession, after its message: destroy the trace window, then
// the macro window, then end the main window with result 0.
class SessionShell {
public:
    virtual ~SessionShell() = default;
    virtual void destroyTraceWindow() = 0;
    virtual void destroyMacroWindow() = 0;
    virtual void endMainWindow(int result) = 0;
};

class CaptureSession {
public:
    CaptureSession(TraceState &state, CardLink &card, TraceListModel &list,
                   TraceWindowControl &traceWindow, SessionShell &shell, MessageSink &messages);

    void HandleCardNotify();
    void AddCapturedRecord(FrameRecord record);
    // The message of a fatal result, then the end of the session.
    void EndSession(const char *message);

    // The message box text of a result code; null for results that show none (1, 6).
    static const char *messageForResult(std::int32_t result);

private:
    TraceState &state_;
    CardLink &card_;
    TraceListModel &list_;
    TraceWindowControl &traceWindow_;
    SessionShell &shell_;
    MessageSink &messages_;
    bool ending_ = false;
};

}  // namespace velmora
