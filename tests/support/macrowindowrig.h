// What the macro window reaches, for its tests and its benchmark: a fake engine and a fake
// card, the capture state, a trace window that records what the macro window asks of it,
// and the message, profile and file seams answered by test doubles. links() hands them to
// MacroWindowLogic or CMacroDlg.
#pragma once

#include <vector>

#include "macrowindowlogic.h"
#include "support/fakeengine.h"
#include "support/fakefilechooser.h"
#include "support/fakes.h"

namespace velmora::test {

class RecordingTrace : public TraceWindowPort {
public:
    std::vector<bool> frameStart;  // every EnableFrameStart, in order
    void EnableFrameStart(bool enable) override { frameStart.push_back(enable); }
    // Whether Frame Start is on now (it starts on).
    bool frameStartEnabled() const { return frameStart.empty() || frameStart.back(); }
};

struct MacroWindowRig {
    MacroWindowLogic::Links links()
    {
        MacroWindowLogic::Links l;
        l.engine = &engineFunctions;
        l.card = &card;
        l.state = &state;
        l.trace = &trace;
        l.messages = &messages;
        l.profile = &profile;
        l.files = &files;
        return l;
    }

    FakeEngine engine;
    MacroEngineFunctions engineFunctions = engine.functions();
    FakeCard fakeCard;
    CardFunctions cardFunctions = fakeCard.functions();
    CardLink card{&cardFunctions, FakeCard::handle()};
    TraceState state;
    RecordingTrace trace;
    RecordingSink messages;
    MapProfile profile;
    FakeFileChooser files;
};

}  // namespace velmora::test
