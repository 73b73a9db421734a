// table.insert, table.remove, table.move and table.sort for macros. The table library's own
// loops move and compare elements without calling anything a hook sees, and a table whose
// __len claims an endless length keeps them going for centuries: these do the same work as
// the library does, step for step (same arguments, results and errors), and look at the abort
// as they go.
#pragma once

// Lua
#include <lua.hpp>

namespace ostrik {

// Replaces the four functions in the table library table at `tableTable`.
void InstallTableFunctions(lua_State *L, int tableTable);

}  // namespace ostrik
