// One run of a macro on the engine's own thread: the Lua state with the macro API, the
// timers and the key handler, and the waits that serve them. The macro's functions (send,
// recv, print, sleep, every, key...) are documented in docs/macros.md.
#pragma once

// Own
#include "enginecore.h"
#include "macroloader.h"
#include "sandbox.h"
#include "sendpacer.h"
#include "timerlist.h"

// Standard library
#include <cstdint>
#include <memory>
#include <optional>

namespace ostrik {

enum class RunEnd {
    Finished,  // the chunk returned and no timer or key handler was left
    Quit,      // quit()
    Failed,    // fail(...): its text went out as kind 8
    Error,     // a Lua error: its text went out as kind 6
    Aborted,   // AbortMacro or StopEngine
};

class MacroRun {
public:
    // Compiles the macro in a fresh sandbox and installs the API; nothing on failure, with
    // `error` filled. Made on the caller's thread, run on the engine's.
    static std::unique_ptr<MacroRun> Create(EngineCore &core, const MacroSource &source,
                                            Clock::time_point started, LoadError &error,
                                            std::size_t memoryLimit = kDefaultMemoryLimit);
    ~MacroRun();
    MacroRun(const MacroRun &) = delete;
    MacroRun &operator=(const MacroRun &) = delete;

    // Runs the chunk and then, while timers or a key handler are left, the engine's loop.
    // Reports an error as kind 6 itself, and first, when `armed` is false, that reception
    // could not be armed (kind 7). The caller arms reception as it starts the run.
    RunEnd run(bool armed);

private:
    enum class WaitFor { Time, Frame, Key, Idle };

    MacroRun(EngineCore &core, Clock::time_point started);
    static MacroRun &Of(lua_State *L);
    static int Install(lua_State *L);

    // The API (docs/macros.md).
    static int Send(lua_State *L);
    static int Recv(lua_State *L);
    static int Pending(lua_State *L);
    static int Print(lua_State *L);  // kind in upvalue 1: print, message, status, keylog
    static int Fail(lua_State *L);
    static int Quit(lua_State *L);
    static int Sleep(lua_State *L);
    static int Now(lua_State *L);
    static int Every(lua_State *L);
    static int After(lua_State *L);
    static int Cancel(lua_State *L);
    static int Key(lua_State *L);
    static int OnKey(lua_State *L);
    static int Idle(lua_State *L);

    // Waits for `what` until `deadlineMs` (none = no limit), running due timers and the key
    // handler meanwhile (not inside a handler). True when a frame or key was taken.
    bool serve(lua_State *L, WaitFor what, std::optional<std::int64_t> deadlineMs,
               FrameRecord *frame, VirtualKey *key);
    // Runs one due timer or one waiting key through the handler; false when none was due.
    bool dispatchOne(lua_State *L, bool keysToHandler);
    void callHandler(lua_State *L, int reference, int arguments);
    bool takeFrame(FrameRecord &frame);
    // Sleeps without serving anything; an abort cuts it short.
    void pause(lua_State *L, std::int64_t us);

    std::int64_t nowMs() const;
    std::int64_t nowUs() const;
    void emit(std::int32_t kind, std::string_view text);
    void reportError(lua_State *L, int status);

    EngineCore &core_;
    const Clock::time_point started_;
    SandboxControl control_;
    lua_State *L_ = nullptr;
    TimerList timers_;
    int keyHandler_ = LUA_NOREF;
    bool inHandler_ = false;
    RunEnd end_ = RunEnd::Finished;
    SendPacer pacer_;
};

}  // namespace ostrik
