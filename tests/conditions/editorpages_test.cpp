// What the condition editors' pages and the two settings dialogs show for a stored entry and
// store back from their controls: the conversions, the marks, the clamps and the latch of the
// event choice buttons.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conditionprofile.h"
#include "eventpagelogic.h"
#include "framepagelogic.h"
#include "settingsdialoglogic.h"
#include "support/fakes.h"
#include "triggerpagelogic.h"

namespace velmora {
namespace {

std::string Repeat(const std::string &token, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += token;
    return text;
}

// --- Trigger page ---

class TriggerPageTest : public ::testing::Test {
protected:
    // Opens page `index`, lets `edit` change its controls, closes it and opens it again.
    template <class Edit>
    TriggerPageControls editAndReopen(int index, Edit edit)
    {
        TriggerPageLogic page(table);
        TriggerPageControls controls = page.loadCondition(index);
        edit(controls);
        page.storeCondition(controls);
        TriggerPageLogic again(table);
        return again.loadCondition(index);
    }

    TriggerTable table = StartTriggerTable();
};

TEST_F(TriggerPageTest, StartValuesShowEmptyBoxesAndNon)
{
    TriggerPageLogic page(table);
    const TriggerPageControls c = page.loadCondition(0);
    EXPECT_EQ(c.broadBits, BroadBitsChoice::Non);
    EXPECT_EQ(c.master, "");
    EXPECT_EQ(c.control, "") << "0Fh is stored, but not compared";
    EXPECT_EQ(c.data, "");
    EXPECT_FALSE(c.masterParity || c.slaveAck || c.timingOn);
}

TEST_F(TriggerPageTest, FieldTextsStoreHexCutToTheFieldWidthWithTheMarkV)
{
    struct Case {
        const char *master, *control, *size;
        std::uint16_t masterValue;
        std::uint8_t controlValue, sizeValue;
        const char *masterShown, *controlShown, *sizeShown;
    };
    const Case cases[] = {
        {"123", "a", "4", 0x123, 0x0A, 0x04, "123", "A", "04"},
        // 1FFF keeps 16 bits, not the hint's FFF; control and size keep 8 bits.
        {"1FFF", "1F", "1FF", 0x1FFF, 0x1F, 0xFF, "1FFF", "1F", "FF"},
        {"  0x2b", "+3", "-1", 0x2B, 0x03, 0xFF, "02B", "3", "FF"},
        {"12345", "zz", "7q", 0x2345, 0x00, 0x07, "2345", "0", "07"},
        {"FFFFFFFFFF", " ", "0x", 0xFFFF, 0x00, 0x00, "FFFF", "0", "00"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.master);
        const TriggerPageControls shown = editAndReopen(4, [&](TriggerPageControls &c) {
            c.master = k.master;
            c.control = k.control;
            c.size = k.size;
        });
        const FrameRecord &f = table[4].frame;
        EXPECT_EQ(f.master, k.masterValue);
        EXPECT_EQ(f.control, k.controlValue);
        EXPECT_EQ(f.size, k.sizeValue);
        EXPECT_EQ(f.masterMark, 'V');
        EXPECT_EQ(f.controlMark, 'V');
        EXPECT_EQ(f.sizeMark, 'V');
        EXPECT_EQ(f.slaveMark, ' ');
        EXPECT_EQ(shown.master, k.masterShown);
        EXPECT_EQ(shown.control, k.controlShown);
        EXPECT_EQ(shown.size, k.sizeShown);
    }
}

TEST_F(TriggerPageTest, AnEmptyBoxBlanksTheMarkAndKeepsTheValue)
{
    editAndReopen(2, [](TriggerPageControls &c) { c.master = "321"; });
    const TriggerPageControls shown = editAndReopen(2, [](TriggerPageControls &c) { c.master.clear(); });
    EXPECT_EQ(table[2].frame.masterMark, ' ');
    EXPECT_EQ(table[2].frame.master, 0x321) << "the value stays";
    EXPECT_EQ(shown.master, "");
}

TEST_F(TriggerPageTest, BroadBitsNonKeepsTheStoredBit)
{
    TriggerPageControls shown = editAndReopen(1, [](TriggerPageControls &c) { c.broadBits = BroadBitsChoice::Normal; });
    EXPECT_EQ(shown.broadBits, BroadBitsChoice::Normal);
    EXPECT_EQ(table[1].frame.broadcast, 1);
    EXPECT_EQ(table[1].frame.broadcastMark, 'V');
    shown = editAndReopen(1, [](TriggerPageControls &c) { c.broadBits = BroadBitsChoice::Non; });
    EXPECT_EQ(shown.broadBits, BroadBitsChoice::Non);
    EXPECT_EQ(table[1].frame.broadcast, 1);
    EXPECT_EQ(table[1].frame.broadcastMark, ' ');
    shown = editAndReopen(1, [](TriggerPageControls &c) { c.broadBits = BroadBitsChoice::Broad; });
    EXPECT_EQ(shown.broadBits, BroadBitsChoice::Broad);
    EXPECT_EQ(table[1].frame.broadcast, 0);
}

TEST_F(TriggerPageTest, DataTokensBecomeMarkedBytes)
{
    TriggerPageControls shown = editAndReopen(0, [](TriggerPageControls &c) { c.data = "12 34 zz"; });
    const FrameRecord &f = table[0].frame;
    EXPECT_EQ(f.data[0], 0x12);
    EXPECT_EQ(f.data[1], 0x34);
    EXPECT_EQ(f.data[2], 0x00);
    EXPECT_EQ(std::string(f.dataMark, 4), "VVV ");
    EXPECT_EQ(shown.data, "12 34 00 ");

    // 300 tokens: the first 256 (the 24 of the hint is not enforced); 1999 characters are read.
    shown = editAndReopen(0, [](TriggerPageControls &c) { c.data = Repeat("1 ", 300); });
    EXPECT_EQ(f.dataMark[255], 'V');
    EXPECT_EQ(shown.data, Repeat("01 ", 256));
    shown = editAndReopen(0, [](TriggerPageControls &c) { c.data = Repeat("AB  ", 499) + "  CD EF"; });
    EXPECT_EQ(shown.data, Repeat("AB ", 256)) << "only 256 of the tokens";
    shown = editAndReopen(0, [](TriggerPageControls &c) { c.data = Repeat(" ", 1998) + "1 2"; });
    EXPECT_EQ(shown.data, "01 ") << "the text beyond 1999 characters is not read";
    EXPECT_EQ(f.dataMark[1], ' ');
    shown = editAndReopen(0, [](TriggerPageControls &c) { c.data = "   "; });
    EXPECT_EQ(shown.data, "");
    EXPECT_EQ(f.dataMark[0], ' ');
}

TEST_F(TriggerPageTest, TheFirstBlankDataMarkEndsTheShownList)
{
    FrameRecord &f = table[6].frame;
    f.data[0] = 0x11;
    f.dataMark[0] = 'V';
    f.data[1] = 0x22;
    f.dataMark[1] = ' ';
    f.data[2] = 0x33;
    f.dataMark[2] = 'V';
    TriggerPageLogic page(table);
    EXPECT_EQ(page.loadCondition(6).data, "11 ");
    f.dataMark[0] = ' ';
    EXPECT_EQ(page.loadCondition(6).data, "") << "a blank first mark shows an empty box";
}

TEST_F(TriggerPageTest, ErrorCheckBoxesMakeTheErrorWords)
{
    TriggerCondition &c = table[9];
    c.masterError = 3;  // only the parity bit is shown for the master address
    c.slaveError = 1;
    c.controlError = 2;
    c.sizeError = 3;
    c.dataError = 0;
    c.timingError = 7;
    TriggerPageLogic page(table);
    TriggerPageControls shown = page.loadCondition(9);
    EXPECT_TRUE(shown.masterParity);
    EXPECT_TRUE(shown.slaveAck);
    EXPECT_FALSE(shown.slaveParity);
    EXPECT_FALSE(shown.controlAck);
    EXPECT_TRUE(shown.controlParity);
    EXPECT_TRUE(shown.sizeAck && shown.sizeParity);
    EXPECT_FALSE(shown.dataAck || shown.dataParity);
    EXPECT_TRUE(shown.timingOn);
    shown.dataAck = true;
    page.storeCondition(shown);
    EXPECT_EQ(c.masterError, 2);
    EXPECT_EQ(c.slaveError, 1);
    EXPECT_EQ(c.controlError, 2);
    EXPECT_EQ(c.sizeError, 3);
    EXPECT_EQ(c.dataError, 1);
    EXPECT_EQ(c.timingError, 1);
}

TEST_F(TriggerPageTest, FieldsThePageDoesNotShowGoBackUnchanged)
{
    table[3].frame.highlight = 77;
    table[3].frame.dataCount = 5;
    table[3].frame.data[256] = 0x99;
    TriggerPageLogic page(table);
    page.storeCondition(page.loadCondition(3));
    EXPECT_EQ(table[3].frame.highlight, 77);
    EXPECT_EQ(table[3].frame.dataCount, 5);
    EXPECT_EQ(table[3].frame.data[256], 0x99);
    EXPECT_EQ(TriggerTabLabel(7), "7");
}

// --- Frame page ---

class FramePageTest : public ::testing::Test {
protected:
    template <class Edit>
    FramePageControls editAndReopen(int index, Edit edit)
    {
        FramePageLogic page(table);
        FramePageControls controls = page.loadCondition(index);
        edit(controls);
        page.storeCondition(controls);
        FramePageLogic again(table);
        return again.loadCondition(index);
    }

    SendFrameTable table = StartSendFrameTable();
};

TEST_F(FramePageTest, StartValuesShowAnEmptyFrameEvery100Ms)
{
    FramePageLogic page(table);
    const FramePageControls c = page.loadCondition(25);
    EXPECT_FALSE(c.normal) << "broadcast 0 checks Broad";
    EXPECT_EQ(c.master, "000");
    EXPECT_EQ(c.control, "0");
    EXPECT_EQ(c.size, "0");
    EXPECT_EQ(c.data, "");
    EXPECT_EQ(c.interval, "100");
    EXPECT_EQ(c.count, "0");
    EXPECT_EQ(FrameTabLabel(0), "A");
    EXPECT_EQ(FrameTabLabel(25), "Z");
}

TEST_F(FramePageTest, IntervalAndCountReadWithTheAutomaticBaseAndClamped)
{
    struct Case {
        const char *interval, *count;
        std::uint32_t intervalMs, sendCount;
    };
    const Case cases[] = {
        {"010", "0", 8, 0},        {"0x10", "999", 16, 999}, {"10000", "1000", 9999, 999},
        {"", "", 0, 0},            {"-1", "-1", 9999, 999},  {" 25ms", "3x", 25, 3},
        {"9999", "0x3E7", 9999, 999},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.interval);
        editAndReopen(7, [&](FramePageControls &c) {
            c.interval = k.interval;
            c.count = k.count;
        });
        EXPECT_EQ(table[7].intervalMs, k.intervalMs);
        EXPECT_EQ(table[7].sendCount, k.sendCount);
    }
}

TEST_F(FramePageTest, EmptyBoxesStoreZeroAndControlF)
{
    editAndReopen(1, [](FramePageControls &c) {
        c.master = c.slave = c.control = c.size = c.data = "";
        c.normal = true;
    });
    const FrameRecord &f = table[1].frame;
    EXPECT_EQ(f.master, 0);
    EXPECT_EQ(f.slave, 0);
    EXPECT_EQ(f.control, 0x0F);
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(f.broadcast, 1);
}

TEST_F(FramePageTest, SizeIsDecimalAndDecidesHowManyBytesAreShown)
{
    FramePageControls shown = editAndReopen(2, [](FramePageControls &c) {
        c.size = "4";
        c.data = "11 22";
        c.master = "1fff";
        c.control = "1A";
    });
    const FrameRecord &f = table[2].frame;
    EXPECT_EQ(f.size, 4);
    EXPECT_EQ(f.data[0], 0x11);
    EXPECT_EQ(f.data[1], 0x22);
    for (int i = 2; i < 256; ++i)
        ASSERT_EQ(f.data[i], 0) << i;
    EXPECT_EQ(shown.data, "11 22 00 00 ");
    EXPECT_EQ(shown.master, "1FFF");
    EXPECT_EQ(shown.control, "1A");

    shown = editAndReopen(2, [](FramePageControls &c) {
        c.size = "2";
        c.data = "11 22 33";
    });
    EXPECT_EQ(f.data[2], 0x33) << "every typed byte is stored";
    EXPECT_EQ(shown.data, "11 22 ");

    shown = editAndReopen(2, [](FramePageControls &c) { c.size = "300"; });
    EXPECT_EQ(f.size, 44) << "300 cut to 8 bits";
    EXPECT_EQ(shown.size, "44");
    shown = editAndReopen(2, [](FramePageControls &c) { c.size = "0x10"; });
    EXPECT_EQ(f.size, 0) << "decimal: reading stops at the x";
}

TEST_F(FramePageTest, OpeningCutsAStoredIntervalAndCountInTheTable)
{
    table[5].intervalMs = 10000;
    table[5].sendCount = 5000;
    FramePageLogic page(table);
    const FramePageControls shown = page.loadCondition(5);
    EXPECT_EQ(shown.interval, "9999");
    EXPECT_EQ(shown.count, "999");
    EXPECT_EQ(table[5].intervalMs, 9999u) << "before anything is stored";
    EXPECT_EQ(table[5].sendCount, 999u);
}

TEST_F(FramePageTest, MarksAndHeadWordsAreKept)
{
    table[0].frame.masterMark = 'x';
    table[0].frame.dataCount = 3;
    FramePageLogic page(table);
    page.storeCondition(page.loadCondition(0));
    EXPECT_EQ(table[0].frame.masterMark, 'x');
    EXPECT_EQ(table[0].frame.dataCount, 3);
}

// --- Event action pages ---

TEST(ChoiceLatches, ASecondClickEmptiesTheRowAndTheLatchBelongsToTheButton)
{
    ChoiceLatches latches(BQ_EVENT_SLOTS);
    EXPECT_EQ(latches.click(0, 3), 3) << "an empty row gets its choice";
    EXPECT_EQ(latches.click(0, 3), BQ_EVENT_EMPTY) << "a second click empties it";
    EXPECT_EQ(latches.click(0, 3), 3);

    // "1", "2", "1": the latch of "1" is still set, so the row ends empty; then "1" again.
    EXPECT_EQ(latches.click(1, 1), 1);
    EXPECT_EQ(latches.click(1, 2), 2);
    EXPECT_EQ(latches.click(1, 1), BQ_EVENT_EMPTY);
    EXPECT_EQ(latches.click(1, 1), 1);

    EXPECT_EQ(latches.click(4, BQ_EVENT_EXTERNAL), BQ_EVENT_EXTERNAL) << "rows apart";
    EXPECT_EQ(latches.click(5, 0), BQ_EVENT_EMPTY) << "no such row";
}

EventActionTable FreshActions()
{
    return LoadEventActions(test::MapProfile());
}

TEST(EventPage, ALoadedChoiceHasAClearLatch)
{
    EventActionTable table = FreshActions();
    table[0].event[2] = 3;
    EventPageLogic page(table);
    EventPageControls c = page.loadAction(0);
    ASSERT_EQ(c.rows[2], 3);
    EXPECT_EQ(page.clickChoice(2, 3), 3) << "the first click keeps it checked";
    EXPECT_EQ(page.clickChoice(2, 3), BQ_EVENT_EMPTY) << "the second empties the row";
    c.rows[2] = BQ_EVENT_EMPTY;
    page.storeAction(c);
    EXPECT_EQ(table[0].event[2], -1);
}

TEST(EventPage, ConditionsAndEventsAsShownAndStored)
{
    EventActionTable table = FreshActions();
    table[1].enable = 5;
    table[1].condition = 0;
    table[1].event[0] = 0;
    table[1].event[1] = 10;
    table[1].event[2] = 11;
    table[1].event[3] = -5;
    table[1].satisfied[0] = 1;
    table[1].sequencePos = 2;
    EventPageLogic page(table);
    EventPageControls c = page.loadAction(1);
    EXPECT_TRUE(c.enable);
    EXPECT_EQ(c.condition, ConditionChoice::And);
    EXPECT_TRUE(c.andEnabled && c.sequentialEnabled);
    EXPECT_EQ(c.rows, (std::array<int, 5>{0, 10, -1, -1, -1})) << "11 and -5 show an empty row";
    page.storeAction(c);
    EXPECT_EQ(table[1].enable, 1);
    EXPECT_EQ(table[1].condition, 0);
    EXPECT_EQ(table[1].event[2], -1);
    EXPECT_EQ(table[1].event[3], -1) << "stored back in the shown form";
    EXPECT_EQ(table[1].satisfied[0], 1) << "the library's working words are kept";
    EXPECT_EQ(table[1].sequencePos, 2);

    for (const std::int32_t stored : {2, 7, -1}) {
        table[0].condition = stored;
        EventPageLogic start(table);
        EXPECT_EQ(start.loadAction(0).condition, ConditionChoice::Sequential) << stored;
    }
    EventPageLogic start(table);
    c = start.loadAction(0);
    c.condition = ConditionChoice::Sequential;
    c.enable = false;
    start.storeAction(c);
    EXPECT_EQ(table[0].condition, 2);
    EXPECT_EQ(table[0].enable, 0);
}

TEST(EventPage, QualifyAndHighlightComeBackAsOr)
{
    for (const int index : {2, 4}) {
        SCOPED_TRACE(index);
        EventActionTable table = FreshActions();
        table[static_cast<std::size_t>(index)].condition = 0;
        EventPageLogic page(table);
        EventPageControls c = page.loadAction(index);
        EXPECT_EQ(c.condition, ConditionChoice::Or);
        EXPECT_FALSE(c.andEnabled);
        EXPECT_FALSE(c.sequentialEnabled);
        c.condition = ConditionChoice::And;
        page.storeAction(c);
        EXPECT_EQ(table[static_cast<std::size_t>(index)].condition, 1);
    }
}

TEST(NoiseEventPage, AlwaysSequentialWithNoFifthEvent)
{
    EventActionTable table = FreshActions();
    table[3].condition = 0;
    table[3].event[3] = 10;
    table[3].event[4] = 6;
    NoiseEventPageLogic page(table);
    NoiseEventPageControls c = page.loadAction();
    EXPECT_FALSE(c.enable);
    EXPECT_EQ(c.rows, (std::array<int, 4>{-1, -1, -1, 10}));
    EXPECT_EQ(page.clickChoice(0, 9), 9);
    c.rows[0] = 9;
    c.enable = true;
    page.storeAction(c);
    EXPECT_EQ(table[3].enable, 1);
    EXPECT_EQ(table[3].condition, 2);
    EXPECT_EQ(table[3].event[0], 9);
    EXPECT_EQ(table[3].event[3], 10);
    EXPECT_EQ(table[3].event[4], 0);
    EXPECT_EQ(std::string(kEventActionTabLabels[3]), "Noise");
}

// --- External trigger and noise dialogs ---

TEST(ExtTriggerDialog, BoxNShowsEntryNMinusOne)
{
    ExtTriggerSettings s = LoadExtTrigger(test::MapProfile());
    s.Mask[7] = 2;
    ExtTriggerControls c = ExtTriggerControlsFromSettings(s);
    EXPECT_EQ(c.trigger, (std::array<bool, 8>{true, false, false, false, false, false, false, false}))
        << "a fresh profile: only Trigger box 1";
    EXPECT_TRUE(c.mask[7]);
    c.mask[2] = true;
    StoreExtTriggerControls(c, s);
    EXPECT_EQ(s.Mask[2], 1);
    EXPECT_EQ(s.Mask[7], 1) << "a check state is 0 or 1";
    EXPECT_EQ(s.Trig[0], 1);
}

TEST(NoiseDialog, NeverSetValuesShowZerosAndSlaveAddressIsSelected)
{
    NoiseSettings s = LoadNoiseSettings(test::MapProfile());
    NoiseDialogControls c = NoiseControlsFromSettings(s);
    EXPECT_EQ(c.master, "000");
    EXPECT_EQ(c.slave, "000");
    EXPECT_EQ(c.broadcast, "0");
    EXPECT_EQ(c.control, "0");
    EXPECT_EQ(c.size, "00");
    for (const std::string &d : c.data)
        EXPECT_EQ(d, "00");
    EXPECT_EQ(c.errorPoint, 0);
    EXPECT_EQ(s.Point, 1) << "Point 0 becomes 1 when the dialog opens";
    EXPECT_EQ(std::string(kErrorPointEntries[c.errorPoint]), "Slave Address");

    s.Mst = -2;
    s.Data[7] = 0x1AB;
    s.Point = 13;
    c = NoiseControlsFromSettings(s);
    EXPECT_EQ(c.master, "FFFFFFFE") << "the 32-bit pattern";
    EXPECT_EQ(c.data[7], "1AB");
    EXPECT_EQ(c.errorPoint, -1) << "a point beyond the list selects nothing";
}

TEST(NoiseDialog, BoxesReadAsHexAndThePointFromTheSelection)
{
    NoiseSettings s = LoadNoiseSettings(test::MapProfile());
    s.Data[8] = 0x55;
    NoiseDialogControls c = NoiseControlsFromSettings(s);
    c.master = "";
    c.slave = "0x1f1";
    c.broadcast = "1";
    c.control = "-1";
    c.size = "zz";
    c.data[0] = "12";
    c.data[7] = " 8e";
    c.errorPoint = 11;
    StoreNoiseControls(c, s);
    EXPECT_EQ(s.Mst, 0) << "an empty box is 0";
    EXPECT_EQ(s.Slv, 0x1F1);
    EXPECT_EQ(s.Doho, 1);
    EXPECT_EQ(s.Ctrl, -1) << "no range check: the frame takes the low bits";
    EXPECT_EQ(s.Size, 0);
    EXPECT_EQ(s.Data[0], 0x12);
    EXPECT_EQ(s.Data[7], 0x8E);
    EXPECT_EQ(s.Data[8], 0x55) << "Data9 is not edited";
    EXPECT_EQ(s.Point, 12);
    c.errorPoint = -1;
    StoreNoiseControls(c, s);
    EXPECT_EQ(s.Point, 0) << "no entry selected";
}

}  // namespace
}  // namespace velmora
