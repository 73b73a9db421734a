#include "capturesession.h"

// Standard library
#include <cstring>

#include "tracelistmodel.h"

namespace velmora {

CaptureSession::CaptureSession(TraceState &state, CardLink &card, TraceListModel &list,
                               TraceWindowControl &traceWindow, SessionShell &shell,
                               MessageSink &messages)
    : state_(state), card_(card), list_(list), traceWindow_(traceWindow), shell_(shell),
      messages_(messages)
{
}

const char *CaptureSession::messageForResult(std::int32_t result)
{
    switch (result) {
    case BQ_NOTE_FRAME:
    case BQ_NOTE_SEND_DONE:
        return nullptr;
    case BQ_NOTE_FAILED:
        return "Korvex Processing Error!!";
    case BQ_NOTE_OVERFLOW:
        return "Korvex Buffer Over Flow!!";
    case BQ_NOTE_RECEIVE_FULL:
        return "Korvex 72042 RBF Full!!";
    case BQ_NOTE_RECEIVE_STOPPED:
        return "Korvex 72042 Stop Receive!!";
    case -1:
        return "Korvex UnKnown Error!! 1";
    default:
        return "Korvex UnKnown Error!! 2";
    }
}

void CaptureSession::HandleCardNotify()
{
    // Notifications still queued after the card was closed find nothing to fetch.
    if (!card_.isOpen())
        return;
    FrameRecord buffer;
    std::memset(&buffer, 0, sizeof buffer);
    const std::int32_t result = card_.functions->RecvFrom(card_.CardHandle, &buffer);
    switch (result) {
    case BQ_NOTE_FRAME:
        if (state_.Monitoring)
            AddCapturedRecord(buffer);
        return;
    case BQ_NOTE_OVERFLOW:
    case BQ_NOTE_RECEIVE_FULL:
    case BQ_NOTE_RECEIVE_STOPPED:
        messages_.showMessage(MessageOwner::MainWindow, messageForResult(result));
        traceWindow_.StopMonitoring();
        return;
    case BQ_NOTE_SEND_DONE:
        traceWindow_.FrameStopAction();
        return;
    default:
        EndSession(messageForResult(result));
        return;
    }
}

void CaptureSession::EndSession(const char *message)
{
    // A second fatal report, handled while the first one's box is open, shows its message
    // and leaves the ending to the first.
    const bool first = !ending_;
    ending_ = true;
    messages_.showMessage(MessageOwner::MainWindow, message);
    if (!first)
        return;
    shell_.destroyTraceWindow();
    shell_.destroyMacroWindow();
    shell_.endMainWindow(0);
}

void CaptureSession::AddCapturedRecord(FrameRecord record)
{
    if (!state_.Monitoring)
        return;
    CaptureNumbering &numbering = state_.numbering;
    numbering.assign(record, traceWindow_.timeMode());

    const int n = list_.count();
    const int capacity = state_.TraceCapacity;
    int index;
    if (n != capacity - 1) {
        index = list_.appendRecord(record);
    } else if (state_.TraceMode == 0) {
        index = list_.appendRecord(record);
        traceWindow_.StopMonitoring();
        messages_.showMessage(MessageOwner::MainWindow, "Trace Data Max Size");
    } else {
        index = list_.replaceOldestRecord(record);
    }

    if (state_.AutoScroll) {
        list_.setSelection(index);
        numbering.clearFirstRecordPending();
    } else if (numbering.firstRecordPending()) {
        list_.setSelection(0);
        numbering.clearFirstRecordPending();
    }
}

}  // namespace velmora
