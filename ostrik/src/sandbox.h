// The Lua state a macro runs in. A macro file may come from anywhere, so the state has only
// the base, string, table, math, utf8 and coroutine libraries and os.time/clock/date; no
// files, no modules, no debug library, no binary chunks, no finalizers. Its memory is capped
// by the allocator, and it can be ended at any instruction: an abort from another thread, or
// an end the macro asked for (fail, quit), unwinds it through every pcall, xpcall, load and
// coroutine. The hook looks at the abort on every call and return and every
// kHookInstructions instructions; the library functions whose time grows with their input
// beyond what the memory cap bounds (pattern matching, string.rep, table.insert, remove,
// move and sort) look at it as they go, and none of what runs while a run unwinds escapes the hook: a
// message handler is not entered, a coroutine that the abort ended is not closed.
#pragma once

// Lua
#include <lua.hpp>

// Standard library
#include <atomic>
#include <cstddef>

namespace ostrik {

inline constexpr std::size_t kDefaultMemoryLimit = 64u << 20;
// Instructions between two looks at the abort flag.
inline constexpr int kHookInstructions = 1000;

// Shared by the state and its owner; it lives as long as the state.
struct SandboxControl {
    const std::atomic<bool> *abortRequested = nullptr;  // set by another thread
    bool ending = false;  // the run is over: every instruction from here on unwinds
    std::size_t memoryLimit = kDefaultMemoryLimit;
    std::size_t memoryUsed = 0;
    bool memoryExceeded = false;  // an allocation was refused at the limit
    void *owner = nullptr;        // the macro run that uses the state
};

// A fresh sandboxed state that reports to `control`; nullptr when it cannot be made.
lua_State *NewSandbox(SandboxControl &control);
// The control of the state (any of its threads).
SandboxControl &ControlOf(lua_State *L);
// Marks the run as ending and unwinds it; no pcall stops the unwinding.
[[noreturn]] void RaiseEnding(lua_State *L);
// Raises the unwinding when the run is ending or an abort was asked for; for C functions that
// run long by themselves.
void CheckEnding(lua_State *L);
// True when the value at `index` is the error the unwinding raises.
bool IsEndingError(lua_State *L, int index);
// Closes the state; finalizers that loop are cut short.
void CloseSandbox(lua_State *L);

}  // namespace ostrik
