// The macro window's rules on a fake engine and a fake card: the engine's life, loading,
// Execute, Abort and the end of a run, the virtual keys, the lock of Frame Start, and the
// master address in the profile.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "macronotifyport.h"
#include "macrotexts.h"
#include "macrowindowlogic.h"
#include "support/macrowindowrig.h"

namespace velmora {
namespace {

using Calls = std::vector<std::string>;

const MacroControls kIdle{true, true, false, false};
const MacroControls kLoaded{true, true, true, false};
const MacroControls kLoadedWhileSending{true, true, false, false};
const MacroControls kRunning{false, false, false, true};

class MacroLogic : public ::testing::Test, protected test::MacroWindowRig {
protected:
    MacroLogic() { logic.opening(); }
    // Shown, then a file loaded; the calls so far are forgotten.
    void showAndLoad(const std::string &path = "/macros/answer.bqm")
    {
        ASSERT_TRUE(logic.shown());
        files.answer(path);
        logic.load();
        ASSERT_TRUE(logic.macroFileLoaded());
        forgetCalls();
    }
    void run(const std::string &address = "1F1")
    {
        showAndLoad();
        ASSERT_TRUE(logic.execute(address));
        forgetCalls();
    }
    void forgetCalls()
    {
        engine.clearCalls();
        fakeCard.calls.clear();
        trace.frameStart.clear();
    }

    int wakes = 0;
    MacroNotifyPort notify{[this] { ++wakes; }};
    MacroWindowLogic logic{links(), notify};
};

TEST_F(MacroLogic, OpeningReadsTheMasterAddressWithItsDefault)
{
    EXPECT_EQ(logic.opening(), "123");
    profile.values["Macro/Madr"] = "1F0";
    state.MacroExecuting = true;
    EXPECT_EQ(logic.opening(), "1F0");
    EXPECT_FALSE(state.MacroExecuting);
    EXPECT_TRUE(engine.calls().empty()) << "no engine before the window is shown";
}

TEST_F(MacroLogic, EachShowingMakesAFreshEngineAttachedToTheCard)
{
    ASSERT_TRUE(logic.shown());
    EXPECT_EQ(engine.calls(), (Calls{"Create", "Attach"}));
    EXPECT_EQ(engine.attachedTo, test::FakeCard::handle());
    EXPECT_EQ(engine.busMode, 1) << "the default card mode";
    EXPECT_EQ(logic.controls(), kIdle);
    EXPECT_EQ(logic.statusText(), std::string(47, ' '));
    EXPECT_EQ(logic.caption(), "Macro" + std::string(61, ' '));

    engine.clearCalls();
    profile.values["Config/Mode"] = "2";
    ASSERT_TRUE(logic.shown());
    EXPECT_EQ(engine.calls(), (Calls{"Stop", "Destroy", "Create", "Attach"}));
    EXPECT_EQ(engine.busMode, 2) << "the mode the card was opened with";
    EXPECT_EQ(engine.liveEngines(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MacroLogic, AnEngineThatCannotBeMadeOrAttachedIsReported)
{
    struct Case {
        bool createFails, attachFails;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.createFails ? "create" : "attach");
        engine.createFails = c.createFails;
        engine.attachFails = c.attachFails;
        messages.shown.clear();
        EXPECT_FALSE(logic.shown());
        files.answer("/macros/a.bqm");
        logic.load();
        ASSERT_EQ(messages.texts(),
                  (Calls{"Macro Process Open Error!!", "Macro Process Initialize Error!!"}));
        EXPECT_EQ(messages.shown[0].first, MessageOwner::MacroWindow);
        EXPECT_EQ(messages.shown[1].first, MessageOwner::MacroWindow);
        EXPECT_EQ(engine.liveEngines(), 0) << "an engine that did not attach is released";
        EXPECT_FALSE(logic.macroFileLoaded());
        EXPECT_EQ(logic.controls(), kIdle);
    }
}

TEST_F(MacroLogic, NoEngineLibraryIsReportedAsNoEngine)
{
    MacroEngineFunctions none;
    MacroWindowLogic::Links l = links();
    l.engine = &none;
    MacroWindowLogic bare(l, notify);
    bare.opening();
    EXPECT_FALSE(bare.shown());
    EXPECT_EQ(messages.texts(), Calls{"Macro Process Open Error!!"});
}

TEST_F(MacroLogic, LoadAsksForAMacroFileAndRegistersTheSevenMessages)
{
    ASSERT_TRUE(logic.shown());
    engine.clearCalls();
    files.answer("/macros/answer.bqm");
    logic.load();
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_FALSE(files.requests[0].save);
    EXPECT_EQ(files.requests[0].initialName, "*.bqm");
    ASSERT_EQ(files.requests[0].types.size(), 1u);
    EXPECT_EQ(files.requests[0].types[0].name, "BQ-Macro Files(*.bqm)");
    EXPECT_EQ(files.requests[0].types[0].pattern, "*.bqm");
    EXPECT_EQ(engine.calls(),
              (Calls{"Stop", "Destroy", "Create", "Attach", "Load /macros/answer.bqm",
                     "SetNotify 8 1226", "SetNotify 6 1227", "SetNotify 7 1228",
                     "SetNotify 9 1225", "SetNotify 10 1224", "SetNotify 1 1229",
                     "SetNotify 2 1230"}));
    for (const auto &r : engine.registrations())
        EXPECT_EQ(r.window, notify.notifyWindow());
    EXPECT_EQ(logic.statusText(), "LOAD OK!!" + std::string(38, ' '));
    EXPECT_EQ(logic.caption(), "Macro:/macros/answer.bqm      ");
    EXPECT_EQ(logic.controls(), kLoaded);
    EXPECT_TRUE(logic.macroFileLoaded());
    EXPECT_EQ(trace.frameStart, std::vector<bool>{true}) << "a load releases Frame Start";

    // While frames are sent, Execute stays off after a load.
    state.FrameSending = true;
    files.answer("/macros/other.bqm");
    logic.load();
    EXPECT_EQ(logic.controls(), kLoadedWhileSending);
    EXPECT_EQ(trace.frameStart, std::vector<bool>{true}) << "not while frames are sent";
}

TEST_F(MacroLogic, ACancelledLoadChangesNothing)
{
    showAndLoad();
    files.cancel();
    logic.load();
    EXPECT_TRUE(engine.calls().empty());
    EXPECT_TRUE(logic.macroFileLoaded());
    EXPECT_EQ(logic.controls(), kLoaded);
}

TEST_F(MacroLogic, AFileTheEngineRejectsShowsItsNumberAndText)
{
    showAndLoad();
    engine.loadFails = true;
    engine.loadErrorNumber = 12;
    engine.loadErrorText = "bad.bqm:12: unexpected symbol near 'end'";
    files.answer("/macros/bad.bqm");
    logic.load();
    EXPECT_EQ(logic.statusText(), "LOAD ERR [12] : bad.bqm:12: unexpected symbol near 'end'");
    EXPECT_FALSE(logic.macroFileLoaded());
    EXPECT_EQ(logic.controls(), kIdle) << "nothing is loaded: Execute is off";
    EXPECT_EQ(logic.caption(), "Macro:/macros/answer.bqm      ") << "the caption stays";
    EXPECT_EQ(engine.liveEngines(), 1) << "the window keeps an engine with nothing loaded";
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(logic.execute("1F1"));
    EXPECT_EQ(messages.texts(), Calls{"Please load file!!"});

    // The longest text the engine may give, even without its NUL.
    engine.loadErrorText = std::string(300, 'e');
    files.answer("/macros/bad.bqm");
    logic.load();
    EXPECT_EQ(logic.statusText(), "LOAD ERR [12] : " + std::string(255, 'e'));
}

TEST_F(MacroLogic, ExecuteSetsTheOwnAddressStartsMacroModeAndLocksFrameStart)
{
    struct Case {
        const char *text;
        std::int32_t address;
    };
    const Case cases[] = {{"1F1", 0x1F1}, {"", 0}, {"  0x2a", 0x2A}, {"1f0zz", 0x1F0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        showAndLoad();
        ASSERT_TRUE(logic.execute(c.text));
        EXPECT_EQ(fakeCard.calls, (Calls{"Madr " + std::to_string(c.address), "MacStart"}));
        EXPECT_EQ(engine.calls(), Calls{"Execute"});
        EXPECT_EQ(trace.frameStart, std::vector<bool>{false});
        EXPECT_EQ(logic.controls(), kRunning);
        EXPECT_TRUE(logic.executing());
        EXPECT_TRUE(state.MacroExecuting);
        EXPECT_EQ(logic.statusText(), std::string(47, ' '));
        logic.abort();
    }
    // At most 99 characters of the edit are read.
    showAndLoad();
    ASSERT_TRUE(logic.execute(std::string(99, '0') + "7"));
    EXPECT_EQ(fakeCard.calls.front(), "Madr 0");
}

TEST_F(MacroLogic, ExecuteIsRefusedWhileSendingWithNothingLoadedOrWhenTheEngineFails)
{
    ASSERT_TRUE(logic.shown());
    forgetCalls();
    EXPECT_FALSE(logic.execute("1F1"));
    showAndLoad();
    state.FrameSending = true;
    EXPECT_FALSE(logic.execute("1F1"));
    EXPECT_EQ(messages.texts(), (Calls{"Please load file!!", "Frame Starting!!"}));
    EXPECT_TRUE(fakeCard.calls.empty());
    EXPECT_EQ(engine.calls(), Calls{});

    state.FrameSending = false;
    engine.executeFails = true;
    messages.shown.clear();
    EXPECT_FALSE(logic.execute("1F1"));
    EXPECT_EQ(messages.texts(), Calls{"Failed Macro Execute!!"});
    EXPECT_EQ(fakeCard.calls, (Calls{"Madr 497", "MacStart", "MacStop"})) << "macro mode ended";
    EXPECT_FALSE(logic.executing());
    EXPECT_FALSE(state.MacroExecuting);
    EXPECT_TRUE(trace.frameStart.empty());
    EXPECT_EQ(logic.controls(), kLoaded);
}

TEST_F(MacroLogic, AbortEndsTheRunAndReleasesFrameStart)
{
    run();
    engine.endsOnAbort = true;
    logic.abort();
    EXPECT_EQ(engine.calls(), Calls{"Abort"});
    EXPECT_EQ(fakeCard.calls, Calls{"MacStop"});
    EXPECT_EQ(trace.frameStart, std::vector<bool>{true});
    EXPECT_EQ(logic.controls(), kLoaded);
    EXPECT_FALSE(logic.executing());
    EXPECT_FALSE(state.MacroExecuting);
    EXPECT_TRUE(logic.macroFileLoaded()) << "the file stays loaded for the next run";
    EXPECT_FALSE(notify.pending(1224)) << "the aborted run's end is forgotten";

    // An end that arrives anyway ends no run; a second Abort aborts nothing.
    logic.macroEnded();
    logic.abort();
    EXPECT_EQ(logic.statusText(), std::string(47, ' '));
    EXPECT_EQ(engine.calls(), Calls{"Abort"});
    EXPECT_EQ(fakeCard.calls, (Calls{"MacStop", "MacStop"}));
}

TEST_F(MacroLogic, AnAbortThatCannotStopTheMacroSaysSoAndLetsTheEngineGo)
{
    run();
    engine.stuck = true;
    logic.abort();
    EXPECT_EQ(engine.calls(), (Calls{"Abort", "Stop", "Destroy"}));
    EXPECT_EQ(engine.liveEngines(), 0);
    EXPECT_EQ(logic.statusText(), "Macro could not be stopped!" + std::string(20, ' '));
    EXPECT_EQ(logic.controls(), kIdle) << "a new load makes a fresh engine";
    EXPECT_FALSE(logic.macroFileLoaded());
    EXPECT_FALSE(state.MacroExecuting);
    EXPECT_EQ(trace.frameStart, std::vector<bool>{true});

    engine.stuck = false;
    files.answer("/macros/answer.bqm");
    logic.load();
    EXPECT_TRUE(logic.macroFileLoaded());
    EXPECT_TRUE(logic.execute("1F1"));
}

TEST_F(MacroLogic, ARunWithErrorLinesEndsWithAnError)
{
    run();
    logic.errorLinesCame();
    logic.macroEnded();
    EXPECT_TRUE(logic.endedWithError());
    EXPECT_EQ(logic.statusText(), "End of Executing Macro with Error!" + std::string(13, ' '));
    EXPECT_EQ(logic.controls(), kLoaded);

    // The next run starts clean; error lines after an abort end no run with an error.
    ASSERT_TRUE(logic.execute("1F1"));
    EXPECT_FALSE(logic.endedWithError());
    logic.macroEnded();
    EXPECT_EQ(logic.statusText(), "End of Executing Macro!" + std::string(24, ' '));
    ASSERT_TRUE(logic.execute("1F1"));
    logic.abort();
    logic.errorLinesCame();
    logic.macroEnded();
    EXPECT_FALSE(logic.endedWithError());
}

TEST_F(MacroLogic, AbortWithNothingLoadedChangesNoButton)
{
    ASSERT_TRUE(logic.shown());
    forgetCalls();
    logic.EnableExecute(true);  // whatever state the buttons are in stays
    logic.abort();
    EXPECT_TRUE(engine.calls().empty());
    EXPECT_TRUE(fakeCard.calls.empty());
    EXPECT_EQ(logic.controls(), kLoaded);
}

TEST_F(MacroLogic, FrameStartStaysLockedWhileFramesAreSentAfterTheRun)
{
    run();
    state.FrameSending = true;  // cannot start during a run, but the flag is the trace window's
    logic.macroEnded();
    EXPECT_TRUE(trace.frameStart.empty());
    EXPECT_EQ(logic.controls(), kLoadedWhileSending);
}

TEST_F(MacroLogic, TheEndOfTheMacroEndsMacroMode)
{
    run();
    logic.macroEnded();
    EXPECT_EQ(fakeCard.calls, Calls{"MacStop"});
    EXPECT_EQ(trace.frameStart, std::vector<bool>{true});
    EXPECT_EQ(logic.statusText(), "End of Executing Macro!" + std::string(24, ' '));
    EXPECT_EQ(logic.controls(), kLoaded);
    EXPECT_FALSE(state.MacroExecuting);
    EXPECT_TRUE(engine.calls().empty());

    // A second end (of no run) changes nothing.
    forgetCalls();
    logic.macroEnded();
    EXPECT_TRUE(fakeCard.calls.empty());
}

TEST_F(MacroLogic, VirtualKeysReachOnlyARunningMacro)
{
    showAndLoad();
    logic.virtualKey(5, false);
    EXPECT_TRUE(engine.calls().empty()) << "no macro runs";
    ASSERT_TRUE(logic.execute("1F1"));
    engine.clearCalls();
    logic.virtualKey(5, false);
    logic.virtualKey(10, true);
    logic.virtualKey(22, false);
    EXPECT_EQ(engine.calls(), (Calls{"Key 5 0", "Key 10 1", "Key 22 0"}));
}

TEST_F(MacroLogic, HidingDuringARunAbortsItAndForgetsTheFile)
{
    run();
    logic.hidden();
    EXPECT_EQ(engine.calls(), (Calls{"Abort", "Stop", "Destroy"}));
    EXPECT_EQ(fakeCard.calls, Calls{"MacStop"});
    EXPECT_EQ(engine.liveEngines(), 0);
    EXPECT_FALSE(logic.macroFileLoaded());
    EXPECT_FALSE(state.MacroExecuting);
    EXPECT_EQ(trace.frameStart, std::vector<bool>{true});
    EXPECT_EQ(logic.controls(), kIdle);

    // Shown again, it needs a new load.
    ASSERT_TRUE(logic.shown());
    EXPECT_FALSE(logic.execute("1F1"));
    EXPECT_EQ(messages.texts(), Calls{"Please load file!!"});
}

TEST_F(MacroLogic, CloseAbortsAndEndsMacroModeThenHidingReleasesTheEngine)
{
    run();
    logic.close();
    EXPECT_EQ(engine.calls(), Calls{"Abort"});
    EXPECT_EQ(fakeCard.calls, Calls{"MacStop"});
    EXPECT_FALSE(logic.macroFileLoaded());
    EXPECT_FALSE(logic.executing());
    EXPECT_EQ(logic.statusText(), std::string(47, ' '));
    logic.hidden();
    EXPECT_EQ(engine.calls(), (Calls{"Abort", "Stop", "Destroy"})) << "no second abort";
}

TEST_F(MacroLogic, DestructionSavesTheMasterAddressAndReleasesTheEngine)
{
    run();
    logic.destroyed(std::string(120, '7'));
    EXPECT_EQ(engine.calls(), (Calls{"Abort", "Stop", "Destroy"}));
    EXPECT_EQ(fakeCard.calls, Calls{"MacStop"});
    EXPECT_EQ(profile.values["Macro/Madr"], std::string(99, '7'));
}

TEST_F(MacroLogic, WithoutACardDestructionSavesNothingButStillReleasesTheEngine)
{
    ASSERT_TRUE(logic.shown());
    card.CardHandle = nullptr;
    forgetCalls();
    logic.destroyed("1F0");
    EXPECT_EQ(engine.calls(), (Calls{"Stop", "Destroy"}));
    EXPECT_TRUE(fakeCard.calls.empty());
    EXPECT_TRUE(profile.values.empty());
}

TEST_F(MacroLogic, TheTraceWindowSwitchesExecuteAndAsksWhetherAFileIsLoaded)
{
    EXPECT_FALSE(logic.macroFileLoaded());
    showAndLoad();
    logic.EnableExecute(false);
    EXPECT_EQ(logic.controls(), kLoadedWhileSending);
    logic.EnableExecute(true);
    EXPECT_EQ(logic.controls(), kLoaded);
}

}  // namespace
}  // namespace velmora
