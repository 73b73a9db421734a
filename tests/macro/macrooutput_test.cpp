// The output windows' text under the append rule, the decoding of a taken line, the sorting
// of the engine's output to the four windows in batches, and the coalescing of the engine's
// messages into one wake-up.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "macromessages.h"
#include "macronotifyport.h"
#include "outputdrain.h"
#include "outputlog.h"
#include "support/fakeengine.h"

namespace velmora {
namespace {

std::string Line(int n)
{
    return "line " + std::to_string(n);
}

TEST(OutputLog, EachLineEndsInThreeBlanksAndCrLf)
{
    OutputLog log;
    log.appendLine("abc");
    log.appendLine("");
    EXPECT_EQ(log.text(), "abc   \r\n   \r\n");
    EXPECT_EQ(log.lineCount(), 3) << "the empty line after the last line feed counts";
}

TEST(OutputLog, TextWithoutAFinalLineFeedRunsOnIntoTheNext)
{
    OutputLog log;
    log.append("no end");
    log.append("");  // empty: nothing happens
    log.append("-more\n");
    log.append("a\nb\n");
    EXPECT_EQ(log.text(), "no end-more\r\na\nb\r\n");
    EXPECT_EQ(log.lineCount(), 4);
}

TEST(OutputLog, MoreThanAHundredLinesEmptyTheBoxBeforeTheNextText)
{
    struct Case {
        int linesBefore;
        bool emptied;
    };
    // 99 whole lines count 100 (with the empty last one): the 100th still goes in. After 100
    // whole lines the box counts 101 and the next line stands alone.
    for (const Case c : {Case{99, false}, Case{100, true}, Case{150, false}}) {
        SCOPED_TRACE(c.linesBefore);
        OutputLog log;
        for (int i = 1; i <= c.linesBefore; ++i)
            log.appendLine(Line(i));
        const std::uint64_t generation = log.generation();
        log.appendLine("next");
        if (c.emptied) {
            EXPECT_EQ(log.text(), "next   \r\n");
            EXPECT_NE(log.generation(), generation);
        } else {
            EXPECT_EQ(log.text().substr(log.text().size() - 9), "next   \r\n");
            EXPECT_LE(log.lineCount(), OutputLog::kMaxLines + 1);
            EXPECT_GT(log.lineCount(), 1);
        }
    }
}

TEST(OutputLog, FormattedTextIsCutToTheBuffer)
{
    OutputLog log;
    log.appendLine(std::string(2000, 'x'));
    EXPECT_EQ(log.text(), std::string(OutputLog::kFormatBufferSize - 1, 'x'));
    EXPECT_EQ(log.lineCount(), 1) << "the cut took the line feed: the next text runs on";
}

TEST(OutputDecoding, NumberAndTimeAreLittleEndianAndTheTextIsBounded)
{
    std::uint8_t buffer[OSTRIK_OUTPUT_BUFFER_SIZE];
    std::memset(buffer, 'z', sizeof buffer);  // no NUL anywhere
    const std::uint8_t head[8] = {0x01, 0x02, 0x00, 0x00, 0x10, 0x27, 0x00, 0x80};
    std::memcpy(buffer, head, sizeof head);
    const OutputLine line = DecodeOutput(OSTRIK_OUTPUT_MESSAGE, buffer);
    EXPECT_EQ(line.number, 0x0201u);
    EXPECT_EQ(line.milliseconds, 0x80002710u);
    EXPECT_EQ(line.text, std::string(OSTRIK_OUTPUT_BUFFER_SIZE - OSTRIK_OUTPUT_TEXT_OFFSET, 'z'));

    buffer[8 + 3] = 0;
    EXPECT_EQ(DecodeOutput(OSTRIK_OUTPUT_MESSAGE, buffer).text, "zzz");
}

class TakeOutputTest : public ::testing::Test {
protected:
    test::FakeEngine fake;
    MacroEngineFunctions functions = fake.functions();
    OstrikEngine *engine = functions.CreateEngine();
    ~TakeOutputTest() override { functions.DestroyEngine(engine); }
};

TEST_F(TakeOutputTest, EachKindGoesToItsWindowAndTheErrorKindsInTheirTimeOrder)
{
    fake.print(OSTRIK_OUTPUT_MESSAGE, "hello", 5);
    fake.print(OSTRIK_OUTPUT_PERIODIC, "status", 6);
    fake.print(OSTRIK_OUTPUT_KEY, "key 5 down", 7);
    fake.print(OSTRIK_OUTPUT_ERROR_8, "fail at 30", 30);
    fake.print(OSTRIK_OUTPUT_ERROR_6, "lua at 40", 40);
    fake.print(OSTRIK_OUTPUT_ERROR_7, "refused at 10", 10);
    fake.print(OSTRIK_OUTPUT_ERROR_7, "timeout at 35", 35);

    const OutputBatch batch = TakeOutput(functions, engine, 10);
    EXPECT_FALSE(batch.more);
    using Lines = std::vector<std::string>;
    EXPECT_EQ(batch.lines[0], Lines{"hello"});
    EXPECT_EQ(batch.lines[1], (Lines{"refused at 10", "fail at 30", "timeout at 35", "lua at 40"}));
    EXPECT_EQ(batch.lines[2], Lines{"status"});
    EXPECT_EQ(batch.lines[3], Lines{"key 5 down"});
    EXPECT_TRUE(TakeOutput(functions, engine, 10).empty());
}

TEST_F(TakeOutputTest, ABatchTakesAtMostItsLimitOfEachKind)
{
    for (int i = 1; i <= 25; ++i)
        fake.print(OSTRIK_OUTPUT_MESSAGE, Line(i));
    fake.print(OSTRIK_OUTPUT_KEY, "one key");
    OutputBatch first = TakeOutput(functions, engine, 10);
    EXPECT_TRUE(first.more);
    ASSERT_EQ(first.lines[0].size(), 10u);
    EXPECT_EQ(first.lines[0].front(), Line(1));
    EXPECT_EQ(first.lines[3].size(), 1u);
    EXPECT_TRUE(TakeOutput(functions, engine, 10).more);
    const OutputBatch last = TakeOutput(functions, engine, 10);
    EXPECT_FALSE(last.more);
    ASSERT_EQ(last.lines[0].size(), 5u);
    EXPECT_EQ(last.lines[0].back(), Line(25));
}

TEST(OutputBatch, NoEngineGivesNothing)
{
    test::FakeEngine fake;
    EXPECT_TRUE(TakeOutput(fake.functions(), nullptr, 10).empty());
}

TEST(MacroNotifyPort, PostsUntilTheBitsAreTakenWakeOnce)
{
    int wakes = 0;
    MacroNotifyPort port([&] { ++wakes; });
    NotifyWindow *w = port.notifyWindow();
    for (int i = 0; i < 1000; ++i)
        w->post(w->context, kMessageWindowMessage, 0, 0);
    w->post(w->context, kMacroEndMessage, 0, 0);
    w->post(w->context, 1174, 0, 0);  // not the macro window's: ignored
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(port.pending(kMacroEndMessage));
    const std::uint32_t bits = port.takePending();
    EXPECT_EQ(bits, MacroNotifyPort::bitOf(kMessageWindowMessage) | MacroNotifyPort::bitOf(kMacroEndMessage));
    EXPECT_EQ(port.takePending(), 0u);

    w->post(w->context, kKeyWindowMessage, 0, 0);
    EXPECT_EQ(wakes, 2) << "the first post after taking wakes again";
    port.keep(MacroNotifyPort::bitOf(kMacroEndMessage));
    EXPECT_EQ(wakes, 2) << "bits put back wake nobody";
    port.forget(MacroNotifyPort::bitOf(kMacroEndMessage));
    EXPECT_EQ(port.takePending(), MacroNotifyPort::bitOf(kKeyWindowMessage));

    port.detach();
    w->post(w->context, kKeyWindowMessage, 0, 0);
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(port.takePending(), 0u);
}

TEST(MacroNotifyPort, PostsFromTheEngineThreadAreNeverLost)
{
    std::atomic<int> wakes{0};
    MacroNotifyPort port([&] { ++wakes; });
    NotifyWindow *w = port.notifyWindow();
    std::atomic<bool> done{false};
    std::thread engine([&] {
        for (int i = 0; i < 20000; ++i)
            w->post(w->context, i % 2 ? kMessageWindowMessage : kTeikiWindowMessage, 0, 0);
        done = true;
    });
    std::uint32_t seen = 0;
    int takes = 0;
    while (!done) {
        // A wake-up is owed for every set of bits the window has not taken yet.
        if (port.takePending() != 0)
            ++takes;
        std::this_thread::yield();
    }
    engine.join();
    seen = port.takePending();
    if (seen != 0)
        ++takes;
    EXPECT_GE(takes, 1);
    EXPECT_GE(wakes.load(), takes) << "every set of bits taken was announced by a wake-up";
}

}  // namespace
}  // namespace velmora
