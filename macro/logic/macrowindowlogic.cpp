#include "macrowindowlogic.h"

#include "lenientnumber.h"
#include "macromessages.h"
#include "macronotifyport.h"
#include "macrotexts.h"
#include "profilekeys.h"

namespace velmora {

namespace {

constexpr const char *kAddressDefault = "123";

std::string Limited(const std::string &text, std::size_t limit)
{
    return text.substr(0, limit);
}

}  // namespace

MacroWindowLogic::MacroWindowLogic(const Links &links, MacroNotifyPort &notify)
    : links_(links), notify_(notify), status_(ClearedStatus()), caption_("Macro")
{
}

MacroWindowLogic::~MacroWindowLogic()
{
    abortIfExecuting();
    dropEngine();
}

std::string MacroWindowLogic::opening()
{
    executing_ = false;
    loaded_ = false;
    links_.state->MacroExecuting = false;
    return links_.profile->readString(profilekey::macro::Section, profilekey::macro::MasterAddress,
                                     kAddressDefault);
}

bool MacroWindowLogic::shown()
{
    dropEngine();
    if (!makeEngine()) {
        links_.messages->showMessage(MessageOwner::MacroWindow, kOpenErrorMessage);
        return false;
    }
    setIdleButtons();
    status_ = ClearedStatus();
    caption_ = ResetCaption();
    return true;
}

void MacroWindowLogic::hidden()
{
    abortIfExecuting();
    macStop();
    dropEngine();
    setIdleButtons();
    status_ = ClearedStatus();
    forgetRun();
}

void MacroWindowLogic::load()
{
    FileRequest request;
    request.initialName = "*.bqm";
    request.types = {{"BQ-Macro Files(*.bqm)", "*.bqm"}};
    const std::optional<ChosenFile> chosen = links_.files->chooseFile(request);
    if (!chosen)
        return;
    if (engine_) {
        abortIfExecuting();
        macStop();
        dropEngine();
    }
    executing_ = false;
    loaded_ = false;
    releaseFrameStart();
    links_.state->MacroExecuting = false;
    // Nothing is loaded until the engine has taken the file: Execute stays off meanwhile.
    setIdleButtons();
    if (!makeEngine()) {
        links_.messages->showMessage(MessageOwner::MacroWindow, kInitializeErrorMessage);
        return;
    }
    std::int32_t number = 0;
    char text[OSTRIK_ERROR_TEXT_SIZE] = {};
    if (functions().LoadMacro(engine_, chosen->path.c_str(), &number, text) != 0) {
        status_ = LoadErrorStatus(number, text, sizeof text);
        return;
    }
    for (const NotifyRegistration &r : kNotifyRegistrations)
        functions().SetNotify(engine_, r.kind, notify_.notifyWindow(), r.message);
    status_ = LoadOkStatus();
    caption_ = LoadedCaption(chosen->path);
    setLoadedButtons();
    loaded_ = true;
}

bool MacroWindowLogic::execute(const std::string &addressText)
{
    if (links_.state->FrameSending) {
        links_.messages->showMessage(MessageOwner::MacroWindow, kFrameStartingMessage);
        return false;
    }
    if (!loaded_) {
        links_.messages->showMessage(MessageOwner::MacroWindow, kPleaseLoadMessage);
        return false;
    }
    const auto address =
        static_cast<std::int32_t>(ReadUnsignedNumber(Limited(addressText, kAddressTextLimit), 16));
    if (links_.card->isOpen()) {
        links_.card->functions->SetMadr(links_.card->CardHandle, address);
        links_.card->functions->MacStart(links_.card->CardHandle);
    }
    // An end still pending belongs to an earlier run.
    notify_.forget(MacroNotifyPort::bitOf(kMacroEndMessage));
    if (functions().ExecuteMacro(engine_) != 0) {
        macStop();
        links_.messages->showMessage(MessageOwner::MacroWindow, kExecuteFailedMessage);
        return false;
    }
    links_.trace->EnableFrameStart(false);
    status_ = ClearedStatus();
    controls_ = {.addressEdit = false, .load = false, .execute = false, .abort = true};
    executing_ = true;
    errorLines_ = false;
    endedWithError_ = false;
    links_.state->MacroExecuting = true;
    return true;
}

void MacroWindowLogic::abort()
{
    const bool stuck = abortIfExecuting();
    if (!loaded_)
        return;
    macStop();
    if (stuck) {
        // That engine runs no other macro; a new load makes a fresh one.
        dropEngine();
        loaded_ = false;
        setIdleButtons();
        status_ = NotStoppedStatus();
    } else {
        setLoadedButtons();
    }
    executing_ = false;
    links_.state->MacroExecuting = false;
    releaseFrameStart();
}

void MacroWindowLogic::errorLinesCame()
{
    if (executing_)
        errorLines_ = true;
}

void MacroWindowLogic::macroEnded()
{
    if (!executing_)
        return;
    setLoadedButtons();
    macStop();
    executing_ = false;
    releaseFrameStart();
    links_.state->MacroExecuting = false;
    endedWithError_ = errorLines_;
    status_ = endedWithError_ ? EndWithErrorStatus() : EndOfMacroStatus();
}

void MacroWindowLogic::virtualKey(std::int32_t key, bool upChecked)
{
    if (!executing_ || !engine_)
        return;
    functions().SetVirtualKey(engine_, key, upChecked ? 1 : 0);
}

void MacroWindowLogic::close()
{
    abortIfExecuting();
    macStop();
    setIdleButtons();
    status_ = ClearedStatus();
    forgetRun();
}

void MacroWindowLogic::destroyed(const std::string &addressText)
{
    // The macro stops before the card leaves macro mode, and the engine's thread is joined
    // even when the card never opened.
    abortIfExecuting();
    if (!links_.card->CardHandle) {
        dropEngine();
        return;
    }
    macStop();
    dropEngine();
    links_.profile->writeString(profilekey::macro::Section, profilekey::macro::MasterAddress,
                                Limited(addressText, kAddressTextLimit));
}

bool MacroWindowLogic::makeEngine()
{
    const MacroEngineFunctions &f = functions();
    if (!f.complete())
        return false;
    engine_ = f.CreateEngine();
    if (!engine_)
        return false;
    // The engine paces its sends by the bus mode the card was opened with.
    if (f.SetBusMode) {
        const std::string mode =
            links_.profile->readString(profilekey::config::Section, profilekey::config::BusMode, "1");
        f.SetBusMode(engine_, ReadSignedNumber(mode, 0));
    }
    if (f.AttachCard(engine_, links_.card->CardHandle) != 0) {
        dropEngine();
        return false;
    }
    return true;
}

void MacroWindowLogic::dropEngine()
{
    if (!engine_)
        return;
    functions().StopEngine(engine_);
    functions().DestroyEngine(engine_);
    engine_ = nullptr;
    // Whatever that engine still had to say went with it.
    notify_.forget(~0u);
}

bool MacroWindowLogic::abortIfExecuting()
{
    if (!engine_ || !executing_)
        return false;
    functions().AbortMacro(engine_);
    // The run is over when AbortMacro returns; its end message is not a later run's end.
    notify_.forget(MacroNotifyPort::bitOf(kMacroEndMessage));
    return functions().MacroStuck && functions().MacroStuck(engine_) != 0;
}

void MacroWindowLogic::macStop()
{
    if (links_.card->isOpen())
        links_.card->functions->MacStop(links_.card->CardHandle);
}

void MacroWindowLogic::releaseFrameStart()
{
    if (!links_.state->FrameSending)
        links_.trace->EnableFrameStart(true);
}

void MacroWindowLogic::setIdleButtons()
{
    controls_ = {.addressEdit = true, .load = true, .execute = false, .abort = false};
}

void MacroWindowLogic::setLoadedButtons()
{
    controls_ = {.addressEdit = true,
                 .load = true,
                 .execute = !links_.state->FrameSending,
                 .abort = false};
}

void MacroWindowLogic::forgetRun()
{
    executing_ = false;
    loaded_ = false;
    links_.state->MacroExecuting = false;
    releaseFrameStart();
}

}  // namespace velmora
