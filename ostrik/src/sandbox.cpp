#include "sandbox.h"

// Own
#include "stringfunctions.h"
#include "tablefunctions.h"

// Standard library
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ostrik {

namespace {

// The error value of the unwinding: a light userdata no macro can make.
char endingSentinel;

// Argument slots of the wrapped functions.
constexpr int kArgProtected = 1;       // pcall: the function
constexpr int kArgCoroutine = 1;       // coroutine.resume
constexpr int kArgMessageHandler = 2;  // xpcall
constexpr int kArgChunk = 1;           // load
constexpr int kArgChunkName = 2;
constexpr int kArgEnvironment = 4;
constexpr int kSlotChunkPiece = 5;     // load: keeps the reader's last piece alive

// The pieces a string chunk is compiled in.
constexpr std::size_t kLoadPiece = 64 * 1024;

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

// The message handler of xpcall (upvalue 1), entered only while the run goes on. An abort
// raised by the hook reaches the handler with hooks off for its thread, so a handler that
// loops could never be stopped; the error value passes through it unchanged instead.
int GuardedMessageHandler(lua_State *L)
{
    if (MustUnwind(L)) {
        lua_settop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// pcall(f, ...), its argument checked here so that an error names it.
int Pcall(lua_State *L)
{
    luaL_checkany(L, kArgProtected);
    return ProtectedWrapper(L);
}

int Resume(lua_State *L)
{
    luaL_argexpected(L, lua_tothread(L, kArgCoroutine) != nullptr, kArgCoroutine, "thread");
    return ProtectedWrapper(L);
}

// xpcall(f, msgh, ...) with msgh guarded.
int GuardedXpcall(lua_State *L)
{
    luaL_checktype(L, kArgMessageHandler, LUA_TFUNCTION);
    lua_pushvalue(L, kArgMessageHandler);
    lua_pushcclosure(L, GuardedMessageHandler, 1);
    lua_replace(L, kArgMessageHandler);
    return ProtectedWrapper(L);
}

// What a chunk is read from while load compiles it.
struct ChunkSource {
    const char *text = nullptr;  // a string chunk, or nullptr for a reader function
    std::size_t left = 0;
};

// Reads a chunk for lua_load: a string in pieces, or the pieces the reader function at
// kArgChunk returns, as the library reads them. Once the run ends it gives no more, so that
// compiling a long text stops too.
const char *ReadChunk(lua_State *L, void *data, std::size_t *size)
{
    auto *source = static_cast<ChunkSource *>(data);
    *size = 0;
    if (MustUnwind(L))
        return nullptr;
    if (source->text != nullptr) {
        const char *piece = source->text;
        *size = std::min(kLoadPiece, source->left);
        source->text += *size;
        source->left -= *size;
        return *size > 0 ? piece : nullptr;
    }
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, kArgChunk);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, kSlotChunkPiece);
    return lua_tolstring(L, kSlotChunkPiece, size);
}

// load(chunk [, chunkname [, mode [, env]]]) as the library's, but text only whatever the
// mode says, and an abort, fail() or quit() inside a reader function is not turned into
// load's error result: the run goes on ending.
int TextOnlyLoad(lua_State *L)
{
    std::size_t length = 0;
    const char *text = lua_tolstring(L, kArgChunk, &length);
    const bool hasEnvironment = !lua_isnone(L, kArgEnvironment);
    ChunkSource source;
    const char *chunkName = nullptr;
    if (text != nullptr) {
        source.text = text;
        source.left = length;
        chunkName = luaL_optstring(L, kArgChunkName, text);
    } else {
        chunkName = luaL_optstring(L, kArgChunkName, "=(load)");
        luaL_checktype(L, kArgChunk, LUA_TFUNCTION);
        lua_settop(L, kSlotChunkPiece);
    }
    const int status = lua_load(L, ReadChunk, &source, chunkName, "t");
    CheckEnding(L);
    if (status != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (hasEnvironment) {
        lua_pushvalue(L, kArgEnvironment);
        if (lua_setupvalue(L, -2, 1) == nullptr)
            lua_pop(L, 1);
    }
    return 1;
}

// The function coroutine.wrap returns, for the coroutine in upvalue 1: resumes it as the
// library does. A coroutine that an abort ended keeps its to-be-closed variables open: the
// library would close them with hooks off for that thread, where a __close that loops could
// never be stopped. (coroutine.close needs no such care: whoever calls it has hooks on, and
// the hook on calls refuses it once the run ends.)
int WrappedCoroutine(lua_State *L)
{
    lua_State *co = lua_tothread(L, lua_upvalueindex(1));
    const int arguments = lua_gettop(L);
    if (!lua_checkstack(co, arguments)) {
        lua_pushliteral(L, "too many arguments to resume");
    } else {
        lua_xmove(L, co, arguments);
        int results = 0;
        const int status = lua_resume(co, L, arguments, &results);
        if (status == LUA_OK || status == LUA_YIELD) {
            if (lua_checkstack(L, results + 1)) {
                lua_xmove(co, L, results);
                return FinishProtected(L, LUA_OK, 0);
            }
            lua_pop(co, results);
            lua_pushliteral(L, "too many results to resume");
        } else {
            lua_xmove(co, L, 1);
        }
    }
    if (MustUnwind(L))
        RaiseEnding(L);
    int status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD) {
        status = lua_resetthread(co);
        lua_xmove(co, L, 1);
    }
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int WrapCoroutine(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State *co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, WrappedCoroutine, 1);
    return 1;
}

// setmetatable without finalizers: a __gc handler runs where no hook reaches it, so a macro
// could loop in it beyond any abort. The field is read raw: through a metamethod the check
// itself would run the macro's code, which could plant the finalizer meanwhile.
int SetMetatableWithoutFinalizer(lua_State *L)
{
    if (lua_istable(L, 2)) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            luaL_error(L, "setmetatable: finalizers (__gc) are not allowed in macros");
    }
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
    lua_pushcfunction(L, TextOnlyLoad);
    lua_setfield(L, globals, "load");
    WrapField(L, globals, "pcall", Pcall);
    WrapField(L, globals, "xpcall", GuardedXpcall);
    WrapField(L, globals, "setmetatable", SetMetatableWithoutFinalizer);

    lua_getfield(L, globals, LUA_COLIBNAME);
    const int coroutines = lua_gettop(L);
    WrapField(L, coroutines, "resume", Resume);
    lua_pushcfunction(L, WrapCoroutine);
    lua_setfield(L, coroutines, "wrap");
    lua_pop(L, 1);
    lua_getfield(L, globals, LUA_STRLIBNAME);
    RemoveField(L, lua_gettop(L), "dump");
    InstallStringFunctions(L, lua_gettop(L));
    lua_pop(L, 1);
    lua_getfield(L, globals, LUA_TABLIBNAME);
    InstallTableFunctions(L, lua_gettop(L));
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
    // Calls and returns too: a C function runs without a look at the abort, so a loop of
    // calls that each take a while would otherwise run a thousand of them between two looks.
    lua_sethook(L, StopHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, kHookInstructions);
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

void CheckEnding(lua_State *L)
{
    if (MustUnwind(L))
        RaiseEnding(L);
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
