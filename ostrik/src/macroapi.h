// The functions a macro calls (docs/macros.md has a heading for each): their arguments
// checked, frames and keys turned from and into Lua tables, and the work handed to the run
// (MacroRun). Each function's comment in macroapi.cpp gives its arguments and results.
#pragma once

// Own
#include "enginecore.h"

// Lua
#include <lua.hpp>

// Standard library
#include <vector>

namespace ostrik {

// Sets the API's functions as globals of `L`; a lua_CFunction, to be called protected (it
// allocates).
int InstallMacroApi(lua_State *L);

// The names of the API's functions, as a macro calls them.
std::vector<const char *> MacroApiNames();

// Pushes `key` as the table a macro gets: {number = 5, name = "5", up = false}.
void PushKeyTable(lua_State *L, const VirtualKey &key);

}  // namespace ostrik
