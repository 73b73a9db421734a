// One run of a macro on the engine's own thread: the Lua state, the run's life (its start,
// its end and how it is reported), the timers and the key handler, and the waits that serve
// them. The functions the macro calls (macroapi.cpp, docs/macros.md) check their arguments
// and hand the work to the run.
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

    // The run of the state `L` (any of its threads).
    static MacroRun &Of(lua_State *L);

    // What the macro's functions (macroapi.cpp) ask of the run, on the run's thread. Each
    // may raise a Lua error, the abort among them.
    enum class WaitFor {
        Time,
        Frame,
        Key,
        Idle,  // the engine's loop after the chunk: until no timer or key handler is left
    };
    struct Taken {
        FrameRecord frame;  // WaitFor::Frame
        VirtualKey key;     // WaitFor::Key
    };
    // Waits for `what` until `deadlineMs` (none = no limit), running due timers and the key
    // handler meanwhile (not inside a handler, and no key handler while a key is waited for).
    // True when a frame or key was taken into `taken`.
    bool waitFor(lua_State *L, WaitFor what, std::optional<std::int64_t> deadlineMs,
                 Taken &taken);
    // Sends `frame` at the bus's pace; false, with a kind 7 line, when the card refused it.
    bool send(lua_State *L, const FrameRecord &frame);
    bool framePending();
    // A text of `kind` for its window.
    void print(lua_State *L, std::int32_t kind, std::string_view text);
    // Ends the run: with `text` as a kind 8 line, or by itself.
    [[noreturn]] void fail(lua_State *L, std::string_view text);
    [[noreturn]] void quit(lua_State *L);
    // Sets a timer for the handler at `handler` on the stack; its id. `function` names the
    // caller in the error of one timer too many.
    std::int64_t addTimer(lua_State *L, const char *function, std::int64_t delay,
                          std::int64_t period, int handler);
    bool cancelTimer(lua_State *L, lua_Integer id);
    // The key handler at `handler` on the stack; 0 removes it.
    void setKeyHandler(lua_State *L, int handler);
    std::int64_t nowMs() const;

private:
    MacroRun(EngineCore &core, Clock::time_point started);
    // WaitFor::Idle as a function to call protected.
    static int Idle(lua_State *L);

    // Runs one due timer or one waiting key through the handler; false when none was due.
    bool dispatchOne(lua_State *L, bool keysToHandler);
    void callHandler(lua_State *L, int reference, int arguments);
    bool takeFrame(FrameRecord &frame);
    // Sleeps without serving anything; an abort cuts it short.
    void pause(lua_State *L, std::int64_t us);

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
