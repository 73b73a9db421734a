// The C interface of libostrik.so (contracts/ostrik.h): the engine handle, its lifecycle and
// the macro's thread.

// Own
#include "enginecore.h"
#include "macroloader.h"
#include "macrorun.h"

// Contracts
#include "ostrik.h"

// Standard library
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#define OSTRIK_EXPORT __attribute__((visibility("default")))

namespace {

using ostrik::EngineCore;

// How long AbortMacro and StopEngine wait for the run's thread. A macro leaves any wait at
// once, its Lua code at its next call or within 1000 instructions, and each library call it
// may make is bounded by the memory cap or looks at the abort itself: a run ends within
// milliseconds. One that has not ended by then is stuck where nothing reaches it; its thread
// is let go and keeps what it uses alive, and MacroStuck says so.
constexpr std::chrono::milliseconds kJoinWait{1000};
// Once a run was found stuck, later calls look only briefly.
constexpr std::chrono::milliseconds kStuckJoinWait{100};

void FillError(const ostrik::LoadError &error, int32_t *number, char *text)
{
    if (number != nullptr)
        *number = error.number;
    if (text != nullptr)
        std::snprintf(text, OSTRIK_ERROR_TEXT_SIZE, "%s", error.text.c_str());
}

void RunMacro(std::shared_ptr<EngineCore> core, std::unique_ptr<ostrik::MacroRun> run,
              bool armed)
{
    const ostrik::RunEnd end = run->run(armed);
    run.reset();
    core->setRunning(false);
    if (end != ostrik::RunEnd::Aborted)
        core->post(OSTRIK_OUTPUT_END);
}

}  // namespace

struct OstrikEngine {
    std::shared_ptr<EngineCore> core = std::make_shared<EngineCore>();
    std::optional<ostrik::MacroSource> source;
    std::thread thread;
    ostrik::Clock::time_point started;  // of the last run
    bool stopped = false;
    bool runStuck = false;  // an abort found the run in a long library call

    // Ends the run's thread: asks it to abort and joins it, or lets it go when it does not
    // end in time. True when no thread is left.
    bool endRun()
    {
        if (!thread.joinable())
            return true;
        if (thread.get_id() == std::this_thread::get_id())
            return false;  // called from a window post on the run's own thread
        core->requestAbort();
        if (core->waitForRunEnd(runStuck ? kStuckJoinWait : kJoinWait)) {
            thread.join();
            runStuck = false;
            return true;
        }
        runStuck = true;
        return false;
    }
};

extern "C" {

OSTRIK_EXPORT OstrikEngine *CreateEngine(void)
{
    try {
        return new OstrikEngine;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

OSTRIK_EXPORT int32_t AttachCard(OstrikEngine *engine, CardSession *session)
{
    if (engine == nullptr || session == nullptr || engine->stopped || engine->core->running())
        return 1;
    engine->core->attachCard(session);
    return 0;
}

OSTRIK_EXPORT int32_t LoadMacro(OstrikEngine *engine, const char *path, int32_t *errorNumber,
                                char *errorText)
{
    ostrik::LoadError error;
    if (engine == nullptr || path == nullptr) {
        FillError({ostrik::kLoadCannotOpen, "no file"}, errorNumber, errorText);
        return 1;
    }
    if (engine->core->running()) {
        FillError({ostrik::kLoadMacroRunning, "a macro is running; abort it first"},
                  errorNumber, errorText);
        return 1;
    }
    engine->source.reset();
    std::optional<ostrik::MacroSource> source = ostrik::ReadMacroFile(path, error);
    if (!source ||
        !ostrik::CheckMacroText(source->text, source->chunkName.substr(1), error)) {
        FillError(error, errorNumber, errorText);
        return 1;
    }
    engine->source = std::move(source);
    FillError({0, ""}, errorNumber, errorText);
    return 0;
}

OSTRIK_EXPORT void SetNotify(OstrikEngine *engine, int32_t kind, NotifyWindow *window,
                             uint32_t message)
{
    if (engine != nullptr && !engine->stopped)
        engine->core->setNotify(kind, window, message);
}

OSTRIK_EXPORT void SetBusMode(OstrikEngine *engine, int32_t mode)
{
    if (engine != nullptr)
        engine->core->busMode.store(mode);
}

OSTRIK_EXPORT void SetOutputWait(OstrikEngine *engine, int32_t wait)
{
    if (engine != nullptr)
        engine->core->outputWaits.store(wait != 0);
}

OSTRIK_EXPORT int32_t MacroStuck(OstrikEngine *engine)
{
    return engine != nullptr && engine->runStuck ? 1 : 0;
}

OSTRIK_EXPORT int32_t ExecuteMacro(OstrikEngine *engine)
{
    if (engine == nullptr || engine->stopped || !engine->source || !engine->core->hasCard())
        return 1;
    EngineCore &core = *engine->core;
    if (core.running())
        return 2;
    if (engine->thread.joinable())
        engine->thread.join();  // the last run has ended; its thread is on its way out
    core.abortRequested.store(false);
    core.output.clear();
    core.clearKeys();
    ostrik::LoadError error;
    engine->started = ostrik::Clock::now();
    std::unique_ptr<ostrik::MacroRun> run =
        ostrik::MacroRun::Create(core, *engine->source, engine->started, error);
    if (!run) {
        core.emit(OSTRIK_OUTPUT_ERROR_6, 0, error.text);
        return 3;
    }
    // Armed here, before the thread starts, so that the worker stores every frame to the card
    // from the next pass on.
    const bool armed = core.armReception() == 1;
    core.setRunning(true);
    try {
        engine->thread = std::thread(RunMacro, engine->core, std::move(run), armed);
    } catch (const std::system_error &) {
        core.setRunning(false);
        return 4;
    }
    return 0;
}

OSTRIK_EXPORT void AbortMacro(OstrikEngine *engine)
{
    if (engine != nullptr)
        engine->endRun();
}

OSTRIK_EXPORT void SetVirtualKey(OstrikEngine *engine, int32_t key, int32_t state)
{
    if (engine == nullptr || ostrik::KeyName(key) == nullptr)
        return;
    if (engine->core->pushKey(ostrik::VirtualKey{key, state == 1}) == EngineCore::KeyTaken::Full) {
        char text[96];
        std::snprintf(text, sizeof text, "key %s dropped: %zu keys wait for the macro",
                      ostrik::KeyName(key), ostrik::kMaxWaitingKeys);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            ostrik::Clock::now() - engine->started);
        engine->core->emit(OSTRIK_OUTPUT_KEY, static_cast<uint32_t>(ms.count()), text);
    }
}

OSTRIK_EXPORT int32_t FetchOutput(OstrikEngine *engine, int32_t kind, uint8_t *buffer)
{
    if (engine == nullptr || buffer == nullptr)
        return 1;
    return engine->core->output.fetch(kind, buffer) ? 0 : 1;
}

OSTRIK_EXPORT void StopEngine(OstrikEngine *engine)
{
    if (engine == nullptr || engine->stopped)
        return;
    if (!engine->endRun() && engine->thread.joinable())
        engine->thread.detach();
    engine->core->clearNotify();
    engine->core->detachCard();
    engine->stopped = true;
}

OSTRIK_EXPORT void DestroyEngine(OstrikEngine *engine)
{
    if (engine == nullptr)
        return;
    StopEngine(engine);
    delete engine;
}

}  // extern "C"
