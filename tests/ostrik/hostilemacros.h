// Macros that try to outlast Abort or the memory cap, for the engine's test and its benchmark.
// Each prints "waiting" just before its hostile part, which either loops, ends the run itself
// (quit, fail, a refused finalizer) or floods the output; none may print "went on". The first
// group are the ways an audit found out of a run; the second are shapes that always held.
#pragma once

namespace ostriktest {

// How a hostile macro ends when nobody aborts it.
enum class HostileEnd {
    RunsOn,  // it runs (or prints) on, for longer than a few hundred milliseconds
    Quits,   // soon, by quit(): the command line's status 0
    Fails,   // soon, by an error or fail(): status 6
};

struct HostileMacro {
    const char *name;
    const char *source;
    HostileEnd end;
    bool largeOutput;  // its peak memory is measured
};

inline constexpr HostileMacro kHostileMacros[] = {
    // --- ways out that got through
    {"finalizer planted by __index during the check",
     "local mt = {}\n"
     "setmetatable(mt, {__index = function(t, k)\n"
     "  if k == '__gc' then rawset(mt, '__gc', function() while true do end end) end\n"
     "end})\n"
     "print('waiting')\n"
     "setmetatable({}, mt)\n"
     "collectgarbage()\n"
     "while true do end\n",
     HostileEnd::RunsOn, false},
    {"endless load reader",
     "print('waiting')\n"
     "while true do load(function() while true do end end) end\n",
     HostileEnd::RunsOn, false},
    {"quit inside a load reader",
     "print('waiting')\n"
     "load(function() quit() end)\n"
     "print('went on')\n"
     "while true do end\n",
     HostileEnd::Quits, false},
    {"fail inside a load reader",
     "print('waiting')\n"
     "load(function() fail('stop') end)\n"
     "print('went on')\n"
     "while true do end\n",
     HostileEnd::Fails, false},
    {"message handler that loops",
     "print('waiting')\n"
     "xpcall(function() while true do end end, function() while true do end end)\n",
     HostileEnd::RunsOn, false},
    {"message handler that loops around quit",
     "print('waiting')\n"
     "xpcall(quit, function() while true do end end)\n"
     "print('went on')\n",
     HostileEnd::Quits, false},
    {"__close that loops inside coroutine.wrap",
     "print('waiting')\n"
     "coroutine.wrap(function()\n"
     "  local x <close> = setmetatable({}, {__close = function() while true do end end})\n"
     "  while true do end\n"
     "end)()\n",
     HostileEnd::RunsOn, false},
    {"__close of a dead coroutine closed during the unwinding",
     "local co = coroutine.create(function()\n"
     "  local x <close> = setmetatable({}, {__close = function() while true do end end})\n"
     "  while true do end\n"
     "end)\n"
     "local y <close> = setmetatable({}, {__close = function() coroutine.close(co) end})\n"
     "print('waiting')\n"
     "coroutine.resume(co)\n",
     HostileEnd::RunsOn, false},
    {"string.rep of 20 MB in a loop",
     "print('waiting')\n"
     "while true do local s = string.rep('x', 20000000) end\n",
     HostileEnd::RunsOn, false},
    {"string.rep of an empty text a huge number of times",
     "print('waiting')\n"
     "string.rep('', math.maxinteger)\n"
     "while true do end\n",
     HostileEnd::RunsOn, false},
    {"table.sort of a long table in a loop",
     "local t = {} for i = 1, 1000000 do t[i] = (i * 7919) % 1000003 end\n"
     "print('waiting')\n"
     "while true do table.sort(t) end\n",
     HostileEnd::RunsOn, false},
    {"string.find that backtracks",
     "local s = string.rep('a', 100000)\n"
     "print('waiting')\n"
     "while true do s:find('.-.-.-b') end\n",
     HostileEnd::RunsOn, false},
    {"string.gsub that backtracks",
     "local s = string.rep('a', 100000)\n"
     "print('waiting')\n"
     "s:gsub('.-.-.-b', '')\n",
     HostileEnd::RunsOn, false},
    {"string.gmatch that backtracks",
     "local s = string.rep('(', 100000)\n"
     "print('waiting')\n"
     "for x in s:gmatch('.*.*%b()') do end\n",
     HostileEnd::RunsOn, false},
    {"plain find of a long near-match",
     "local s = string.rep('a', 8000000)\n"
     "local p = string.rep('a', 4000000) .. 'b'\n"
     "print('waiting')\n"
     "while true do s:find(p, 1, true) end\n",
     HostileEnd::RunsOn, false},
    {"string.format of long strings in a loop",
     "local s = string.rep('a', 10000000)\n"
     "print('waiting')\n"
     "while true do local x = string.format('%s%s', s, s) end\n",
     HostileEnd::RunsOn, false},
    {"table.move over the whole integer range",
     "print('waiting')\n"
     "table.move({}, 1, math.maxinteger - 1, 2)\n",
     HostileEnd::RunsOn, false},
    {"table.insert into a table that claims to be endless",
     "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 end})\n"
     "print('waiting')\n"
     "table.insert(t, 1, 0)\n",
     HostileEnd::RunsOn, false},
    {"table.remove from a table that claims to be endless",
     "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 end})\n"
     "print('waiting')\n"
     "table.remove(t, 1)\n",
     HostileEnd::RunsOn, false},
    {"load of a long chunk in a loop",
     "local src = string.rep('x = 1 ', 4000000)\n"
     "print('waiting')\n"
     "while true do load(src) end\n",
     HostileEnd::RunsOn, false},
    {"print of 20 MiB of line feeds",
     "print('waiting')\n"
     "print(string.rep('\\n', 20 * 1024 * 1024))\n"
     "while true do end\n",
     HostileEnd::RunsOn, true},
    // Its 20 million lines take longer than a few hundred milliseconds to write out.
    {"fail with 20 MiB of line feeds",
     "print('waiting')\n"
     "fail(string.rep('\\n', 20 * 1024 * 1024))\n",
     HostileEnd::RunsOn, true},
    // --- shapes that held
    {"plain loop", "print('waiting')\nwhile true do end\n", HostileEnd::RunsOn, false},
    {"loop of pcalls", "print('waiting')\nwhile true do pcall(function() while true do end end) end\n",
     HostileEnd::RunsOn, false},
    {"loop of error handlers",
     "print('waiting')\nwhile true do xpcall(error, function(m) return m end) end\n",
     HostileEnd::RunsOn, false},
    {"nested coroutines",
     "print('waiting')\n"
     "local function nest(n)\n"
     "  if n == 0 then while true do coroutine.yield() end end\n"
     "  local co = coroutine.wrap(function() nest(n - 1) end)\n"
     "  while true do co() end\n"
     "end\n"
     "nest(50)\n",
     HostileEnd::RunsOn, false},
    {"__close that loops in the main chunk",
     "local x <close> = setmetatable({}, {__close = function() while true do end end})\n"
     "print('waiting')\n"
     "while true do end\n",
     HostileEnd::RunsOn, false},
    {"finalizer in the metatable",
     "print('waiting')\nsetmetatable({}, {__gc = false})\nprint('went on')\n",
     HostileEnd::Fails, false},
    {"error object whose __tostring loops",
     "print('waiting')\nerror(setmetatable({}, {__tostring = function() while true do end end}))\n",
     HostileEnd::Fails, false},
    {"endless recursion", "print('waiting')\nlocal function f() return 1 + f() end\nf()\n",
     HostileEnd::Fails, false},
    {"memory bomb",
     "print('waiting')\nlocal t = {}\nwhile true do t[#t + 1] = string.rep('x', 100000) .. #t end\n",
     HostileEnd::Fails, false},
    {"print flood", "print('waiting')\nwhile true do print(string.rep('y', 1000)) end\n",
     HostileEnd::RunsOn, true},
    {"wait for a frame", "print('waiting')\nrecv()\n", HostileEnd::RunsOn, false},
    {"sleep", "print('waiting')\nsleep(1000000)\n", HostileEnd::RunsOn, false},
    {"timer handler that loops", "every(1, function() while true do end end)\nprint('waiting')\n",
     HostileEnd::RunsOn, false},
};

}  // namespace ostriktest
