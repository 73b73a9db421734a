#include "tracewindowlogic.h"

// Standard library
#include <utility>

#include "messagenumbers.h"
#include "profilekeys.h"
#include "tracelistmodel.h"

namespace velmora {

namespace {

namespace key = profilekey::config;

// Only the first character counts; anything but "0" is set, a missing key reads "0".
bool readFlag(const ProfileAccess &profile, const char *name, const char *section = key::Section)
{
    const std::string value = profile.readString(section, name, "0");
    return !value.empty() && value[0] != '0';
}

}  // namespace

std::string EventActionSummary(const EventActionEnables &enables)
{
    static constexpr const char *kLetters[BQ_EVENT_ACTIONS] = {"A ", "B ", "C ", "D ", "E "};
    std::string line = "ACT: ";
    for (std::size_t i = 0; i < enables.size(); ++i)
        line += enables[i] == 1 ? kLetters[i] : "  ";
    return line;
}

TraceWindowLogic::TraceWindowLogic(TraceState &state, CardLink &card, TraceListModel &list,
                                   MacroWindowPort &macro, MessageSink &messages,
                                   ProfileAccess &profile, PostMonitorState postMonitorState)
    : state_(state), card_(card), list_(list), macro_(macro), messages_(messages),
      profile_(profile), postMonitorState_(std::move(postMonitorState))
{
}

TraceChoices TraceWindowLogic::initialise()
{
    TraceChoices choices;
    controls_ = TraceControls{};
    choices.autoScroll = readFlag(profile_, key::AutoScroll);
    state_.AutoScroll = choices.autoScroll;
    list_.clearRecords();
    state_.numbering.clearFirstRecordPending();
    choices.interval = readFlag(profile_, key::TimeDisplay);
    state_.Monitoring = false;
    choices.continueMode = readFlag(profile_, key::Continue);
    choices.nameColumn = readFlag(profile_, profilekey::view::NameColumn, profilekey::view::Section);
    nameColumn_ = choices.nameColumn;
    return choices;
}

void TraceWindowLogic::ClearRecords()
{
    list_.clearRecords();
    NextFindIndex = -1;
    memoryFull_ = false;
}

CaptureState TraceWindowLogic::captureState(bool anyFrame, bool startWaits) const
{
    if (state_.Monitoring)
        return startWaits && !anyFrame ? CaptureState::WaitingForStart : CaptureState::Monitoring;
    return memoryFull_ ? CaptureState::MemoryFull : CaptureState::Stopped;
}

bool TraceWindowLogic::monitorStart()
{
    if (!card_.isOpen())
        return false;
    list_.clearRecords();
    memoryFull_ = false;
    state_.Monitoring = true;
    state_.numbering.restart();
    card_.functions->MonStart(card_.CardHandle);
    controls_.timeMode = false;
    controls_.monitorStart = false;
    controls_.jumpFind = false;
    controls_.monitorStop = true;
    postMonitorState_(kMonitoringStarted);
    NextFindIndex = -1;
    return true;
}

void TraceWindowLogic::stopSendingForStop()
{
    card_.functions->FrameStop(card_.CardHandle);
    if (macro_.macroFileLoaded() && !state_.MacroExecuting)
        macro_.EnableExecute(true);
    state_.FrameSending = false;
}

bool TraceWindowLogic::monitorStop()
{
    if (!card_.isOpen())
        return false;
    state_.Monitoring = false;
    stopSendingForStop();
    card_.functions->MonStop(card_.CardHandle);
    controls_.timeMode = true;
    controls_.monitorStart = true;
    controls_.jumpFind = true;
    controls_.monitorStop = false;
    postMonitorState_(kMonitoringStopped);
    return true;
}

void TraceWindowLogic::StopMonitoring()
{
    if (!state_.Monitoring || !card_.isOpen())
        return;
    memoryFull_ = state_.TraceMode == 0 && state_.TraceCapacity > 0 &&
                  list_.count() >= state_.TraceCapacity;
    stopSendingForStop();
    card_.functions->MonStop(card_.CardHandle);
    controls_.timeMode = true;
    controls_.monitorStart = true;
    controls_.monitorStop = false;
    state_.Monitoring = false;
    postMonitorState_(kMonitoringStopped);
}

void TraceWindowLogic::frameStart(int index, bool continueChecked)
{
    if (state_.MacroExecuting) {
        messages_.showMessage(MessageOwner::TraceWindow, "Macro Executing!!");
        return;
    }
    if (card_.sendRefusal != nullptr) {
        messages_.showMessage(MessageOwner::TraceWindow, card_.sendRefusal);
        return;
    }
    controls_.frameStart = false;
    controls_.frameStop = true;
    if (card_.isOpen())
        card_.functions->FrameStart(card_.CardHandle, index, continueChecked ? 0 : 1);
    state_.FrameSending = true;
    macro_.EnableExecute(false);
}

void TraceWindowLogic::frameStop()
{
    controls_.frameStart = true;
    controls_.frameStop = false;
    if (card_.isOpen())
        card_.functions->FrameStop(card_.CardHandle);
    if (macro_.macroFileLoaded() && !state_.MacroExecuting)
        macro_.EnableExecute(true);
    state_.FrameSending = false;
}

void TraceWindowLogic::shown()
{
    controls_.monitorStart = true;
    controls_.macro = true;
    controls_.monitorStop = false;
    controls_.frameStop = false;
    controls_.frameStart = !state_.MacroExecuting;
    state_.numbering.clearFirstRecordPending();
    state_.Monitoring = false;
    controls_.jumpFind = true;
}

void TraceWindowLogic::hidden()
{
    if (!state_.Monitoring)
        return;
    if (card_.isOpen()) {
        stopSendingForStop();
        card_.functions->MonStop(card_.CardHandle);
    } else {
        state_.FrameSending = false;
    }
    controls_.timeMode = true;
    controls_.frameStart = true;
    controls_.monitorStart = true;
    controls_.frameStop = false;
    controls_.monitorStop = false;
    state_.Monitoring = false;
    postMonitorState_(kMonitoringStopped);
}

void TraceWindowLogic::destroyed(bool autoScrollChecked, bool continueChecked, bool lapseChecked)
{
    if (state_.Monitoring && card_.isOpen()) {
        card_.functions->FrameStop(card_.CardHandle);
        if (macro_.macroFileLoaded() && !state_.MacroExecuting)
            macro_.EnableExecute(true);
        card_.functions->MonStop(card_.CardHandle);
        state_.FrameSending = false;
    }
    // The trace list goes with the window: frames still in the channel until the card is
    // closed must not reach it.
    state_.Monitoring = false;
    profile_.writeString(key::Section, key::AutoScroll, autoScrollChecked ? "1" : "0");
    profile_.writeString(key::Section, key::Continue, continueChecked ? "1" : "0");
    profile_.writeString(key::Section, key::TimeDisplay, lapseChecked ? "0" : "1");
    profile_.writeString(profilekey::view::Section, profilekey::view::NameColumn,
                         nameColumn_ ? "1" : "0");
}

}  // namespace velmora
