#include <gtest/gtest.h>


#include "capturesession.h"
#include "support/fakes.h"
#include "tracelistmodel.h"
#include "tracewindowlogic.h"

namespace velmora {
namespace {

class NoMacro : public MacroWindowPort {
public:
    bool macroFileLoaded() const override { return false; }
    void EnableExecute(bool) override {}
};

// The trace window as the capture session sees it, on the window's real rules.
class TraceWindowStandIn : public TraceWindowControl {
public:
    explicit TraceWindowStandIn(TraceWindowLogic &logic) : logic_(logic) {}
    void StopMonitoring() override { logic_.StopMonitoring(); }
    void FrameStopAction() override
    {
        ++frameStops;
        logic_.frameStop();
    }
    TimeMode timeMode() const override { return mode; }

    TimeMode mode = TimeMode::Lapse;
    int frameStops = 0;

private:
    TraceWindowLogic &logic_;
};

class Shell : public SessionShell {
public:
    std::vector<std::string> steps;
    void destroyTraceWindow() override { steps.push_back("trace"); }
    void destroyMacroWindow() override { steps.push_back("macro"); }
    void endMainWindow(int result) override { steps.push_back("end " + std::to_string(result)); }
};

class CaptureSessionTest : public ::testing::Test {
protected:
    CaptureSessionTest()
        : functions(card.functions()),
          logic(state, link, list, macro, sink, profile,
                [this](std::uintptr_t w) { monitorMessages.push_back(w); }),
          window(logic), session(state, link, list, window, shell, sink)
    {
        link.functions = &functions;
        link.CardHandle = test::FakeCard::handle();
        state.TraceCapacity = 10;
    }

    void startMonitoring()
    {
        ASSERT_TRUE(logic.monitorStart());
        card.calls.clear();
        monitorMessages.clear();
    }
    // Delivers `n` frames whose raw time starts at `time0` and advances by `step`.
    void deliverFrames(int n, std::uint32_t time0 = 1000, std::uint32_t step = 10)
    {
        for (int i = 0; i < n; ++i) {
            card.queue(BQ_NOTE_FRAME, test::MakeFrame(time0 + step * static_cast<std::uint32_t>(i)));
            session.HandleCardNotify();
        }
    }
    FrameRecord at(int i)
    {
        FrameRecord r{};
        EXPECT_TRUE(list.getRecord(i, r));
        return r;
    }

    test::FakeCard card;
    CardFunctions functions;
    CardLink link;
    TraceState state;
    TraceListModel list;
    NoMacro macro;
    test::RecordingSink sink;
    test::MapProfile profile;
    std::vector<std::uintptr_t> monitorMessages;
    TraceWindowLogic logic;
    TraceWindowStandIn window;
    Shell shell;
    CaptureSession session;
};

TEST_F(CaptureSessionTest, FramesAreNumberedTimedAndStoredWhileMonitoring)
{
    startMonitoring();
    deliverFrames(3, 5000, 7);
    ASSERT_EQ(list.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(i).seq, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(at(i).time, static_cast<std::uint32_t>(7 * i));  // Lapse: since the first
    }
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(CaptureSessionTest, IntervalShowsTheTimeSinceThePreviousRecord)
{
    window.mode = TimeMode::Interval;
    startMonitoring();
    for (std::uint32_t t : {100u, 130u, 190u}) {
        card.queue(BQ_NOTE_FRAME, test::MakeFrame(t));
        session.HandleCardNotify();
    }
    EXPECT_EQ(at(0).time, 0u);
    EXPECT_EQ(at(1).time, 30u);
    EXPECT_EQ(at(2).time, 60u);
}

TEST_F(CaptureSessionTest, AFrameWhileStoppedIsFetchedAndDropped)
{
    card.queue(BQ_NOTE_FRAME);
    session.HandleCardNotify();
    EXPECT_TRUE(card.notes.empty());
    EXPECT_EQ(list.count(), 0);
}

TEST_F(CaptureSessionTest, EachCardReportHasItsMessageAndEffect)
{
    struct Case {
        std::int32_t code;
        const char *message;
        bool fatal;
    } cases[] = {
        {5, "Korvex Buffer Over Flow!!", false},   {7, "Korvex 72042 RBF Full!!", false},
        {8, "Korvex 72042 Stop Receive!!", false}, {3, "Korvex Processing Error!!", true},
        {-1, "Korvex UnKnown Error!! 1", true},    {0, "Korvex UnKnown Error!! 2", true},
        {9, "Korvex UnKnown Error!! 2", true},     {-2, "Korvex UnKnown Error!! 2", true},
        {2, "Korvex UnKnown Error!! 2", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        test::FakeCard fresh;
        CardFunctions f = fresh.functions();
        CardLink freshLink{&f, test::FakeCard::handle()};
        TraceState st;
        st.TraceCapacity = 10;
        TraceListModel l;
        test::RecordingSink s;
        std::vector<std::uintptr_t> posted;
        TraceWindowLogic lg(st, freshLink, l, macro, s, profile,
                            [&](std::uintptr_t w) { posted.push_back(w); });
        TraceWindowStandIn w(lg);
        Shell sh;
        CaptureSession cs(st, freshLink, l, w, sh, s);
        lg.monitorStart();
        fresh.queue(BQ_NOTE_FRAME);
        cs.HandleCardNotify();
        // While the box is open the monitor is still running: frames still get stored.
        bool monitoringWhileOpen = false;
        s.whileOpen = [&](const std::string &) { monitoringWhileOpen = st.Monitoring; };
        fresh.calls.clear();
        if (c.code != -1)
            fresh.queue(c.code);
        cs.HandleCardNotify();

        ASSERT_EQ(s.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(s.shown[0].first, MessageOwner::MainWindow);
        EXPECT_TRUE(monitoringWhileOpen);
        EXPECT_EQ(l.count(), 1);  // what was captured stays
        if (c.fatal) {
            EXPECT_EQ(sh.steps, (std::vector<std::string>{"trace", "macro", "end 0"}));
            EXPECT_EQ(fresh.calls, std::vector<std::string>{"RecvFrom"});
        } else {
            EXPECT_TRUE(sh.steps.empty());
            EXPECT_FALSE(st.Monitoring);
            EXPECT_EQ(fresh.calls,
                      (std::vector<std::string>{"RecvFrom", "FrameStop", "MonStop"}));
            EXPECT_EQ(posted, (std::vector<std::uintptr_t>{1, 2}));
            EXPECT_TRUE(lg.controls().monitorStart);
            EXPECT_FALSE(lg.controls().monitorStop);
            EXPECT_FALSE(lg.controls().jumpFind);  // Jump and Find keep their state
        }
    }
}

TEST_F(CaptureSessionTest, SendingDoneEndsFrameSendingOnly)
{
    startMonitoring();
    logic.frameStart(2, false);
    card.queue(BQ_NOTE_SEND_DONE);
    session.HandleCardNotify();
    EXPECT_EQ(window.frameStops, 1);
    EXPECT_TRUE(state.Monitoring);
    EXPECT_FALSE(state.FrameSending);
    EXPECT_TRUE(logic.controls().frameStart);
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(CaptureSessionTest, ASecondFatalReportInsideTheFirstBoxEndsNothingMore)
{
    startMonitoring();
    card.queue(3);
    sink.whileOpen = [this](const std::string &text) {
        if (text == "Korvex Processing Error!!") {
            card.queue(0);
            session.HandleCardNotify();
        }
    };
    session.HandleCardNotify();
    EXPECT_EQ(sink.texts(),
              (std::vector<std::string>{"Korvex Processing Error!!", "Korvex UnKnown Error!! 2"}));
    EXPECT_EQ(shell.steps, (std::vector<std::string>{"trace", "macro", "end 0"}));
}

TEST_F(CaptureSessionTest, MemoryFullStopsAtCapacityAndDropsFramesWhileTheBoxIsOpen)
{
    state.TraceMode = 0;
    startMonitoring();
    sink.whileOpen = [this](const std::string &) { deliverFrames(2, 9000); };
    deliverFrames(10);
    EXPECT_EQ(list.count(), 10);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Trace Data Max Size"});
    EXPECT_FALSE(state.Monitoring);
    EXPECT_EQ(card.callsWithout("RecvFrom"), (std::vector<std::string>{"FrameStop", "MonStop"}));
    EXPECT_EQ(monitorMessages, std::vector<std::uintptr_t>{2});
    EXPECT_EQ(at(9).seq, 10u);
    sink.whileOpen = nullptr;
    deliverFrames(3);
    EXPECT_EQ(list.count(), 10);
}

TEST_F(CaptureSessionTest, OverWriteKeepsOneLessThanCapacityWithoutABreakInNumbering)
{
    state.TraceMode = 1;
    startMonitoring();
    deliverFrames(25);
    EXPECT_EQ(list.count(), 9);
    EXPECT_TRUE(state.Monitoring);
    EXPECT_TRUE(sink.shown.empty());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(at(i).seq, static_cast<std::uint32_t>(17 + i));
}

TEST_F(CaptureSessionTest, AutoScrollSelectsEveryNewRecord)
{
    state.TraceMode = 1;
    state.AutoScroll = true;
    startMonitoring();
    deliverFrames(4);
    EXPECT_EQ(list.selection(), 3);
    deliverFrames(10);  // at capacity the newest item is item 8
    EXPECT_EQ(list.selection(), 8);
}

TEST_F(CaptureSessionTest, WithoutAutoScrollTheFirstRecordIsSelectedThenLeftAlone)
{
    startMonitoring();
    deliverFrames(3);
    EXPECT_EQ(list.selection(), 0);
    list.setSelection(2);
    deliverFrames(3);
    EXPECT_EQ(list.selection(), 2);
    // A new capture selects its first record again.
    startMonitoring();
    deliverFrames(1);
    EXPECT_EQ(list.selection(), 0);
    EXPECT_EQ(at(0).seq, 1u);
    EXPECT_EQ(at(0).time, 0u);
}

TEST_F(CaptureSessionTest, SequenceNumbersRunBackToOneAfter30000)
{
    state.TraceMode = 1;
    state.TraceCapacity = 3;
    startMonitoring();
    deliverFrames(30001, 0, 1);
    EXPECT_EQ(at(0).seq, 30000u);
    EXPECT_EQ(at(1).seq, 1u);
}

}  // namespace
}  // namespace velmora
