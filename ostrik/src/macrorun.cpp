#include "macrorun.h"

// Platform
#include "platform/cardbackends.h"

// Standard library
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Lua raises errors with longjmp: the functions the macro calls keep no object with a
// destructor alive across a call that can raise (argument checks, pushes, calls).

namespace ostrik {

namespace {

constexpr std::int64_t kRingPollMs = 1;  // the card's ring gives no signal; it is looked at
constexpr std::int64_t kMaxWaitMs = 0x7FFFFFFF;

// A time argument in milliseconds: a number from 0 up; fractions round up.
std::int64_t CheckMs(lua_State *L, int arg, const char *function)
{
    const lua_Number ms = luaL_checknumber(L, arg);
    if (!(ms >= 0))
        luaL_error(L, "%s: the time must be 0 ms or more", function);
    return static_cast<std::int64_t>(std::ceil(std::min<lua_Number>(ms, kMaxWaitMs)));
}

std::optional<std::int64_t> OptionalTimeout(lua_State *L, int arg, const char *function)
{
    if (lua_isnoneornil(L, arg))
        return std::nullopt;
    return CheckMs(L, arg, function);
}

// An integer field of the send table within [0, max], `fallback` when absent.
lua_Integer IntegerField(lua_State *L, const char *name, lua_Integer max, lua_Integer fallback)
{
    const int type = lua_getfield(L, 1, name);
    lua_Integer value = fallback;
    if (type != LUA_TNIL) {
        int exact = 0;
        value = lua_tointegerx(L, -1, &exact);
        if (!exact || value < 0 || value > max) {
            char range[16];
            std::snprintf(range, sizeof range, "0x%llX", static_cast<unsigned long long>(max));
            luaL_error(L, "send: %s must be a whole number from 0 to %s", name, range);
        }
    } else if (fallback < 0) {
        luaL_error(L, "send: the frame needs a %s", name);
    }
    lua_pop(L, 1);
    return value;
}

void PushKey(lua_State *L, const VirtualKey &key)
{
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, key.number);
    lua_setfield(L, -2, "number");
    lua_pushstring(L, KeyName(key.number));
    lua_setfield(L, -2, "name");
    lua_pushboolean(L, key.up);
    lua_setfield(L, -2, "up");
}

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
    lua_pushcfunction(run->L_, Install);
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

int MacroRun::Install(lua_State *L)
{
    static const luaL_Reg kFunctions[] = {
        {"send", Send},   {"recv", Recv},       {"pending", Pending}, {"fail", Fail},
        {"quit", Quit},   {"sleep", Sleep},     {"now", Now},         {"every", Every},
        {"after", After}, {"cancel", Cancel},   {"key", Key},         {"onkey", OnKey},
        {nullptr, nullptr},
    };
    lua_pushglobaltable(L);
    luaL_setfuncs(L, kFunctions, 0);
    const struct {
        const char *name;
        std::int32_t kind;
    } kPrinters[] = {
        {"print", OSTRIK_OUTPUT_MESSAGE},   {"message", OSTRIK_OUTPUT_MESSAGE},
        {"status", OSTRIK_OUTPUT_PERIODIC}, {"keylog", OSTRIK_OUTPUT_KEY},
    };
    for (const auto &printer : kPrinters) {
        lua_pushinteger(L, printer.kind);
        lua_pushcclosure(L, Print, 1);
        lua_setfield(L, -2, printer.name);
    }
    lua_pop(L, 1);
    return 0;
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
            PushKey(L, *key);
            callHandler(L, keyHandler_, 1);
            return true;
        }
    }
    return false;
}

bool MacroRun::serve(lua_State *L, WaitFor what, std::optional<std::int64_t> deadlineMs,
                     FrameRecord *frame, VirtualKey *key)
{
    for (;;) {
        if (core_.abortRequested.load(std::memory_order_relaxed))
            RaiseEnding(L);
        const std::uint64_t serial = core_.keySerial();
        if (what == WaitFor::Frame && takeFrame(*frame))
            return true;
        if (what == WaitFor::Key) {
            if (const std::optional<VirtualKey> taken = core_.popKey()) {
                *key = *taken;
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

// --- the API -------------------------------------------------------------------------------

int MacroRun::Send(lua_State *L)
{
    MacroRun &run = Of(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    FrameRecord frame;
    std::memset(&frame, 0, sizeof frame);
    frame.slave = static_cast<std::uint16_t>(IntegerField(L, "slave", 0xFFF, -1));
    frame.control = static_cast<std::uint8_t>(IntegerField(L, "control", 0xF, 0xF));
    lua_getfield(L, 1, "broadcast");
    frame.broadcast = lua_toboolean(L, -1) ? 0 : 1;
    lua_pop(L, 1);

    const int dataType = lua_getfield(L, 1, "data");
    lua_Integer count = 0;
    if (dataType == LUA_TTABLE) {
        count = static_cast<lua_Integer>(lua_rawlen(L, -1));
        if (count > 255)
            luaL_error(L, "send: %I data bytes, but a frame holds at most 255", count);
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            int exact = 0;
            const lua_Integer byte = lua_tointegerx(L, -1, &exact);
            if (!exact || byte < 0 || byte > 0xFF)
                luaL_error(L, "send: data[%I] must be a byte from 0 to 0xFF", i);
            frame.data[i - 1] = static_cast<std::uint8_t>(byte);
            lua_pop(L, 1);
        }
    } else if (dataType != LUA_TNIL) {
        luaL_error(L, "send: data must be a list of bytes");
    }
    lua_pop(L, 1);
    frame.size = static_cast<std::uint8_t>(count);
    frame.dataCount = static_cast<std::int32_t>(count);

    const std::int64_t wait = run.pacer_.account(run.nowUs(), static_cast<std::size_t>(count));
    if (wait > 0)
        run.pause(L, wait);
    const bool sent = run.core_.send(frame) != 0;
    if (!sent) {
        char text[128];
        // A card that only listens says why it sends nothing.
        const platform::CardBackend *card = platform::InstalledCardBackend();
        const std::string why = !run.core_.hasCard() ? " (no card)"
                                : card != nullptr && card->sendRefusal != nullptr
                                    ? std::string(": ") + card->sendRefusal
                                    : " (is the card in macro mode?)";
        std::snprintf(text, sizeof text, "send to %03X refused by the card library%s",
                      frame.slave, why.c_str());
        run.emit(OSTRIK_OUTPUT_ERROR_7, text);
        CheckEnding(L);
    }
    lua_pushboolean(L, sent);
    return 1;
}

int MacroRun::Recv(lua_State *L)
{
    MacroRun &run = Of(L);
    const std::optional<std::int64_t> timeout = OptionalTimeout(L, 1, "recv");
    std::optional<std::int64_t> deadline;
    if (timeout)
        deadline = run.nowMs() + *timeout;
    FrameRecord frame;
    if (!run.serve(L, WaitFor::Frame, deadline, &frame, nullptr)) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, frame.slave);
    lua_setfield(L, -2, "slave");
    lua_pushinteger(L, frame.control);
    lua_setfield(L, -2, "control");
    lua_pushboolean(L, frame.broadcast == 0);
    lua_setfield(L, -2, "broadcast");
    lua_pushinteger(L, run.nowMs());
    lua_setfield(L, -2, "time");
    lua_createtable(L, frame.size, 0);
    for (int i = 0; i < frame.size; ++i) {
        lua_pushinteger(L, frame.data[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "data");
    return 1;
}

int MacroRun::Pending(lua_State *L)
{
    MacroRun &run = Of(L);
    run.core_.armReception();
    lua_pushboolean(L, run.core_.frameWaiting() == 1);
    return 1;
}

// Pushes the arguments joined as print joins them: tostring of each, tab-separated.
static std::string_view JoinArguments(lua_State *L)
{
    const int count = lua_gettop(L);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            luaL_addchar(&buffer, '\t');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    std::size_t length = 0;
    const char *text = lua_tolstring(L, -1, &length);
    return std::string_view(text, length);
}

int MacroRun::Print(lua_State *L)
{
    const auto kind = static_cast<std::int32_t>(lua_tointeger(L, lua_upvalueindex(1)));
    const std::string_view text = JoinArguments(L);
    Of(L).emit(kind, text);
    CheckEnding(L);
    return 0;
}

int MacroRun::Fail(lua_State *L)
{
    MacroRun &run = Of(L);
    if (lua_gettop(L) == 0)
        lua_pushliteral(L, "fail()");
    JoinArguments(L);
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
    std::size_t length = 0;
    const char *joined = lua_tolstring(L, -1, &length);
    const std::string_view text(joined, length);
    run.emit(OSTRIK_OUTPUT_ERROR_8, text);
    run.end_ = RunEnd::Failed;
    RaiseEnding(L);
}

int MacroRun::Quit(lua_State *L)
{
    Of(L).end_ = RunEnd::Quit;
    RaiseEnding(L);
}

int MacroRun::Sleep(lua_State *L)
{
    MacroRun &run = Of(L);
    const std::int64_t ms = CheckMs(L, 1, "sleep");
    run.serve(L, WaitFor::Time, run.nowMs() + ms, nullptr, nullptr);
    return 0;
}

int MacroRun::Now(lua_State *L)
{
    lua_pushinteger(L, Of(L).nowMs());
    return 1;
}

int MacroRun::Every(lua_State *L)
{
    MacroRun &run = Of(L);
    const std::int64_t period = CheckMs(L, 1, "every");
    luaL_checktype(L, 2, LUA_TFUNCTION);
    if (period < 1)
        luaL_error(L, "every: the period must be at least 1 ms");
    if (run.timers_.size() >= TimerList::kMaxTimers)
        luaL_error(L, "every: more than %d timers", static_cast<int>(TimerList::kMaxTimers));
    lua_pushvalue(L, 2);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::optional<std::int64_t> id = run.timers_.add(run.nowMs(), period, period, reference);
    lua_pushinteger(L, id.value_or(0));
    return 1;
}

int MacroRun::After(lua_State *L)
{
    MacroRun &run = Of(L);
    const std::int64_t delay = CheckMs(L, 1, "after");
    luaL_checktype(L, 2, LUA_TFUNCTION);
    if (run.timers_.size() >= TimerList::kMaxTimers)
        luaL_error(L, "after: more than %d timers", static_cast<int>(TimerList::kMaxTimers));
    lua_pushvalue(L, 2);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::optional<std::int64_t> id = run.timers_.add(run.nowMs(), delay, 0, reference);
    lua_pushinteger(L, id.value_or(0));
    return 1;
}

int MacroRun::Cancel(lua_State *L)
{
    MacroRun &run = Of(L);
    const lua_Integer id = luaL_checkinteger(L, 1);
    int reference = LUA_NOREF;
    const bool cancelled = run.timers_.cancel(id, &reference);
    if (cancelled)
        luaL_unref(L, LUA_REGISTRYINDEX, reference);
    lua_pushboolean(L, cancelled);
    return 1;
}

int MacroRun::Key(lua_State *L)
{
    MacroRun &run = Of(L);
    const std::optional<std::int64_t> timeout = OptionalTimeout(L, 1, "key");
    std::optional<std::int64_t> deadline;
    if (timeout)
        deadline = run.nowMs() + *timeout;
    VirtualKey key{};
    if (!run.serve(L, WaitFor::Key, deadline, nullptr, &key)) {
        lua_pushnil(L);
        return 1;
    }
    PushKey(L, key);
    return 1;
}

int MacroRun::OnKey(lua_State *L)
{
    MacroRun &run = Of(L);
    if (!lua_isnoneornil(L, 1))
        luaL_checktype(L, 1, LUA_TFUNCTION);
    luaL_unref(L, LUA_REGISTRYINDEX, run.keyHandler_);
    run.keyHandler_ = LUA_NOREF;
    if (!lua_isnoneornil(L, 1)) {
        lua_pushvalue(L, 1);
        run.keyHandler_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return 0;
}

int MacroRun::Idle(lua_State *L)
{
    Of(L).serve(L, WaitFor::Idle, std::nullopt, nullptr, nullptr);
    return 0;
}

}  // namespace ostrik
