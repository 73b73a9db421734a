#include "macroapi.h"

// Own
#include "macrorun.h"
#include "sandbox.h"

// Standard library
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

// Lua raises errors with longjmp: these functions keep no object with a destructor alive
// across a call that can raise (argument checks, pushes, calls).

namespace ostrik {

namespace {

constexpr std::int64_t kMaxWaitMs = 0x7FFFFFFF;
constexpr lua_Integer kMaxSlave = 0xFFF;
constexpr lua_Integer kMaxControl = 0xF;
constexpr lua_Integer kDefaultControl = 0xF;
constexpr lua_Integer kMaxDataBytes = 255;
constexpr lua_Integer kMaxByte = 0xFF;
constexpr lua_Integer kRequired = -1;  // an IntegerField without a default

// Argument slots.
constexpr int kArgFrame = 1;         // send: the frame table
constexpr int kArgTimeout = 1;       // recv, key: ms, none for no limit
constexpr int kArgSleepMs = 1;       // sleep
constexpr int kArgTimerMs = 1;       // every: the period, after: the delay
constexpr int kArgTimerHandler = 2;  // every, after
constexpr int kArgTimerId = 1;       // cancel
constexpr int kArgKeyHandler = 1;    // onkey

// The upvalue of print, message, status and keylog: the output kind they write.
constexpr int kUpvalueKind = 1;

// A time argument in milliseconds: a number from 0 up; fractions round up.
std::int64_t CheckMs(lua_State *L, int arg, const char *function)
{
    const lua_Number ms = luaL_checknumber(L, arg);
    if (!(ms >= 0))
        luaL_error(L, "%s: the time must be 0 ms or more", function);
    return static_cast<std::int64_t>(std::ceil(std::min<lua_Number>(ms, kMaxWaitMs)));
}

// The deadline of an optional timeout argument in the run's milliseconds; none without one.
std::optional<std::int64_t> Deadline(lua_State *L, int arg, const char *function, MacroRun &run)
{
    if (lua_isnoneornil(L, arg))
        return std::nullopt;
    const std::int64_t timeout = CheckMs(L, arg, function);
    return run.nowMs() + timeout;
}

// An integer field of the frame table within [0, max]; `fallback` when absent (kRequired:
// an error).
lua_Integer IntegerField(lua_State *L, const char *name, lua_Integer max, lua_Integer fallback)
{
    const int type = lua_getfield(L, kArgFrame, name);
    lua_Integer value = fallback;
    if (type != LUA_TNIL) {
        int exact = 0;
        value = lua_tointegerx(L, -1, &exact);
        if (!exact || value < 0 || value > max) {
            char range[16];
            std::snprintf(range, sizeof range, "0x%llX", static_cast<unsigned long long>(max));
            luaL_error(L, "send: %s must be a whole number from 0 to %s", name, range);
        }
    } else if (fallback == kRequired) {
        luaL_error(L, "send: the frame needs a %s", name);
    }
    lua_pop(L, 1);
    return value;
}

// The frame table of send as the card's record.
void FrameFromTable(lua_State *L, FrameRecord &frame)
{
    luaL_checktype(L, kArgFrame, LUA_TTABLE);
    std::memset(&frame, 0, sizeof frame);
    frame.slave = static_cast<std::uint16_t>(IntegerField(L, "slave", kMaxSlave, kRequired));
    frame.control =
        static_cast<std::uint8_t>(IntegerField(L, "control", kMaxControl, kDefaultControl));
    lua_getfield(L, kArgFrame, "broadcast");
    frame.broadcast = lua_toboolean(L, -1) ? 0 : 1;
    lua_pop(L, 1);

    const int dataType = lua_getfield(L, kArgFrame, "data");
    lua_Integer count = 0;
    if (dataType == LUA_TTABLE) {
        count = static_cast<lua_Integer>(lua_rawlen(L, -1));
        if (count > kMaxDataBytes)
            luaL_error(L, "send: %I data bytes, but a frame holds at most 255", count);
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            int exact = 0;
            const lua_Integer byte = lua_tointegerx(L, -1, &exact);
            if (!exact || byte < 0 || byte > kMaxByte)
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
}

// A received frame as the table recv returns, with the time it was taken.
void PushFrameTable(lua_State *L, const FrameRecord &frame, std::int64_t takenMs)
{
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, frame.slave);
    lua_setfield(L, -2, "slave");
    lua_pushinteger(L, frame.control);
    lua_setfield(L, -2, "control");
    lua_pushboolean(L, frame.broadcast == 0);
    lua_setfield(L, -2, "broadcast");
    lua_pushinteger(L, takenMs);
    lua_setfield(L, -2, "time");
    lua_createtable(L, frame.size, 0);
    for (int i = 0; i < frame.size; ++i) {
        lua_pushinteger(L, frame.data[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "data");
}

// Pushes the arguments joined as print joins them: tostring of each, tab-separated.
std::string_view JoinArguments(lua_State *L)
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

// send{slave = ..., data = {...}, control = 0xF, broadcast = false} → boolean
//   frame: slave 0..0xFFF (required); data, a list of at most 255 bytes (default none);
//   control 0..0xF (default 0xF); broadcast (default false). A wrong field is an error.
//   Returns true when the card library took the frame, false (and a kind 7 line) when it
//   refused it. Waits first while more than the pacer's allowance of bus time is queued.
int Send(lua_State *L)
{
    FrameRecord frame;
    FrameFromTable(L, frame);
    lua_pushboolean(L, MacroRun::Of(L).send(L, frame));
    return 1;
}

// recv([timeout]) and key([timeout]) → frame or key, or nil
//   timeout: ms (0 only looks); without one the wait has no limit. Timers and the key handler
//   run meanwhile. Returns what was taken as a table, nil when the timeout passed first.
int TakeWaiting(lua_State *L, MacroRun::WaitFor what, const char *function)
{
    MacroRun &run = MacroRun::Of(L);
    const std::optional<std::int64_t> deadline = Deadline(L, kArgTimeout, function, run);
    MacroRun::Taken taken{};
    if (!run.waitFor(L, what, deadline, taken)) {
        lua_pushnil(L);
        return 1;
    }
    if (what == MacroRun::WaitFor::Frame)
        PushFrameTable(L, taken.frame, run.nowMs());
    else
        PushKeyTable(L, taken.key);
    return 1;
}

// recv([timeout]) → {slave, control, broadcast, data, time} or nil: see TakeWaiting.
int Recv(lua_State *L)
{
    return TakeWaiting(L, MacroRun::WaitFor::Frame, "recv");
}

// pending() → boolean: whether a received frame waits, without waiting.
int Pending(lua_State *L)
{
    lua_pushboolean(L, MacroRun::Of(L).framePending());
    return 1;
}

// print(...), message(...), status(...), keylog(...): no results
//   Any values, written as tostring writes them, tab-separated, as lines of the kind in the
//   upvalue (9, 9, 1, 2). Waits while the lines of that kind wait in full, when the engine is
//   told to (SetOutputWait).
int Print(lua_State *L)
{
    const auto kind = static_cast<std::int32_t>(lua_tointeger(L, lua_upvalueindex(kUpvalueKind)));
    const std::string_view text = JoinArguments(L);
    MacroRun::Of(L).print(L, kind, text);
    return 0;
}

// fail(...): does not return
//   Any values, joined as print joins them ("fail()" for none), with the file and line in
//   front, go out as a kind 8 line; then the macro ends, through every pcall.
int Fail(lua_State *L)
{
    if (lua_gettop(L) == 0)
        lua_pushliteral(L, "fail()");
    JoinArguments(L);
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
    std::size_t length = 0;
    const char *joined = lua_tolstring(L, -1, &length);
    MacroRun::Of(L).fail(L, std::string_view(joined, length));
}

// quit(): does not return; the macro ends by itself, through every pcall.
int Quit(lua_State *L)
{
    MacroRun::Of(L).quit(L);
}

// sleep(ms): no results
//   ms: 0 or more (fractions round up). Timers and the key handler run meanwhile.
int Sleep(lua_State *L)
{
    MacroRun &run = MacroRun::Of(L);
    const std::int64_t ms = CheckMs(L, kArgSleepMs, "sleep");
    MacroRun::Taken nothing{};
    run.waitFor(L, MacroRun::WaitFor::Time, run.nowMs() + ms, nothing);
    return 0;
}

// now() → ms: the milliseconds since Execute.
int Now(lua_State *L)
{
    lua_pushinteger(L, MacroRun::Of(L).nowMs());
    return 1;
}

// every(ms, fn) and after(ms, fn) → id
//   ms: the period (every, at least 1) or the delay (after, 0 or more); fn: the handler,
//   called without arguments. Returns the timer's id for cancel. At most 1000 timers.
int SetTimer(lua_State *L, bool periodic, const char *function)
{
    MacroRun &run = MacroRun::Of(L);
    const std::int64_t ms = CheckMs(L, kArgTimerMs, function);
    luaL_checktype(L, kArgTimerHandler, LUA_TFUNCTION);
    if (periodic && ms < 1)
        luaL_error(L, "every: the period must be at least 1 ms");
    lua_pushinteger(L, run.addTimer(L, function, ms, periodic ? ms : 0, kArgTimerHandler));
    return 1;
}

// every(ms, fn) → id: see SetTimer.
int Every(lua_State *L)
{
    return SetTimer(L, true, "every");
}

// after(ms, fn) → id: see SetTimer.
int After(lua_State *L)
{
    return SetTimer(L, false, "after");
}

// cancel(id) → boolean
//   id: of every or after. Returns whether such a timer was still set.
int Cancel(lua_State *L)
{
    const lua_Integer id = luaL_checkinteger(L, kArgTimerId);
    lua_pushboolean(L, MacroRun::Of(L).cancelTimer(L, id));
    return 1;
}

// key([timeout]) → {number, name, up} or nil: see TakeWaiting. The key handler does not run
// meanwhile: the key is the caller's.
int Key(lua_State *L)
{
    return TakeWaiting(L, MacroRun::WaitFor::Key, "key");
}

// onkey(fn): no results
//   fn: called with each key as key() returns it, between the macro's steps; nil removes it.
int OnKey(lua_State *L)
{
    const bool none = lua_isnoneornil(L, kArgKeyHandler);
    if (!none)
        luaL_checktype(L, kArgKeyHandler, LUA_TFUNCTION);
    MacroRun::Of(L).setKeyHandler(L, none ? 0 : kArgKeyHandler);
    return 0;
}

struct ApiFunction {
    const char *name;
    lua_CFunction function;
    std::int32_t kind;  // the output kind of the printers (their upvalue), else 0
};

constexpr ApiFunction kApi[] = {
    {"send", Send, 0},
    {"recv", Recv, 0},
    {"pending", Pending, 0},
    {"print", Print, OSTRIK_OUTPUT_MESSAGE},
    {"message", Print, OSTRIK_OUTPUT_MESSAGE},
    {"status", Print, OSTRIK_OUTPUT_PERIODIC},
    {"keylog", Print, OSTRIK_OUTPUT_KEY},
    {"fail", Fail, 0},
    {"quit", Quit, 0},
    {"sleep", Sleep, 0},
    {"now", Now, 0},
    {"every", Every, 0},
    {"after", After, 0},
    {"cancel", Cancel, 0},
    {"key", Key, 0},
    {"onkey", OnKey, 0},
};

}  // namespace

int InstallMacroApi(lua_State *L)
{
    lua_pushglobaltable(L);
    for (const ApiFunction &api : kApi) {
        if (api.kind != 0) {
            lua_pushinteger(L, api.kind);
            lua_pushcclosure(L, api.function, 1);
        } else {
            lua_pushcfunction(L, api.function);
        }
        lua_setfield(L, -2, api.name);
    }
    lua_pop(L, 1);
    return 0;
}

std::vector<const char *> MacroApiNames()
{
    std::vector<const char *> names;
    for (const ApiFunction &api : kApi)
        names.push_back(api.name);
    return names;
}

void PushKeyTable(lua_State *L, const VirtualKey &key)
{
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, key.number);
    lua_setfield(L, -2, "number");
    lua_pushstring(L, KeyName(key.number));
    lua_setfield(L, -2, "name");
    lua_pushboolean(L, key.up);
    lua_setfield(L, -2, "up");
}

}  // namespace ostrik
