#include "macrorun.h"

// Own
#include "macroapi.h"

// Platform
#include "platform/cardbackends.h"

// Standard library
#include <algorithm>
#include <cstdio>

// Lua raises errors with longjmp: what the macro's functions call here keeps no object with a
// destructor alive across a call that can raise (pushes, calls, waits that end by an abort).

namespace ostrik {

namespace {

constexpr std::int64_t kRingPollMs = 1;  // the card's ring gives no signal; it is looked at
constexpr std::int64_t kMaxWaitMs = 0x7FFFFFFF;

}  // namespace

MacroRun::MacroRun(EngineCore &core, Clock::time_point started)
    : core_(core), started_(started), pacer_(core.busMode.load())
{
}

MacroRun::~MacroRun()
{
    CloseSandbox(L_);
}

std::unique_ptr<MacroRun> MacroRun::Create(EngineCore &core, const MacroSource &source,
                                           Clock::time_point started, LoadError &error,
                                           std::size_t memoryLimit)
{
    std::unique_ptr<MacroRun> run(new MacroRun(core, started));
    run->control_.abortRequested = &core.abortRequested;
    run->control_.memoryLimit = memoryLimit;
    run->control_.owner = run.get();
    run->L_ = NewSandbox(run->control_);
    if (run->L_ == nullptr) {
        error = LoadError{kLoadOutOfMemory, "not enough memory for the macro engine"};
        return nullptr;
    }
    lua_pushcfunction(run->L_, InstallMacroApi);
    if (lua_pcall(run->L_, 0, 0, 0) != LUA_OK) {
        error = LoadError{kLoadOutOfMemory, "not enough memory for the macro engine"};
        return nullptr;
    }
    if (!CompileMacro(run->L_, source, error))
        return nullptr;
    return run;
}

MacroRun &MacroRun::Of(lua_State *L)
{
    return *static_cast<MacroRun *>(ControlOf(L).owner);
}

std::int64_t MacroRun::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
}

std::int64_t MacroRun::nowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
}

void MacroRun::emit(std::int32_t kind, std::string_view text)
{
    // An abort that ends a wait for room is raised by the caller's next look at it.
    core_.emit(kind, static_cast<std::uint32_t>(nowMs()), text, true);
}

RunEnd MacroRun::run(bool armed)
{
    lua_State *L = L_;
    if (!armed)
        emit(OSTRIK_OUTPUT_ERROR_7,
             "reception not armed: the card is not in macro mode; recv() will get nothing");
    int status = lua_pcall(L, 0, 0, 0);
    if (status == LUA_OK && (!timers_.empty() || keyHandler_ != LUA_NOREF)) {
        lua_pushcfunction(L, Idle);
        status = lua_pcall(L, 0, 0, 0);
    }
    if (core_.abortRequested.load())
        return RunEnd::Aborted;
    if (status == LUA_OK)
        return RunEnd::Finished;
    if (IsEndingError(L, -1))
        return end_;
    reportError(L, status);
    return RunEnd::Error;
}

void MacroRun::reportError(lua_State *L, int status)
{
    char text[kLineTextMax + 1];
    if (status == LUA_ERRMEM) {
        std::snprintf(text, sizeof text, "out of memory: the macro needs more than %zu MiB",
                      control_.memoryLimit >> 20);
    } else if (lua_type(L, -1) == LUA_TSTRING) {
        // Read in place: outside a protected call nothing may allocate (and so raise).
        std::snprintf(text, sizeof text, "%s", lua_tostring(L, -1));
    } else if (lua_isinteger(L, -1)) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(lua_tointeger(L, -1)));
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        std::snprintf(text, sizeof text, "%.14g", static_cast<double>(lua_tonumber(L, -1)));
    } else {
        std::snprintf(text, sizeof text, "error object is a %s value",
                      luaL_typename(L, -1));
    }
    emit(OSTRIK_OUTPUT_ERROR_6, text);
}

// --- waiting -------------------------------------------------------------------------------

bool MacroRun::takeFrame(FrameRecord &frame)
{
    // Arming again costs nothing and keeps reception armed should the worker have lost it.
    core_.armReception();
    if (core_.frameWaiting() != 1)
        return false;
    if (core_.takeFrame(frame) == 1)
        return true;
    emit(OSTRIK_OUTPUT_ERROR_7, "recv: a waiting frame could not be taken from the card");
    return false;
}

void MacroRun::callHandler(lua_State *L, int reference, int arguments)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    lua_insert(L, -(arguments + 1));
    inHandler_ = true;
    const int status = lua_pcall(L, arguments, 0, 0);
    inHandler_ = false;
    if (status != LUA_OK)
        lua_error(L);
}

bool MacroRun::dispatchOne(lua_State *L, bool keysToHandler)
{
    if (const std::optional<TimerList::Timer> timer = timers_.takeDue(nowMs())) {
        const int reference = timer->handler;
        const bool once = timer->period == 0;
        if (once) {
            // Released before the call, so an error in the handler leaks nothing; the
            // function stays alive on the stack meanwhile.
            lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
            luaL_unref(L, LUA_REGISTRYINDEX, reference);
            inHandler_ = true;
            const int status = lua_pcall(L, 0, 0, 0);
            inHandler_ = false;
            if (status != LUA_OK)
                lua_error(L);
        } else {
            callHandler(L, reference, 0);
        }
        return true;
    }
    if (keysToHandler && keyHandler_ != LUA_NOREF) {
        if (const std::optional<VirtualKey> key = core_.popKey()) {
            PushKeyTable(L, *key);
            callHandler(L, keyHandler_, 1);
            return true;
        }
    }
    return false;
}

bool MacroRun::waitFor(lua_State *L, WaitFor what, std::optional<std::int64_t> deadlineMs,
                       Taken &taken)
{
    for (;;) {
        if (core_.abortRequested.load(std::memory_order_relaxed))
            RaiseEnding(L);
        const std::uint64_t serial = core_.keySerial();
        if (what == WaitFor::Frame && takeFrame(taken.frame))
            return true;
        if (what == WaitFor::Key) {
            if (const std::optional<VirtualKey> key = core_.popKey()) {
                taken.key = *key;
                return true;
            }
        }
        if (!inHandler_ && dispatchOne(L, what != WaitFor::Key))
            continue;
        if (what == WaitFor::Idle && timers_.empty() && keyHandler_ == LUA_NOREF)
            return false;
        const std::int64_t now = nowMs();
        if (deadlineMs && now >= *deadlineMs)
            return false;
        std::int64_t wakeMs = deadlineMs.value_or(now + kMaxWaitMs);
        if (!inHandler_) {
            if (const std::optional<std::int64_t> due = timers_.nextDue())
                wakeMs = std::min(wakeMs, *due);
        }
        if (what == WaitFor::Frame)
            wakeMs = std::min(wakeMs, now + kRingPollMs);
        core_.waitUntil(started_ + std::chrono::milliseconds(std::max(wakeMs, now)), serial);
    }
}

void MacroRun::pause(lua_State *L, std::int64_t us)
{
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(us);
    while (Clock::now() < until) {
        if (core_.abortRequested.load(std::memory_order_relaxed))
            RaiseEnding(L);
        core_.waitUntil(until, core_.keySerial());
    }
}

// --- what the macro's functions ask of the run --------------------------------------------

bool MacroRun::send(lua_State *L, const FrameRecord &frame)
{
    const std::int64_t wait = pacer_.account(nowUs(), frame.size);
    if (wait > 0)
        pause(L, wait);
    const bool sent = core_.send(frame) != 0;
    if (!sent) {
        // A card that only listens says why it sends nothing.
        const platform::CardBackend *card = platform::InstalledCardBackend();
        const bool listens = card != nullptr && card->sendRefusal != nullptr;
        const char *why = !core_.hasCard() ? " (no card)"
                          : listens        ? ": "
                                           : " (is the card in macro mode?)";
        char text[128];
        std::snprintf(text, sizeof text, "send to %03X refused by the card library%s%s",
                      frame.slave, why, core_.hasCard() && listens ? card->sendRefusal : "");
        emit(OSTRIK_OUTPUT_ERROR_7, text);
        CheckEnding(L);
    }
    return sent;
}

bool MacroRun::framePending()
{
    core_.armReception();
    return core_.frameWaiting() == 1;
}

void MacroRun::print(lua_State *L, std::int32_t kind, std::string_view text)
{
    emit(kind, text);
    CheckEnding(L);
}

void MacroRun::fail(lua_State *L, std::string_view text)
{
    emit(OSTRIK_OUTPUT_ERROR_8, text);
    end_ = RunEnd::Failed;
    RaiseEnding(L);
}

void MacroRun::quit(lua_State *L)
{
    end_ = RunEnd::Quit;
    RaiseEnding(L);
}

std::int64_t MacroRun::addTimer(lua_State *L, const char *function, std::int64_t delay,
                                std::int64_t period, int handler)
{
    if (timers_.size() >= TimerList::kMaxTimers)
        luaL_error(L, "%s: more than %d timers", function, static_cast<int>(TimerList::kMaxTimers));
    lua_pushvalue(L, handler);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    return timers_.add(nowMs(), delay, period, reference).value_or(0);
}

bool MacroRun::cancelTimer(lua_State *L, lua_Integer id)
{
    int reference = LUA_NOREF;
    const bool cancelled = timers_.cancel(id, &reference);
    if (cancelled)
        luaL_unref(L, LUA_REGISTRYINDEX, reference);
    return cancelled;
}

void MacroRun::setKeyHandler(lua_State *L, int handler)
{
    luaL_unref(L, LUA_REGISTRYINDEX, keyHandler_);
    keyHandler_ = LUA_NOREF;
    if (handler != 0) {
        lua_pushvalue(L, handler);
        keyHandler_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

int MacroRun::Idle(lua_State *L)
{
    Taken nothing{};
    Of(L).waitFor(L, WaitFor::Idle, std::nullopt, nothing);
    return 0;
}

}  // namespace ostrik
