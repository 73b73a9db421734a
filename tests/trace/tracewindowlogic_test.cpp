#include <gtest/gtest.h>


#include "support/fakes.h"
#include "tracelistmodel.h"
#include "tracewindowlayout.h"
#include "tracewindowlogic.h"

namespace velmora {
namespace {

class Macro : public MacroWindowPort {
public:
    bool loaded = false;
    std::vector<bool> executes;
    bool macroFileLoaded() const override { return loaded; }
    void EnableExecute(bool enable) override { executes.push_back(enable); }
};

class TraceWindowLogicTest : public ::testing::Test {
protected:
    TraceWindowLogicTest()
        : functions(card.functions()),
          logic(state, link, list, macro, sink, profile,
                [this](std::uintptr_t w) { posted.push_back(w); })
    {
        link.functions = &functions;
        link.CardHandle = test::FakeCard::handle();
    }

    // The buttons as a string: S(tart) s(top) T(ime) J(ump/find) F(rame start) f(rame stop) M
    std::string buttons() const
    {
        const TraceControls &c = logic.controls();
        std::string s;
        s += c.monitorStart ? 'S' : '-';
        s += c.monitorStop ? 's' : '-';
        s += c.timeMode ? 'T' : '-';
        s += c.jumpFind ? 'J' : '-';
        s += c.frameStart ? 'F' : '-';
        s += c.frameStop ? 'f' : '-';
        s += c.macro ? 'M' : '-';
        return s;
    }

    test::FakeCard card;
    CardFunctions functions;
    CardLink link;
    TraceState state;
    TraceListModel list;
    Macro macro;
    test::RecordingSink sink;
    test::MapProfile profile;
    std::vector<std::uintptr_t> posted;
    TraceWindowLogic logic;
};

TEST_F(TraceWindowLogicTest, ButtonStatesOfEachStep)
{
    logic.initialise();
    EXPECT_EQ(buttons(), "S-TJF-M");
    logic.monitorStart();
    EXPECT_EQ(buttons(), "-s--F-M");
    logic.frameStart(0, false);
    EXPECT_EQ(buttons(), "-s---fM");
    logic.monitorStop();  // Frame Start and Stop keep their state
    EXPECT_EQ(buttons(), "S-TJ-fM");
    logic.frameStop();
    EXPECT_EQ(buttons(), "S-TJF-M");
    logic.monitorStart();
    logic.StopMonitoring();  // Jump and Find stay off
    EXPECT_EQ(buttons(), "S-T-F-M");
    logic.shown();
    EXPECT_EQ(buttons(), "S-TJF-M");
    logic.monitorStart();
    logic.frameStart(0, false);
    logic.hidden();
    EXPECT_EQ(buttons(), "S-T-F-M");
    EXPECT_EQ(posted, (std::vector<std::uintptr_t>{1, 2, 1, 2, 1, 2}));
}

TEST_F(TraceWindowLogicTest, MonitorStartClearsTheTraceAndStartsTheCard)
{
    list.appendRecord(test::MakeFrame(1));
    logic.NextFindIndex = 4;
    ASSERT_TRUE(logic.monitorStart());
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(state.Monitoring);
    EXPECT_TRUE(state.numbering.firstRecordPending());
    EXPECT_EQ(logic.NextFindIndex, -1);
    EXPECT_EQ(card.calls, std::vector<std::string>{"MonStart"});
}

TEST_F(TraceWindowLogicTest, WithoutACardMonitorStartAndStopDoNothing)
{
    link.CardHandle = nullptr;
    EXPECT_FALSE(logic.monitorStart());
    EXPECT_FALSE(logic.monitorStop());
    EXPECT_FALSE(state.Monitoring);
    EXPECT_TRUE(card.calls.empty());
    EXPECT_TRUE(posted.empty());
}

TEST_F(TraceWindowLogicTest, EveryStopStopsSendingFirstAndReenablesTheMacro)
{
    macro.loaded = true;
    using Stop = void (*)(TraceWindowLogic &);
    const Stop stops[] = {
        [](TraceWindowLogic &l) { l.monitorStop(); },
        [](TraceWindowLogic &l) { l.StopMonitoring(); },
        [](TraceWindowLogic &l) { l.hidden(); },
    };
    for (Stop stop : stops) {
        logic.monitorStart();
        logic.frameStart(3, true);
        card.calls.clear();
        macro.executes.clear();
        stop(logic);
        EXPECT_EQ(card.calls, (std::vector<std::string>{"FrameStop", "MonStop"}));
        EXPECT_EQ(macro.executes, std::vector<bool>{true});
        EXPECT_FALSE(state.Monitoring);
        EXPECT_FALSE(state.FrameSending);
    }
    // Nothing runs: StopMonitoring and hiding do nothing.
    card.calls.clear();
    logic.StopMonitoring();
    logic.hidden();
    EXPECT_TRUE(card.calls.empty());
}

TEST_F(TraceWindowLogicTest, FrameStartPassesTheLetterAndTheMode)
{
    logic.frameStart(25, true);
    EXPECT_EQ(card.lastFrameIndex, 25);
    EXPECT_EQ(card.lastFrameOnce, 0);  // Continue
    EXPECT_TRUE(state.FrameSending);
    EXPECT_EQ(macro.executes, std::vector<bool>{false});
    logic.frameStop();
    logic.frameStart(-1, false);  // nothing chosen: the library refuses the index
    EXPECT_EQ(card.lastFrameIndex, -1);
    EXPECT_EQ(card.lastFrameOnce, 1);  // Manual
}

TEST_F(TraceWindowLogicTest, FrameStartWhileAMacroRunsIsRefused)
{
    state.MacroExecuting = true;
    logic.frameStart(0, false);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Macro Executing!!"});
    EXPECT_EQ(sink.shown[0].first, MessageOwner::TraceWindow);
    EXPECT_TRUE(card.calls.empty());
    EXPECT_FALSE(state.FrameSending);
    EXPECT_TRUE(logic.controls().frameStart);
    logic.shown();
    EXPECT_FALSE(logic.controls().frameStart);
}

TEST_F(TraceWindowLogicTest, FrameStartOnACardThatOnlyListensIsRefusedWithItsReason)
{
    link.sendRefusal = "This source only listens";
    logic.initialise();
    logic.frameStart(0, false);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"This source only listens"});
    EXPECT_EQ(sink.shown[0].first, MessageOwner::TraceWindow);
    EXPECT_TRUE(card.calls.empty());
    EXPECT_FALSE(state.FrameSending);
    EXPECT_EQ(macro.executes, std::vector<bool>{});
}

TEST_F(TraceWindowLogicTest, SettingsAreRestoredAndSaved)
{
    TraceChoices first = logic.initialise();
    EXPECT_FALSE(first.autoScroll);
    EXPECT_FALSE(first.interval);
    EXPECT_FALSE(first.continueMode);
    profile.values["Config/Ascroll"] = "1";
    profile.values["Config/Dtime"] = "x";  // anything but "0" is set
    profile.values["Config/Continue"] = "0abc";
    TraceChoices c = logic.initialise();
    EXPECT_TRUE(c.autoScroll);
    EXPECT_TRUE(state.AutoScroll);
    EXPECT_TRUE(c.interval);
    EXPECT_FALSE(c.continueMode);

    logic.monitorStart();
    card.calls.clear();
    logic.destroyed(false, true, true);
    EXPECT_EQ(card.calls, (std::vector<std::string>{"FrameStop", "MonStop"}));
    EXPECT_FALSE(state.Monitoring);
    EXPECT_EQ(profile.values["Config/Ascroll"], "0");
    EXPECT_EQ(profile.values["Config/Continue"], "1");
    EXPECT_EQ(profile.values["Config/Dtime"], "0");
}

TEST(EventActionSummary, LettersOfTheEnabledActions)
{
    EXPECT_EQ(EventActionSummary({1, 1, 1, 1, 1}), "ACT: A B C D E ");
    EXPECT_EQ(EventActionSummary({0, 0, 0, 0, 0}), "ACT:           ");
    EXPECT_EQ(EventActionSummary({0, 1, 0, 2, 1}), "ACT:   B     E ");
}

TEST(TraceWindowLayout, GrowsButNeverShrinks)
{
    TraceWindowLayout layout;
    TraceWindowLayout::Rects defaults;
    for (int i = 0; i < TraceWindowLayout::ControlCount; ++i)
        defaults[i] = {10 * i, 400 + i, 88, 21};
    defaults[TraceWindowLayout::TraceList] = {15, 155, 646, 266};
    defaults[TraceWindowLayout::HeaderLine] = {15, 131, 644, 23};
    layout.recordFirst(680, 500, 670, 480, defaults);

    auto grown = layout.resized(780, 550, 770, 530);
    EXPECT_FALSE(grown.snapBack);
    EXPECT_EQ(grown.rects[TraceWindowLayout::MonitorStart].y, 450);
    EXPECT_EQ(grown.rects[TraceWindowLayout::Close].x, defaults[TraceWindowLayout::Close].x);
    EXPECT_EQ(grown.rects[TraceWindowLayout::TraceList], (LayoutRect{15, 155, 746, 316}));
    EXPECT_EQ(grown.rects[TraceWindowLayout::HeaderLine], (LayoutRect{15, 131, 744, 23}));
    EXPECT_EQ(grown.rects[TraceWindowLayout::NameColumn].y, defaults[TraceWindowLayout::NameColumn].y + 50);
    const LayoutRect &bar = defaults[TraceWindowLayout::StatusBar];
    EXPECT_EQ(grown.rects[TraceWindowLayout::StatusBar],
              (LayoutRect{bar.x, bar.y + 50, bar.width + 100, bar.height}));

    for (auto [w, h] : {std::pair{660, 480}, std::pair{670, 470}}) {
        auto snapped = layout.resized(w + 10, h + 20, w, h);
        EXPECT_TRUE(snapped.snapBack);
        EXPECT_EQ(snapped.windowWidth, 680);
        EXPECT_EQ(snapped.windowHeight, 500);
        EXPECT_EQ(snapped.rects, defaults);
    }
}

}  // namespace
}  // namespace velmora
