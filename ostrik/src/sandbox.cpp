#include "sandbox.h"

// Standard library
#include <cstdlib>
#include <cstring>

namespace ostrik {

namespace {

// The error value of the unwinding: a light userdata no macro can make.
char endingSentinel;

void *LimitedAlloc(void *ud, void *ptr, std::size_t osize, std::size_t nsize)
{
    auto *control = static_cast<SandboxControl *>(ud);
    if (ptr == nullptr)
        osize = 0;  // then osize tells the kind of object, not a size
    if (nsize == 0) {
        std::free(ptr);
        control->memoryUsed -= osize;
        return nullptr;
    }
    if (nsize > osize && control->memoryUsed - osize + nsize > control->memoryLimit) {
        control->memoryExceeded = true;
        return nullptr;
    }
    void *block = std::realloc(ptr, nsize);
    if (block == nullptr)
        return nullptr;
    control->memoryUsed = control->memoryUsed - osize + nsize;
    return block;
}

bool MustUnwind(lua_State *L)
{
    const SandboxControl &control = ControlOf(L);
    return control.ending
        || (control.abortRequested != nullptr
            && control.abortRequested->load(std::memory_order_relaxed));
}

void StopHook(lua_State *L, lua_Debug *)
{
    if (MustUnwind(L))
        RaiseEnding(L);
}

// After a protected call returns (or resumes from a yield): an ending goes on unwinding.
int FinishProtected(lua_State *L, int, lua_KContext)
{
    if (MustUnwind(L))
        RaiseEnding(L);
    return lua_gettop(L);
}

// pcall, xpcall and coroutine.resume in the sandbox: the library's own function (upvalue 1)
// called with the same arguments, then FinishProtected.
int ProtectedWrapper(lua_State *L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, FinishProtected);
    return FinishProtected(L, LUA_OK, 0);
}

// load(chunk [, chunkname [, mode [, env]]]) with the mode always "t".
int TextOnlyLoad(lua_State *L)
{
    while (lua_gettop(L) < 3)
        lua_pushnil(L);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// setmetatable without finalizers: a __gc handler runs where no hook reaches it, so a macro
// could loop in it beyond any abort.
int SetMetatableWithoutFinalizer(lua_State *L)
{
    if (lua_istable(L, 2) && lua_getfield(L, 2, "__gc") != LUA_TNIL)
        luaL_error(L, "setmetatable: finalizers (__gc) are not allowed in macros");
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

void WrapField(lua_State *L, int table, const char *name, lua_CFunction wrapper)
{
    lua_getfield(L, table, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, table, name);
}

void RemoveField(lua_State *L, int table, const char *name)
{
    lua_pushnil(L);
    lua_setfield(L, table, name);
}

int OpenSandbox(lua_State *L)
{
    static const luaL_Reg kLibraries[] = {
        {LUA_GNAME, luaopen_base},         {LUA_STRLIBNAME, luaopen_string},
        {LUA_TABLIBNAME, luaopen_table},   {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},   {LUA_COLIBNAME, luaopen_coroutine},
    };
    for (const luaL_Reg &library : kLibraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);
    RemoveField(L, globals, "dofile");
    RemoveField(L, globals, "loadfile");
    WrapField(L, globals, "load", TextOnlyLoad);
    WrapField(L, globals, "pcall", ProtectedWrapper);
    WrapField(L, globals, "xpcall", ProtectedWrapper);
    WrapField(L, globals, "setmetatable", SetMetatableWithoutFinalizer);

    lua_getfield(L, globals, LUA_COLIBNAME);
    WrapField(L, lua_gettop(L), "resume", ProtectedWrapper);
    lua_pop(L, 1);
    lua_getfield(L, globals, LUA_STRLIBNAME);
    RemoveField(L, lua_gettop(L), "dump");
    lua_pop(L, 1);

    // os: only the clock and the calendar. The full library is opened into a table that
    // nothing keeps.
    lua_pushcfunction(L, luaopen_os);
    lua_call(L, 0, 1);
    const int fullOs = lua_gettop(L);
    lua_createtable(L, 0, 3);
    for (const char *name : {"time", "clock", "date"}) {
        lua_getfield(L, fullOs, name);
        lua_setfield(L, -2, name);
    }
    lua_setfield(L, globals, "os");
    lua_pop(L, 2);
    return 0;
}

}  // namespace

lua_State *NewSandbox(SandboxControl &control)
{
    lua_State *L = lua_newstate(LimitedAlloc, &control);
    if (L == nullptr)
        return nullptr;
    SandboxControl *pointer = &control;
    std::memcpy(lua_getextraspace(L), &pointer, sizeof pointer);
    lua_pushcfunction(L, OpenSandbox);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        lua_close(L);
        return nullptr;
    }
    lua_sethook(L, StopHook, LUA_MASKCOUNT, kHookInstructions);
    return L;
}

SandboxControl &ControlOf(lua_State *L)
{
    SandboxControl *pointer = nullptr;
    std::memcpy(&pointer, lua_getextraspace(L), sizeof pointer);
    return *pointer;
}

void RaiseEnding(lua_State *L)
{
    ControlOf(L).ending = true;
    lua_pushlightuserdata(L, &endingSentinel);
    lua_error(L);
    std::abort();  // lua_error does not return
}

bool IsEndingError(lua_State *L, int index)
{
    return lua_islightuserdata(L, index) && lua_touserdata(L, index) == &endingSentinel;
}

void CloseSandbox(lua_State *L)
{
    if (L == nullptr)
        return;
    ControlOf(L).ending = true;
    lua_close(L);
}

}  // namespace ostrik
