// string.find, string.match, string.gmatch and string.gsub for macros. They match Lua's
// patterns as the string library does, to the letter, but a pattern that backtracks over a
// long text can run for years inside one call, where no hook reaches: these look at the abort
// every few thousand steps of the match, and a plain find is linear in the text.
#pragma once

// Lua
#include <lua.hpp>

namespace ostrik {

// Replaces the four functions in the string library table at `stringTable`.
void InstallPatternFunctions(lua_State *L, int stringTable);

}  // namespace ostrik
