// Reading and compiling a macro file. A macro is a Lua 5.4 chunk in a text file (*.bqm);
// it is compiled in text mode only, so a precompiled binary chunk is refused.
#pragma once

// Lua
#include <lua.hpp>

// Standard library
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrik {

// Error numbers of LoadMacro besides a syntax error's line number (1 or more).
enum LoadErrorNumber : std::int32_t {
    kLoadCannotOpen = -1,    // the file cannot be opened or read
    kLoadTooLarge = -2,      // longer than kMaxMacroFileSize
    kLoadBinaryChunk = -3,   // a precompiled chunk, not text
    kLoadOutOfMemory = -4,   // compiling needed more than the memory limit
    kLoadMacroRunning = -5,  // a macro of this engine is running
    kLoadSyntaxNoLine = 0,   // a syntax error Lua gave without a line
};

inline constexpr std::size_t kMaxMacroFileSize = 4u << 20;

struct LoadError {
    std::int32_t number = 0;
    std::string text;
};

struct MacroSource {
    std::string text;       // the chunk as it will be compiled
    std::string chunkName;  // "@" and the file's name: errors read "name.bqm:12: ..."
};

// Reads the file at `path`; on failure fills `error`.
std::optional<MacroSource> ReadMacroFile(const std::string &path, LoadError &error);

// Compiles `source` in `L` and leaves the chunk's function on the stack; on failure pushes
// nothing and fills `error` (a syntax error: its line and Lua's message without the
// "name:line:" in front).
bool CompileMacro(lua_State *L, const MacroSource &source, LoadError &error);

// Compiles `text` in a fresh sandbox and closes it again: what LoadMacro checks, without a
// file. The entry point for fuzzing the loader.
bool CheckMacroText(std::string_view text, std::string_view chunkName, LoadError &error);

}  // namespace ostrik
