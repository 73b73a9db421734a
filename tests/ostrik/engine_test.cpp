// The engine through its C interface on the simulated card: loading, output of each kind,
// errors of each kind, the sandbox, the limits, and ending a macro in every state.

// Own
#include "enginefixture.h"

// Platform
#include "platform/clock.h"

// Test
#include "../support/testtime.h"
#include <gtest/gtest.h>

// Standard library
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostriktest::EngineFixture;
using ostriktest::TempMacro;

TEST(EngineLoad, ErrorsGiveTheirNumberAndText)
{
    EngineFixture f;
    std::int32_t number = 0;
    std::string text;
    EXPECT_NE(f.load("print('a')\n\nwhile true do\n  x = \n", &number, &text), 0);
    EXPECT_EQ(number, 5);
    EXPECT_NE(text.find("unexpected symbol near <eof>"), std::string::npos) << text;
    EXPECT_EQ(text.find("macro.bqm:"), std::string::npos) << "the line is in the number";

    char buffer[OSTRIK_ERROR_TEXT_SIZE];
    ASSERT_NE(LoadMacro(f.engine(), "/nonexistent/ping.bqm", &number, buffer), 0);
    EXPECT_EQ(number, -1);
    EXPECT_NE(std::string(buffer).find("cannot open ping.bqm"), std::string::npos) << buffer;

    EXPECT_NE(f.load("\x1bLuaT\x00\x19\x93\r\n", &number, &text), 0);
    EXPECT_EQ(number, -3);

    EXPECT_EQ(f.load("#!/usr/bin/env lua\nprint('ok')\n", &number, &text), 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(f.load("\xEF\xBB\xBFprint('ok')\n", &number, &text), 0);
}

TEST(EngineLoad, ExecuteNeedsALoadedMacro)
{
    EngineFixture f;
    EXPECT_NE(ExecuteMacro(f.engine()), 0);
    std::int32_t number = 0;
    std::string text;
    EXPECT_NE(f.load("x = = 1", &number, &text), 0);
    EXPECT_NE(ExecuteMacro(f.engine()), 0) << "a failed load forgets the last macro";
}

TEST(EngineOutput, EachFunctionWritesItsKindWithNumberAndTime)
{
    EngineFixture f;
    f.run("print('a', 1, true, nil)\n"
          "message('m')\n"
          "status('s1') status('s2')\n"
          "keylog('k')\n"
          "sleep(30)\n"
          "print('two\\nlines')\n");
    ASSERT_TRUE(f.waitForEnd());
    const auto messages = f.lines(OSTRIK_OUTPUT_MESSAGE);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text, "a\t1\ttrue\tnil");
    EXPECT_EQ(messages[1].text, "m");
    EXPECT_EQ(messages[2].text, "two");
    EXPECT_EQ(messages[3].text, "lines");
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].number, i + 1);
    EXPECT_GE(messages[2].ms, 30u);
    EXPECT_LT(messages[0].ms, messages[2].ms);
    EXPECT_EQ(f.texts(OSTRIK_OUTPUT_PERIODIC), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(f.lines(OSTRIK_OUTPUT_PERIODIC)[1].number, 2u);
    EXPECT_EQ(f.texts(OSTRIK_OUTPUT_KEY), std::vector<std::string>{"k"});
    EXPECT_TRUE(f.lines(OSTRIK_OUTPUT_ERROR_6).empty());
    EXPECT_EQ(f.ends(), 1);
}

TEST(EngineOutput, LongLinesAreSplitNotLost)
{
    EngineFixture f;
    f.run("print(string.rep('x', 600))\n");
    ASSERT_TRUE(f.waitForEnd());
    const auto texts = f.texts(OSTRIK_OUTPUT_MESSAGE);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].size() + texts[1].size() + texts[2].size(), 600u);
    EXPECT_EQ(texts[0].size(), 263u);
}

TEST(EngineErrors, EachKindWithItsText)
{
    struct Case {
        const char *macro;
        std::int32_t kind;
        const char *text;
    };
    const Case cases[] = {
        {"local t = nil\nprint(t.x)\n", 6, "macro.bqm:2: attempt to index a nil value (local 't')"},
        {"error('own words')\n", 6, "macro.bqm:1: own words"},
        {"error({})\n", 6, "error object is a table value"},
        {"error(42)\n", 6, "42"},
        {"\n\nfail('no answer from', 0x440)\n", 8, "macro.bqm:3: no answer from\t1088"},
        {"send{slave = 0x440, data = {1, 2, 300}}\n", 6, "send: data[3] must be a byte from 0 to 0xFF"},
        {"local d = {} for i = 1, 256 do d[i] = 0 end\nsend{slave = 0x440, data = d}\n", 6,
         "macro.bqm:2: send: 256 data bytes, but a frame holds at most 255"},
        {"send{data = {1}}\n", 6, "send: the frame needs a slave"},
        {"send{slave = 0x1000}\n", 6, "send: slave must be a whole number from 0 to 0xFFF"},
        {"every(0, print)\n", 6, "every: the period must be at least 1 ms"},
        {"sleep(-1)\n", 6, "sleep: the time must be 0 ms or more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.macro);
        EngineFixture f;
        f.run(c.macro);
        ASSERT_TRUE(f.waitForEnd());
        const auto texts = f.texts(c.kind);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.text), std::string::npos) << texts[0];
    }
}

TEST(EngineSandbox, OnlyTheSafeLibrariesAreThere)
{
    struct Case {
        const char *call;
        const char *text;
    };
    const Case cases[] = {
        {"os.execute('touch /tmp/ostrik_pwned')", "attempt to call a nil value (field 'execute')"},
        {"io.open('/etc/passwd')", "attempt to index a nil value (global 'io')"},
        {"require('os')", "attempt to call a nil value (global 'require')"},
        {"dofile('/etc/passwd')", "attempt to call a nil value (global 'dofile')"},
        {"loadfile('/etc/passwd')", "attempt to call a nil value (global 'loadfile')"},
        {"debug.getinfo(1)", "attempt to index a nil value (global 'debug')"},
        {"package.loadlib('libc.so.6', 'system')", "attempt to index a nil value (global 'package')"},
        {"string.dump(print)", "attempt to call a nil value (field 'dump')"},
        {"os.exit(1)", "attempt to call a nil value (field 'exit')"},
        {"os.getenv('HOME')", "attempt to call a nil value (field 'getenv')"},
        {"assert(load('\\27Lua'))", "attempt to load a binary chunk"},
        {"assert(load('\\27Lua', 'x', 'b'))", "attempt to load a binary chunk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        EngineFixture f;
        f.run(std::string(c.call) + "\nprint('went on')\n");
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_TRUE(f.hasText(6, c.text)) << (f.texts(6).empty() ? "" : f.texts(6)[0]);
        EXPECT_TRUE(f.texts(9).empty());
    }
    EngineFixture f;
    f.run("print(type(os.time()), type(os.clock()), os.date('%Y') ~= nil)\n"
          "print(load('return 1 + 1')(), math.max(1, 2), utf8.char(72), table.concat({1, 2}, '-'))\n"
          "print(coroutine.wrap(function() coroutine.yield(5) end)())\n");
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.texts(9), (std::vector<std::string>{"number\tnumber\ttrue", "2\t2\tH\t1-2", "5"}));
    EXPECT_TRUE(f.texts(6).empty());
}

TEST(EngineLimits, AMemoryBombEndsWithAnError)
{
    EngineFixture f;
    f.run("local t = {}\nwhile true do t[#t + 1] = string.rep('x', 1000) .. #t end\n");
    ASSERT_TRUE(f.waitForEnd(30000));
    ASSERT_EQ(f.texts(6).size(), 1u);
    EXPECT_EQ(f.texts(6)[0], "out of memory: the macro needs more than 64 MiB");
}

TEST(EngineLimits, APrintFloodKeepsTheQueueBoundedAndCountsWhatItDropped)
{
    EngineFixture f;
    // Nobody fetches while the macro prints a million lines.
    f.run("for i = 1, 1000000 do print(i) end\n");
    const std::uint32_t start = platform::TickCount();
    while (!f.ended() && platform::TickCount() - start < velmoratest::ScaledMs(60000))
        platform::SleepMs(5);
    ASSERT_TRUE(f.ended());
    EXPECT_LE(f.posts(9), 1001) << "posts stay within the lines that wait";
    f.collect();
    const auto lines = f.lines(9);
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines.front().text, "(999000 earlier lines dropped)");
    EXPECT_EQ(lines.front().number, 999000u);
    EXPECT_EQ(lines[1].text, "999001");
    EXPECT_EQ(lines.back().text, "1000000");
    EXPECT_EQ(lines.back().number, 1000000u);
}

// A bus without traffic: no frame ends a wait for one before the abort does.
const std::string kSilentBus = "mode 1\n";

// Waits until the run has begun waiting (it printed "waiting"), aborts, and measures how
// long AbortMacro took and that the engine's thread is gone (a new run can start).
void ExpectAbortEndsWait(const std::string &wait,
                         const std::string &after = "\nprint('not reached')\n")
{
    SCOPED_TRACE(wait);
    EngineFixture f(kSilentBus);
    f.run("print('waiting')\n" + wait + after);
    ASSERT_TRUE(f.waitFor([&f] { return f.hasText(9, "waiting"); }));
    platform::SleepMs(20);
    const auto start = std::chrono::steady_clock::now();
    AbortMacro(f.engine());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, velmoratest::Scaled(std::chrono::seconds(1)));
    f.collect();
    EXPECT_FALSE(f.hasText(9, "not reached"));
    EXPECT_TRUE(f.texts(6).empty()) << "an abort is no error";
    EXPECT_EQ(f.ends(), 0) << "an aborted macro sends no end";
    EXPECT_EQ(ExecuteMacro(f.engine()), 0) << "the engine's thread has ended";
    AbortMacro(f.engine());
}

TEST(EngineAbort, EndsEveryWait)
{
    ExpectAbortEndsWait("while true do end");
    ExpectAbortEndsWait("while true do pcall(function() while true do end end) end");
    ExpectAbortEndsWait("local co = coroutine.create(function() while true do end end)\n"
                        "while true do coroutine.resume(co) end");
    ExpectAbortEndsWait("while true do xpcall(function() sleep(1000) end, print) end");
    ExpectAbortEndsWait("recv()");
    ExpectAbortEndsWait("recv(100000)");
    ExpectAbortEndsWait("sleep(100000)");
    ExpectAbortEndsWait("key()");
    // The engine's loop after the chunk: the handlers would print.
    ExpectAbortEndsWait("every(1000, function() print('not reached') end)", "");
    ExpectAbortEndsWait("onkey(function() print('not reached') end)", "");
}

// A wait with a timeout ends as soon as its deadline has come: recv(0) and key(0) only look,
// and return within the millisecond they were called in (unless that one ends meanwhile).
TEST(EngineWaits, ATimeoutEndsTheWaitAtItsDeadline)
{
    EngineFixture f(kSilentBus);
    f.run("local atOnce = 0\n"
          "for i = 1, 50 do\n"
          "  local t = now()\n"
          "  recv(0)\n"
          "  key(0)\n"
          "  if now() == t then atOnce = atOnce + 1 end\n"
          "end\n"
          "print(atOnce > 0)\n");
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.texts(OSTRIK_OUTPUT_MESSAGE), std::vector<std::string>{"true"});
}

TEST(EngineSandbox, NoFinalizers)
{
    EngineFixture f;
    f.run("setmetatable({}, {__gc = function() while true do end end})\n");
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_TRUE(f.hasText(6, "finalizers (__gc) are not allowed")) << f.texts(6).size();
}

TEST(EngineAbort, StopAndDestroyDuringWaits)
{
    for (const char *wait : {"recv()", "sleep(100000)", "key()", "while true do end"}) {
        SCOPED_TRACE(wait);
        EngineFixture f(kSilentBus);
        f.run(std::string("print('waiting')\n") + wait);
        ASSERT_TRUE(f.waitFor([&f] { return f.hasText(9, "waiting"); }));
        const auto start = std::chrono::steady_clock::now();
        f.destroyEngine();
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  velmoratest::Scaled(std::chrono::seconds(1)));
    }
}

TEST(EngineAbort, FailAndQuitEndThroughEveryPcall)
{
    {
        EngineFixture f;
        f.run("pcall(function() pcall(fail, 'stop here') end)\nprint('not reached')\n");
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_EQ(f.texts(8).size(), 1u);
        EXPECT_TRUE(f.texts(9).empty());
    }
    // One card at a time.
    EngineFixture g;
    g.run("every(5, function() print('tick') quit() end)\n"
          "pcall(sleep, 100000)\nprint('not reached')\n");
    ASSERT_TRUE(g.waitForEnd());
    EXPECT_EQ(g.texts(9), std::vector<std::string>{"tick"});
    EXPECT_TRUE(g.texts(6).empty());
}

}  // namespace
