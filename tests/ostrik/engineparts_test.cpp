// The engine's parts that need no card: splitting and queueing output lines, the timer
// list, the pacing of sends, and the examples of the macro documentation.

// Own
#include "macroloader.h"
#include "outputqueue.h"
#include "sendpacer.h"
#include "timerlist.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ostrik::kLineTextMax;
using ostrik::OutputQueues;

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
        {nearCut, {kLineTextMax - 1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        const auto lines = ostrik::SplitOutputText(c.text);
        ASSERT_EQ(lines.size(), c.sizes.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), c.sizes[i]) << i;
    }
    EXPECT_EQ(ostrik::SplitOutputText(nearCut)[1], euro);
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
