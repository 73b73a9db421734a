// The hand-over after each condition editor, the external trigger and noise dialogs' OK, the
// trigger and frame data file commands, and the default files kept between runs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conditioncommands.h"
#include "conditionfiles.h"
#include "conditionprofile.h"
#include "settingsdialoglogic.h"
#include "storedconditions.h"
#include "support/fakefilechooser.h"
#include "support/fakes.h"
#include "support/fulldisk.h"
#include "support/tempdir.h"
#include "triggerpagelogic.h"

namespace velmora {
namespace {

using test::TempDir;
using test::FakeCard;
using test::FakeFileChooser;
using test::MapProfile;
using test::RecordingSink;

std::vector<std::string> Numbered(const std::string &call, int count)
{
    std::vector<std::string> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(call + " " + std::to_string(i));
    return calls;
}

class ConditionCommandsTest : public ::testing::Test {
protected:
    ConditionCommandsTest()
    {
        card.functions = &functions;
        card.CardHandle = FakeCard::handle();
        tables.triggers = StartTriggerTable();
        tables.frames = StartSendFrameTable();
        tables.actions = LoadEventActions(profile);
    }

    ConditionLinks makeLinks()
    {
        ConditionLinks l;
        l.tables = &tables;
        l.profile = &profile;
        l.state = &state;
        l.card = &card;
        l.messages = &messages;
        l.files = &files;
        return l;
    }

    TempDir folder;
    MapProfile profile;
    FakeCard fake;
    CardFunctions functions = fake.functions();
    CardLink card;
    TraceState state;
    RecordingSink messages;
    FakeFileChooser files;
    ConditionTables tables;
    ConditionLinks links = makeLinks();
    ConditionEditing editing{links};
    ConditionFileCommands fileCommands{links};
};

TEST_F(ConditionCommandsTest, CloseHandsTheWholeTableOverInIndexOrder)
{
    editing.triggerEditorClosed(true);
    EXPECT_EQ(fake.calls, Numbered("SetTrigCondition", 10));
    fake.calls.clear();
    editing.frameEditorClosed(true);
    EXPECT_EQ(fake.calls, Numbered("SetSendFrame", 26));
    fake.calls.clear();
    editing.eventActionEditorClosed(true);
    EXPECT_EQ(fake.calls, Numbered("SetEventAction", 5));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConditionCommandsTest, AnEditorClosedAnotherWayCallsTheCardNotAtAll)
{
    editing.triggerEditorClosed(false);
    editing.frameEditorClosed(false);
    editing.eventActionEditorClosed(false);
    editing.openExtTrigger();
    editing.extTriggerClosed(false);
    editing.openNoise().Point = 3;
    editing.noiseClosed(false);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(profile.values.empty());
}

TEST_F(ConditionCommandsTest, WhileMonitoringEveryOkIsRefusedAndTheEditsStayInTheTables)
{
    state.Monitoring = true;
    tables.triggers[0].frame.masterMark = 'V';
    editing.triggerEditorClosed(true);
    editing.frameEditorClosed(true);
    editing.eventActionEditorClosed(true);
    editing.openExtTrigger().Mask[1] = 1;
    editing.extTriggerClosed(true);
    editing.openNoise().Point = 2;
    editing.noiseClosed(true);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(profile.values.empty()) << "nothing saved";
    EXPECT_EQ(messages.texts(), std::vector<std::string>(5, "Monitor Starting!!"));
    EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
    EXPECT_EQ(tables.triggers[0].frame.masterMark, 'V');
}

TEST_F(ConditionCommandsTest, OnACardThatOnlyListensTheNoiseIsRefusedWithItsReason)
{
    card.sendRefusal = "This source only listens";
    editing.openNoise().Point = 2;
    editing.noiseClosed(true);
    EXPECT_TRUE(fake.calls.empty()) << "no noise frame for the card";
    EXPECT_FALSE(profile.values.empty()) << "the settings are kept for another card";
    tables.actions[BQ_ACTION_NOISE].enable = 1;
    editing.eventActionEditorClosed(true);
    EXPECT_EQ(fake.calls, Numbered("SetEventAction", 5));
    EXPECT_EQ(messages.texts(), std::vector<std::string>(2, "This source only listens"));
}

TEST_F(ConditionCommandsTest, SendFramesStayWithTheCardWhileItSendsThem)
{
    state.FrameSending = true;
    editing.frameEditorClosed(true);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Frame Starting!!"});
    editing.triggerEditorClosed(true);
    editing.eventActionEditorClosed(true);
    EXPECT_EQ(fake.calls.size(), 15u) << "triggers and actions are not read while sending";
    EXPECT_EQ(fake.calls.front(), "SetTrigCondition 0");
}

TEST_F(ConditionCommandsTest, ExtTriggerOkPushesEightLevelsThenTheMasksAndSavesTheProfile)
{
    ExtTriggerSettings &settings = editing.openExtTrigger();
    ExtTriggerControls controls = ExtTriggerControlsFromSettings(settings);
    controls.mask[2] = true;  // Mask box 3
    StoreExtTriggerControls(controls, settings);
    editing.extTriggerClosed(true);
    std::vector<std::string> expected{"SetTrigger 0 1"};
    for (int n = 1; n < 8; ++n)
        expected.push_back("SetTrigger " + std::to_string(n) + " 0");
    for (int n = 0; n < 8; ++n)
        expected.push_back(n == 2 ? "EnableTrigger 2" : "DisableTrigger " + std::to_string(n));
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(profile.values["EventE/Mask2"], "1");
    EXPECT_EQ(profile.values["EventE/Trig0"], "1");
    EXPECT_EQ(profile.values.size(), 16u);
}

TEST_F(ConditionCommandsTest, DialogsReadTheProfileAfreshSoCancelDropsTheEdits)
{
    profile.values["EventN/Mst"] = "401";
    NoiseSettings &noise = editing.openNoise();
    NoiseDialogControls controls = NoiseControlsFromSettings(noise);
    controls.master = "123";
    StoreNoiseControls(controls, noise);
    editing.noiseClosed(false);
    EXPECT_EQ(NoiseControlsFromSettings(editing.openNoise()).master, "191") << "401 as hex";

    editing.openExtTrigger().Trig[5] = 1;
    editing.extTriggerClosed(false);
    EXPECT_EQ(editing.openExtTrigger().Trig[5], 0);
}

TEST_F(ConditionCommandsTest, NoiseOkPushesTheFrameAndSavesOnlyWithAnErrorPoint)
{
    NoiseSettings &noise = editing.openNoise();
    NoiseDialogControls controls = NoiseControlsFromSettings(noise);
    controls.master = "";
    controls.slave = "1f1";
    controls.errorPoint = -1;  // text typed into the list's edit field
    StoreNoiseControls(controls, noise);
    editing.noiseClosed(true);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(profile.values.empty());

    controls.errorPoint = 1;  // "Control Bit"
    StoreNoiseControls(controls, editing.openNoise());
    editing.noiseClosed(true);
    ASSERT_EQ(fake.noiseFrames.size(), 1u);
    EXPECT_EQ(fake.noiseFrames[0].master, 0) << "an empty box sends 0";
    EXPECT_EQ(fake.noiseFrames[0].slave, 0x1F1);
    EXPECT_EQ(fake.noiseFrames[0].slaveMark, 'E');
    EXPECT_EQ(profile.values["EventN/Point"], "2");
    EXPECT_EQ(profile.values["EventN/Mst"], "0");
    EXPECT_EQ(profile.values["EventN/Data9"], "-1");
    EXPECT_EQ(profile.values.size(), 15u);
}

// --- The trigger and frame data file commands ---

TEST_F(ConditionCommandsTest, TriggerLoadReplacesTheTableAndHandsItOver)
{
    const std::string path = folder.file("cond.trd");
    test::WriteWholeFile(path, "TRD2\r\n3 0 0 0 0 0 0 _ 123 ___ _ __ 01 02 \r\n\r\n");
    tables.triggers[5].frame.masterMark = 'V';
    files.answer(path);
    EXPECT_TRUE(fileCommands.run(32779));
    ASSERT_EQ(files.requests.size(), 1u);
    const FileRequest &request = files.requests[0];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.initialName, "*.trd");
    ASSERT_EQ(request.types.size(), 1u);
    EXPECT_EQ(request.types[0].name, "Trigger Data(*.trd)");
    EXPECT_EQ(request.types[0].pattern, "*.trd");
    EXPECT_EQ(tables.triggers[3].frame.master, 0x123);
    EXPECT_EQ(tables.triggers[5].frame.masterMark, ' ') << "an entry the file does not name is reset";
    EXPECT_EQ(fake.calls, Numbered("SetTrigCondition", 10));
    ASSERT_EQ(fake.trigConditions.size(), 10u);
    EXPECT_EQ(fake.trigConditions[3].second.frame.dataMark[1], 'V');
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConditionCommandsTest, LoadingABadFileResetsTheTableAndTellsTheCardNothing)
{
    struct Case {
        const char *name;
        const char *text;  // nullptr: no file
    };
    const Case cases[] = {{"missing.frd", nullptr}, {"wrong.frd", "TRD2\r\n0 100 0 1 \r\n"},
                          {"empty.frd", ""},        {"old.frd", "FRD\r\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tables.frames[4].frame.master = 0x190;
        tables.frames[4].intervalMs = 250;
        const std::string path = folder.file(c.name);
        if (c.text)
            test::WriteWholeFile(path, c.text);
        files.answer(path);
        messages.shown.clear();
        fileCommands.loadFrames();
        EXPECT_EQ(messages.texts(), std::vector<std::string>{"Illegal format or Old format file!!"});
        EXPECT_EQ(tables.frames[4].frame.master, 0) << "reset all the same";
        EXPECT_EQ(tables.frames[4].intervalMs, 250u);
        EXPECT_TRUE(fake.calls.empty());
    }
}

TEST_F(ConditionCommandsTest, LoadWhileMonitoringKeepsTheFileInTheTableOnly)
{
    const std::string path = folder.file("a.frd");
    test::WriteWholeFile(path, "FRD2\r\n0 50 3 1 190 440 F 01 77 \r\n\r\n");
    state.Monitoring = true;
    files.answer(path);
    fileCommands.loadFrames();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Monitor Starting!!"});
    EXPECT_EQ(tables.frames[0].frame.data[0], 0x77);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(ConditionCommandsTest, FrameLoadWhileSendingIsRefusedBeforeTheDialog)
{
    state.FrameSending = true;
    tables.frames[2].frame.master = 0x123;
    files.answer(folder.file("a.frd"));
    fileCommands.loadFrames();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Frame Starting!!"});
    EXPECT_TRUE(files.requests.empty());
    EXPECT_EQ(tables.frames[2].frame.master, 0x123) << "the table stays as it is";
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(ConditionCommandsTest, SaveSetsTheExtensionAndReportsAFileThatCannotBeWritten)
{
    files.answer(folder.file("cond"));
    files.answer(folder.file("cond.txt"));
    EXPECT_TRUE(fileCommands.run(32780));
    EXPECT_TRUE(fileCommands.run(32780));
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_TRUE(files.requests[0].save);
    EXPECT_EQ(files.requests[0].initialName, "*.trd");
    EXPECT_EQ(test::ReadWholeFile(folder.file("cond.trd")).substr(0, 6), "TRD2\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("cond.txt")));

    files.answer(folder.file("frames"));
    EXPECT_TRUE(fileCommands.run(32782));
    EXPECT_EQ(files.requests.back().types[0].name, "Frame Data(*.frd)");
    EXPECT_EQ(test::ReadWholeFile(folder.file("frames.frd")).substr(0, 6), "FRD2\r\n");
    EXPECT_TRUE(messages.shown.empty());

    files.answer(folder.file("no-such-folder/cond.trd"));
    fileCommands.saveTriggers();
    std::filesystem::create_directory(folder.file("taken.frd"));
    files.answer(folder.file("taken"));  // taken.frd is a folder
    files.cancel();
    fileCommands.saveFrames();
    fileCommands.saveFrames();
    EXPECT_EQ(messages.texts(), std::vector<std::string>(2, "File open error!!"));
    EXPECT_FALSE(fileCommands.run(32783)) << "the trace files are not ours";
}

TEST_F(ConditionCommandsTest, ASaveThatRunsOutOfRoomSaysSo)
{
    // The child reports what was shown.
    EXPECT_TRUE(test::RunOnAFullDisk(200, [&] {
        files.answer(folder.file("full"));
        fileCommands.saveFrames();
        return messages.texts() == std::vector<std::string>{"File write error!!"};
    }));
    EXPECT_FALSE(std::filesystem::exists(folder.file("full.frd")));
}

TEST_F(ConditionCommandsTest, PathsLongerThan255CharactersAreSavedAndLoadedWhole)
{
    std::filesystem::path folderPath = folder.prefix();
    for (int i = 0; i < 4; ++i)
        folderPath /= std::string(90, char('a' + i));
    std::filesystem::create_directories(folderPath);
    const std::string chosen = (folderPath / "conditions.txt").string();
    ASSERT_GT(chosen.size(), 380u);
    tables.triggers[1].frame.master = 0x2A2;
    tables.triggers[1].frame.masterMark = 'V';
    files.answer(chosen);
    fileCommands.saveTriggers();
    const std::string written = (folderPath / "conditions.trd").string();
    ASSERT_TRUE(std::filesystem::exists(written));
    tables.triggers = StartTriggerTable();
    files.answer(written);
    fileCommands.loadTriggers();
    EXPECT_EQ(tables.triggers[1].frame.master, 0x2A2);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConditionCommandsTest, SaveAsksBeforeItReplacesAFile)
{
    const std::string path = folder.file("cond.trd");
    test::WriteWholeFile(path, "keep");
    files.answer(folder.file("cond.txt"));  // becomes cond.trd
    fileCommands.saveTriggers();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].second, "cond.trd already exists. Replace it?");
    EXPECT_EQ(test::ReadWholeFile(path), "keep") << "No keeps the file";
    messages.answers.push_back(MessageSink::Answer::Yes);
    files.answer(path);
    fileCommands.saveTriggers();
    EXPECT_EQ(test::ReadWholeFile(path).substr(0, 4), "TRD2");
    EXPECT_TRUE(messages.shown.empty());
}

// --- The default files kept between runs ---

class DefaultFilesTest : public ::testing::Test {
protected:
    DefaultFilesTest()
    {
        card.functions = &functions;
        card.CardHandle = FakeCard::handle();
    }

    TempDir folder;
    MapProfile profile;
    FakeCard fake;
    CardFunctions functions = fake.functions();
    CardLink card;
};

TEST_F(DefaultFilesTest, WithoutDefaultFilesTheStartValuesGoToTheCard)
{
    StoredConditions conditions(profile, folder.prefix());
    conditions.startupLoad(card);
    ASSERT_EQ(fake.trigConditions.size(), 10u);
    ASSERT_EQ(fake.sendFrames.size(), 26u);
    for (const auto &[index, c] : fake.trigConditions) {
        EXPECT_EQ(c.frame.control, 0x0F);
        EXPECT_EQ(c.frame.masterMark, ' ');
        EXPECT_EQ(c.frame.dataMark[0], ' ');
    }
    for (const auto &[index, f] : fake.sendFrames) {
        EXPECT_EQ(f.intervalMs, 100u);
        EXPECT_EQ(f.sendCount, 0u);
        EXPECT_EQ(f.frame.master, 0);
    }
}

TEST_F(DefaultFilesTest, WhatExitWritesTheNextStartReadsBack)
{
    StoredConditions first(profile, folder.prefix());
    first.startupLoad(card);
    ConditionTables &t = first.tables();
    TriggerPageLogic page(t.triggers);
    TriggerPageControls controls = page.loadCondition(3);
    controls.master = "123";
    controls.data = "01 02";
    controls.slaveAck = true;
    page.storeCondition(controls);
    t.frames[1].frame.broadcast = 1;
    t.frames[1].frame.master = 0x190;
    t.frames[1].frame.slave = 0x440;
    t.frames[1].frame.size = 2;
    t.frames[1].frame.data[0] = 0xAB;
    t.frames[1].intervalMs = 250;
    t.frames[1].sendCount = 3;
    t.actions[0].event[0] = 3;
    first.exitSave();
    EXPECT_TRUE(first.defaultFilesWritten());
    EXPECT_EQ(test::ReadWholeFile(folder.file("velmora.trd")).find("3 0 1 0 0 0 0 _ 123 ___ _ __ 01 02 \r\n"),
              std::string("TRD2\r\n0 0 0 0 0 0 0 _ ___ ___ _ __ \r\n1 0 0 0 0 0 0 _ ___ ___ _ __ \r\n"
                          "2 0 0 0 0 0 0 _ ___ ___ _ __ \r\n").size());

    fake.trigConditions.clear();
    fake.sendFrames.clear();
    StoredConditions second(profile, folder.prefix());
    second.startupLoad(card);
    const ConditionTables &u = second.tables();
    for (std::size_t i = 0; i < u.triggers.size(); ++i)
        EXPECT_EQ(std::memcmp(&u.triggers[i], &t.triggers[i], sizeof(TriggerCondition)), 0) << i;
    for (std::size_t i = 0; i < u.frames.size(); ++i)
        EXPECT_EQ(std::memcmp(&u.frames[i], &t.frames[i], sizeof(SendFrame)), 0) << i;
    EXPECT_EQ(u.actions[0].event[0], 3);
    ASSERT_EQ(fake.trigConditions.size(), 10u);
    EXPECT_EQ(fake.trigConditions[3].second.slaveError, 1);
    EXPECT_EQ(fake.sendFrames[1].second.intervalMs, 250u);
}

TEST_F(DefaultFilesTest, NothingIsWrittenWhenTheStartUpNeverTicked)
{
    StoredConditions conditions(profile, folder.prefix());
    conditions.cardOpened(card);
    conditions.exitSave();
    EXPECT_FALSE(conditions.defaultFilesWritten());
    EXPECT_FALSE(std::filesystem::exists(folder.file("velmora.trd")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("velmora.frd")));
    EXPECT_TRUE(profile.values.empty()) << "nor the external trigger and noise settings";
}

TEST_F(DefaultFilesTest, AnotherTriggerFileServesTheStartUpAndTheDefaultOneIsWrittenAtExit)
{
    const std::string other = folder.file("other.trd");
    test::WriteWholeFile(other, "TRD2\r\n0 0 0 0 0 0 0 _ 190 ___ _ __ \r\n\r\n");
    StoredConditions conditions(profile, folder.prefix());
    conditions.readTriggersFrom(other);
    conditions.startupLoad(card);
    ASSERT_EQ(fake.trigConditions.size(), 10u);
    EXPECT_EQ(fake.trigConditions[0].second.frame.master, 0x190);
    EXPECT_EQ(fake.trigConditions[0].second.frame.masterMark, 'V');
    EXPECT_EQ(conditions.defaultTriggerFile(), folder.prefix() + "velmora.trd");
}

TEST_F(DefaultFilesTest, CommandsGoToTheHandlerOnceOneIsSet)
{
    StoredConditions conditions(profile, folder.prefix());
    EXPECT_FALSE(conditions.runCommand(32772));
    std::vector<int> seen;
    conditions.setCommandHandler([&](int id) {
        seen.push_back(id);
        return id != 1;
    });
    EXPECT_TRUE(conditions.runCommand(32772));
    EXPECT_FALSE(conditions.runCommand(1));
    EXPECT_EQ(seen, (std::vector<int>{32772, 1}));
}

}  // namespace
}  // namespace velmora
