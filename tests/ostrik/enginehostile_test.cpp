// Hostile macros on the engine (tests/ostrik/hostilemacros.h): each one, aborted while it is at
// its worst, ends soon after AbortMacro: the engine takes a new macro within the bound.

// Own
#include "enginefixture.h"
#include "hostilemacros.h"

// Platform
#include "platform/clock.h"

// Test
#include "../support/testtime.h"
#include <gtest/gtest.h>

// Standard library
#include <chrono>
#include <string>

namespace {

using ostriktest::EngineFixture;

// A bus without traffic: nothing reaches a macro that waits for a frame.
const std::string kSilentBus = "mode 1\n";

// Far above the milliseconds a run takes to end, far below a run that never ends.
constexpr std::chrono::milliseconds kAbortBound{1000};
// How long the macro is left at its worst before the abort.
constexpr std::uint32_t kBeforeAbortMs = 50;

TEST(EngineHostile, EachEndsSoonAfterAbortAndTheEngineTakesANewMacro)
{
    for (const ostriktest::HostileMacro &macro : ostriktest::kHostileMacros) {
        SCOPED_TRACE(macro.name);
        EngineFixture f(kSilentBus);
        f.run(macro.source);
        // The first line may already be gone from a flood's queue: its post says it came.
        ASSERT_TRUE(f.waitFor([&f] { return f.posts(OSTRIK_OUTPUT_MESSAGE) > 0; }));
        platform::SleepMs(kBeforeAbortMs);
        const auto start = std::chrono::steady_clock::now();
        const auto bound = velmoratest::Scaled(kAbortBound);
        AbortMacro(f.engine());
        // The run has ended once the engine takes a new macro.
        std::int32_t number = 0;
        std::string text;
        bool taken = false;
        while (!(taken = f.load("print('next')\n", &number, &text) == 0) &&
               std::chrono::steady_clock::now() - start < bound)
            platform::SleepMs(5);
        EXPECT_TRUE(taken) << "LOAD ERR [" << number << "] : " << text;
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
        f.collect();
        EXPECT_FALSE(f.hasText(OSTRIK_OUTPUT_MESSAGE, "went on"));
    }
}

// The ends a macro asks for pass through whatever it hides them in.
TEST(EngineHostile, QuitAndFailInsideReadersAndHandlersEndTheMacro)
{
    struct Case {
        const char *source;
        std::int32_t kind;  // of the one line the end leaves, 0 for none
    };
    const Case cases[] = {
        {"load(function() quit() end)\nprint('went on')\n", 0},
        {"load(function() fail('in a reader') end)\nprint('went on')\n", OSTRIK_OUTPUT_ERROR_8},
        {"xpcall(quit, function() print('went on') end)\nprint('went on')\n", 0},
        {"coroutine.wrap(function() fail('in a coroutine') end)()\nprint('went on')\n",
         OSTRIK_OUTPUT_ERROR_8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EngineFixture f(kSilentBus);
        f.run(c.source);
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_TRUE(f.texts(OSTRIK_OUTPUT_MESSAGE).empty());
        EXPECT_TRUE(f.texts(OSTRIK_OUTPUT_ERROR_6).empty()) << f.texts(6)[0];
        EXPECT_EQ(f.texts(OSTRIK_OUTPUT_ERROR_8).size(), c.kind == OSTRIK_OUTPUT_ERROR_8 ? 1u : 0u);
    }
}

}  // namespace
