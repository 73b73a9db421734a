// The engine's parts that need no card: splitting and queueing output lines, the timer
// list, the pacing of sends, and the examples of the macro documentation.

// Own
#include "macroapi.h"
#include "macroloader.h"
#include "outputqueue.h"
#include "sandbox.h"
#include "sendpacer.h"
#include "timerlist.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <algorithm>
#include <cstring>
#include <regex>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ostrik::kLineTextMax;
using ostrik::OutputQueues;

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (ostrik::OutputLineSplitter splitter(text); splitter.next(line);)
        lines.push_back(line);
    return lines;
}

TEST(OutputText, SplitsAtLineFeedsAndLengthButNeverInsideACharacter)
{
    struct Case {
        std::string text;
        std::vector<std::size_t> sizes;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    std::string nearCut(kLineTextMax - 1, 'a');
    nearCut += euro;  // the character would straddle the cut
    const Case cases[] = {
        {"", {0}},
        {"a\nbc\n", {1, 2, 0}},
        {"a\r\nb", {1, 1}},
        {std::string("x\0y", 3), {2}},
        {std::string(kLineTextMax, 'a'), {kLineTextMax}},
        {std::string(kLineTextMax + 1, 'a'), {kLineTextMax, 1}},
        {std::string(2 * kLineTextMax + 1, 'a') + "\nb", {kLineTextMax, kLineTextMax, 1, 1}},
        {std::string(kLineTextMax, 'a') + "\r\r\n", {kLineTextMax, 0}},
        {nearCut, {kLineTextMax - 1, 3}},
        {nearCut + "\n", {kLineTextMax - 1, 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        const auto lines = SplitLines(c.text);
        ASSERT_EQ(lines.size(), c.sizes.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), c.sizes[i]) << i;
    }
    EXPECT_EQ(SplitLines(nearCut)[1], euro);
}

TEST(OutputQueue, OnePostPerWaitingLineAndTheHeadOfEachFetch)
{
    OutputQueues queues(3);
    EXPECT_FALSE(queues.push(3, 0, "kind 3 is no output kind"));
    int posts = 0;
    for (int i = 1; i <= 5; ++i)
        posts += queues.push(9, static_cast<std::uint32_t>(i * 1000 + 7), std::to_string(i)) ? 1 : 0;
    // Three lines and the notice of two dropped ones wait: four posts, no more.
    EXPECT_EQ(posts, 4);
    EXPECT_EQ(queues.waiting(9), 4u);
    EXPECT_EQ(queues.droppedTotal(9), 2u);

    std::uint8_t buffer[272];
    std::vector<std::string> texts;
    while (queues.fetch(9, buffer))
        texts.emplace_back(reinterpret_cast<const char *>(buffer + 8));
    EXPECT_EQ(texts, (std::vector<std::string>{"(2 earlier lines dropped)", "3", "4", "5"}));
    // The head of the last line: number 5 and 5007 ms, little-endian.
    const std::uint8_t head[8] = {5, 0, 0, 0, 0x8F, 0x13, 0, 0};
    EXPECT_EQ(std::memcmp(buffer, head, 8), 0);
    EXPECT_FALSE(queues.fetch(1, buffer));

    // A window that drained everything is told again about the next line.
    EXPECT_TRUE(queues.push(9, 0, "6"));
    queues.clear();
    EXPECT_TRUE(queues.push(9, 0, "first of a new run"));
    ASSERT_TRUE(queues.fetch(9, buffer));
    EXPECT_EQ(buffer[0], 1);
}

TEST(TimerList, DueInOrderPeriodicOnItsGridMissedPeriodsSkipped)
{
    ostrik::TimerList timers;
    const auto every = timers.add(0, 10, 10, 1);
    const auto once = timers.add(0, 10, 0, 2);
    ASSERT_TRUE(every && once);
    EXPECT_EQ(timers.nextDue(), 10);
    EXPECT_FALSE(timers.takeDue(9));
    EXPECT_EQ(timers.takeDue(10)->handler, 1) << "ties in the order they were set";
    EXPECT_EQ(timers.takeDue(10)->handler, 2);
    EXPECT_FALSE(timers.takeDue(10));
    EXPECT_EQ(timers.size(), 1u) << "a one-shot is gone once taken";
    // Late by 35 ms: one call, then the grid goes on at 50.
    EXPECT_EQ(timers.takeDue(45)->handler, 1);
    EXPECT_EQ(timers.nextDue(), 50);
    // Late by exactly one period: the period due now counts as missed too, no second call.
    EXPECT_EQ(timers.takeDue(60)->handler, 1);
    EXPECT_FALSE(timers.takeDue(60));
    EXPECT_EQ(timers.nextDue(), 70);
    int handler = 0;
    EXPECT_TRUE(timers.cancel(*every, &handler));
    EXPECT_EQ(handler, 1);
    EXPECT_FALSE(timers.cancel(*every));
    EXPECT_TRUE(timers.empty());
    for (std::size_t i = 0; i < ostrik::TimerList::kMaxTimers; ++i)
        ASSERT_TRUE(timers.add(0, 1, 0, 0));
    EXPECT_FALSE(timers.add(0, 1, 0, 0));
}

TEST(SendPacer, FrameTimesOfTheModesAndTheAllowance)
{
    ostrik::SendPacer pacer(1);
    // The card's 2-byte frames back to back: about 328 a second in mode 1, 93 in mode 0, 434
    // in mode 2; the pacer lets them go a little faster, never slower.
    EXPECT_NEAR(1e6 / static_cast<double>(pacer.frameTimeUs(2)), 337, 4);
    pacer.setMode(0);
    EXPECT_NEAR(1e6 / static_cast<double>(pacer.frameTimeUs(2)), 95, 1.5);
    pacer.setMode(2);
    EXPECT_NEAR(1e6 / static_cast<double>(pacer.frameTimeUs(2)), 446, 4);
    EXPECT_EQ(pacer.frameTimeUs(0), pacer.frameTimeUs(128)) << "length 0 is 256, cut at 128";
    pacer.setMode(1);
    EXPECT_EQ(pacer.frameTimeUs(200), pacer.frameTimeUs(32));

    // Sent all at once: no wait until the allowance of queued bus time is used up.
    std::int64_t queued = 0;
    while (pacer.account(0, 2) == 0) {
        queued += pacer.frameTimeUs(2);
    }
    EXPECT_LE(queued, ostrik::SendPacer::kAllowanceUs);
    EXPECT_GT(queued + 2 * pacer.frameTimeUs(2), ostrik::SendPacer::kAllowanceUs);
    pacer.reset();
    EXPECT_EQ(pacer.account(1'000'000, 2), 0);
}

}  // namespace

namespace {

// Every function a macro can call has its heading in docs/macros.md ("### name(" or, for
// several under one heading, ", name(").
TEST(MacroDocs, EveryFunctionHasItsHeading)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/docs/macros.md");
    ASSERT_TRUE(in.good());
    std::vector<std::string> headings;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("### ", 0) == 0)
            headings.push_back(line.substr(4));
    }
    const std::vector<const char *> names = ostrik::MacroApiNames();
    EXPECT_GE(names.size(), 16u);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const std::regex heading("(^|, )" + std::string(name) + "[({]");
        EXPECT_TRUE(std::any_of(headings.begin(), headings.end(), [&](const std::string &h) {
            return std::regex_search(h, heading);
        }));
    }
}

// Every example of docs/macros.md compiles.
TEST(MacroDocs, EveryExampleCompiles)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/docs/macros.md");
    ASSERT_TRUE(in.good());
    std::vector<std::string> examples;
    std::string line, current;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```lua") {
            inside = true;
            current.clear();
        } else if (inside && line == "```") {
            inside = false;
            examples.push_back(current);
        } else if (inside) {
            current += line + "\n";
        }
    }
    EXPECT_GE(examples.size(), 16u);
    for (const std::string &example : examples) {
        ostrik::LoadError error;
        EXPECT_TRUE(ostrik::CheckMacroText(example, "example.bqm", error))
            << example << "LOAD ERR [" << error.number << "] : " << error.text;
    }
}

}  // namespace

namespace {

// Runs `body` (a function body that returns its results) in `L` and gives what pcall of it
// returned, each value written out.
std::string Outcome(lua_State *L, const std::string &body)
{
    const std::string chunk =
        "local function show(...)\n"
        "  local out = {}\n"
        "  for i = 1, select('#', ...) do\n"
        "    local v = select(i, ...)\n"
        "    out[i] = type(v) == 'string' and string.format('%q', v) or\n"
        "             (type(v) == 'table' or type(v) == 'function') and type(v) or tostring(v)\n"
        "  end\n"
        "  return table.concat(out, ' ')\n"
        "end\n"
        "return show(pcall(function()\n" + body + "\nend))\n";
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=case", "t") != LUA_OK ||
        lua_pcall(L, 0, 1, 0) != LUA_OK) {
        const char *error = lua_tostring(L, -1);
        std::string text = error != nullptr ? error : "?";
        lua_pop(L, 1);
        return "(chunk failed: " + text + ")";
    }
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

// The sandbox's own pattern, table, load and coroutine functions against the library's, on a
// plain state: the same results and the same errors.
TEST(SandboxLibrary, ItsOwnFunctionsGiveTheLibrarysResults)
{
    const char *bodies[] = {
        // find and match
        "return ('hello world'):find('o w')",
        "return ('hello world'):find('o', 6)",
        "return ('hello world'):find('l+')",
        "return ('hello'):find('l', -2), ('hello'):find('h', 0), ('hello'):find('h', -100)",
        "return ('hello'):find('', 10), ('hello'):find('', 6), ('hello'):find('x', 7)",
        "return ('a.b'):find('.', 1, true), ('a+b'):find('+', 1, true)",
        "return ('key = value'):find('(%w+)%s*=%s*(%w+)')",
        "return ('key = value'):match('(%w+)%s*=%s*(%w+)')",
        "return ('hello'):match('()ll()')",
        "return ('THE (quick) fox'):find('%((%a+)%)')",
        "return ('f(a(b)c)d'):match('%b()'), ('x'):match('%bxy')",
        "return ('THE (quick) fox'):gsub('%f[%a]%a+', 'W')",
        "return ('hello hello'):match('(h%a+) %1')",
        "return ('  trim  '):match('^%s*(.-)%s*$')",
        "return ('abc'):match('^b'), ('abc'):match('c$'), ('a$c'):match('$c'), ('abc'):match('')",
        "return ('x12y'):match('%d+'), ('x12y'):match('%D+'), ('a_b'):match('[%w_]+')",
        "return ('a-z'):match('[a%-z]+'), ('b'):match('[a-c]'), ('-'):match('[a-]'), (']'):match('[]]')",
        "return ('hello'):match('[^aeiou]+'), ('A1!'):match('%u%d%p'), ('\\t x'):match('%s+%l')",
        "return ('aaa'):match('a-b'), ('aaab'):match('a-b'), ('b'):match('a?b'), ('ab'):match('a?b')",
        "return ('a\\0b'):find('\\0'), ('a\\0b'):match('%z'), ('a\\0b\\0'):match('b\\0$')",
        "return ('%'):find('%')",
        "return ('x'):find('[a')",
        "return ('x'):find('%f')",
        "return ('x'):find('(x')",
        "return ('x'):find('x)')",
        "return ('xx'):find('%1')",
        "return ('x'):find('%b')",
        "return ('x'):match(string.rep('()', 33))",
        "return (string.rep('a', 300)):match(string.rep('a?', 300) .. string.rep('a', 300))",
        "return ('abc'):find(2), (123):find(2)",
        // rep
        "return string.rep('ab', 3, ','), string.rep('x', 0), string.rep('x', -1), ('x'):rep(3)",
        "return string.rep('', 5), string.rep('ab', 5, ''), string.rep('abc', 1, 'SEP')",
        "return #string.rep('abc', 1000, '--'), string.rep('a\\0b', 3, '\\0')",
        "return string.rep('', 3, ','), string.rep('x', 2^31)",
        "return string.rep('x', 2.5)",
        "return string.rep()",
        // gmatch
        "local out = {} for w in ('one two  three'):gmatch('%a+') do out[#out + 1] = w end "
        "return table.concat(out, ',')",
        "local out = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do out[#out + 1] = k .. v end "
        "return table.concat(out, ',')",
        "local out = {} for w in ('abc'):gmatch('x*') do out[#out + 1] = '<' .. w .. '>' end "
        "return table.concat(out)",
        "local out = {} for w in ('^a^a'):gmatch('^a') do out[#out + 1] = w end return #out",
        "local out = {} for w in ('abcabc'):gmatch('()b') do out[#out + 1] = w end "
        "return table.concat(out, ',')",
        "local out = {} for w in ('one two three'):gmatch('%a+', 5) do out[#out + 1] = w end "
        "return table.concat(out, ','), ('x'):gmatch('x', 10)()",
        // gsub
        "return ('hello world'):gsub('o', '0')",
        "return ('hello world'):gsub('(%w+)', '<%1>')",
        "return ('hello world'):gsub('%w+', '%0 %0', 1)",
        "return ('abc'):gsub('', '-')",
        "return ('abc'):gsub('^.', 'X')",
        "return ('100%'):gsub('%%', '%%%%')",
        "return ('abc'):gsub('b', '%2')",
        "return ('abc'):gsub('b', '%x')",
        "return ('abc'):gsub('b', '%')",
        "return ('a b c'):gsub('%a', {a = 'A', b = false})",
        "return ('a b c'):gsub('%a', function(c) if c == 'b' then return nil end return c:upper() end)",
        "return ('a b'):gsub('%a', function() return {} end)",
        "return ('abc'):gsub('b', 5), ('abc'):gsub('()b', '%1')",
        "return ('abc'):gsub('b')",
        "return ('abc'):gsub('.', 'x', -1), ('abc'):gsub('.', 'x', 2.0)",
        // table functions
        "local t = {1, 2, 3} table.insert(t, 9) table.insert(t, 1, 0) table.insert(t, 3, 7) "
        "return table.concat(t, ',')",
        "local t = {1, 2, 3} table.insert(t, 5, 0)",
        "local t = {1, 2, 3} table.insert(t, 0, 0)",
        "table.insert({}, 1, 2, 3)",
        "table.insert(5, 1)",
        "local t = {1, 2, 3} local a = table.remove(t) local b = table.remove(t, 1) "
        "return a, b, table.concat(t, ','), #t",
        "local t = {} return table.remove(t), table.remove(t, 0), table.remove(t, 1), #t",
        "local t = {1, 2} return table.remove(t, 3)",
        "local t = {1, 2} return table.remove(t, 4)",
        "local t = {1, 2, 3, 4, 5} table.move(t, 1, 3, 2) return table.concat(t, ',')",
        "local t = {1, 2, 3, 4, 5} table.move(t, 2, 5, 1) return table.concat(t, ',')",
        "local t = table.move({1, 2, 3}, 1, 3, 2, {9}) return table.concat(t, ',')",
        "return table.move({}, 1, 0, 1) ~= nil",
        "table.move({}, -1, math.maxinteger, 1)",
        "table.move({}, 1, 10, math.maxinteger)",
        "local t = {5, 2, 8, 1, 9, 3} table.sort(t) return table.concat(t, ',')",
        "local t = {'b', 'c', 'a'} table.sort(t, function(a, b) return a > b end) "
        "return table.concat(t, ',')",
        "local t = {3, 1, 2} table.sort(t, nil) return table.concat(t, ',')",
        "local t = {} for i = 1, 500 do t[i] = (i * 37) % 101 end table.sort(t) "
        "local sorted = true for i = 2, #t do sorted = sorted and t[i - 1] <= t[i] end return sorted, #t",
        "local t = {} for i = 1, 50 do t[i] = i % 7 end table.sort(t, function(a, b) return true end)",
        "table.sort({1, 'x', 2})",
        "table.sort({3, 2, 1}, 5)",
        "table.sort()",
        "local log = {} local p = setmetatable({}, {__index = function(_, i) return 10 - i end, "
        "__newindex = function(_, i, v) log[#log + 1] = i .. '=' .. v end, __len = function() return 3 end}) "
        "table.insert(p, 1, 0) table.remove(p, 1) return table.concat(log, ',')",
        // load
        "return load('return 1 + 1')()",
        "return load('x = ', 'chunk', 't')",
        "return load('syntax error here')",
        "return load('\\27Lua', 'bin', 't')",
        "return load(string.rep('x = 1 ', 20000) .. 'return x', 'long', 't')()",
        "return load('return y', 'env', 't', {y = 5})()",
        "local parts = {'return ', '4', '2'} local i = 0 "
        "return load(function() i = i + 1 return parts[i] end)()",
        "local n = 0 return load(function() n = n + 1 if n == 1 then return 5 end end)",
        "return load(function() return {} end)",
        // coroutine.wrap and close
        "local f = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end) "
        "return f(1), f(10)",
        "local f = coroutine.wrap(function() error('boom') end) return f()",
        "local f = coroutine.wrap(function() error({}) end) return f()",
        "local f = coroutine.wrap(function() end) f() return f()",
        "local log = {} local f = coroutine.wrap(function() "
        "local x <close> = setmetatable({}, {__close = function() log[#log + 1] = 'closed' end}) "
        "error('boom', 0) end) local ok, e = pcall(f) return ok, e, table.concat(log)",
        "local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
        "return coroutine.close(co), coroutine.status(co)",
        "return coroutine.wrap(5)",
        // xpcall
        "return xpcall(function() error('e', 0) end, function(m) return 'handled ' .. m end)",
        "return xpcall(function(a, b) return a + b end, print, 2, 3)",
        "return xpcall(print)",
        "return pcall()",
        "return pcall(error, 'e', 0)",
        "return coroutine.resume(5)",
    };
    lua_State *plain = luaL_newstate();
    luaL_openlibs(plain);
    ostrik::SandboxControl control;
    lua_State *sandbox = ostrik::NewSandbox(control);
    ASSERT_NE(sandbox, nullptr);
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        const std::string expected = Outcome(plain, body);
        EXPECT_EQ(Outcome(sandbox, body), expected);
        EXPECT_EQ(expected.find("chunk failed"), std::string::npos) << expected;
    }
    ostrik::CloseSandbox(sandbox);
    lua_close(plain);
}

}  // namespace
