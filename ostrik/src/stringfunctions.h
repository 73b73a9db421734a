// string.find, string.match, string.gmatch, string.gsub and string.rep for macros. They do
// what the string library does, to the letter, but a pattern that backtracks over a long text
// can run for years inside one call, where no hook reaches, and string.rep of tens of
// megabytes copies byte by byte: these look at the abort every few thousand steps of a match,
// a plain find is linear in the text, and string.rep fills its result by doubling, looking at
// the abort between the copies.
#pragma once

// Lua
#include <lua.hpp>

namespace ostrik {

// Replaces the five functions in the string library table at `stringTable`.
void InstallStringFunctions(lua_State *L, int stringTable);

}  // namespace ostrik
