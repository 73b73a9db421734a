// The condition editors and the two settings dialogs on the offscreen platform, opened
// through the main window's command numbers: what they show, what they store when closed by
// "Close" / "OK", Esc or the close box, and what reaches the card (a fake) in which order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "ceventactiondlg.h"
#include "cexttriggerdlg.h"
#include "cframeconddlg.h"
#include "cframepage.h"
#include "cnoisedlg.h"
#include "commandnumbers.h"
#include "conditioneditors.h"
#include "conditionprofile.h"
#include "ctriggerconddlg.h"
#include "ctriggerpage.h"
#include "support/fakefilechooser.h"
#include "support/fakes.h"
#include "support/guitesting.h"

namespace velmora {
namespace {

using test::ControlById;
using test::WhenModal;

enum class CloseBy { OkButton, Escape, CloseBox };

void Close(QDialog &dialog, CloseBy how)
{
    switch (how) {
    case CloseBy::OkButton:
        test::Control<QPushButton>(&dialog, 1)->click();
        break;
    case CloseBy::Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case CloseBy::CloseBox:
        dialog.close();
        break;
    }
}

template <class T = QLineEdit>
T *On(QWidget *page, int id)
{
    T *control = ControlById<T>(page, id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

std::string Text(QWidget *page, int id)
{
    return On(page, id)->text().toStdString();
}

void Type(QWidget *page, int id, const char *text)
{
    On(page, id)->setText(QString::fromLatin1(text));
}

std::vector<std::string> Calls(const test::FakeCard &card, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &call : card.calls)
        if (call.rfind(prefix, 0) == 0)
            out.push_back(call);
    return out;
}

std::vector<std::string> Numbered(const std::string &prefix, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(prefix + " " + std::to_string(i));
    return out;
}

class ConditionEditorsGui : public ::testing::Test {
protected:
    ConditionEditorsGui() : functions(card.functions())
    {
        link.functions = &functions;
        link.CardHandle = test::FakeCard::handle();
        tables.triggers = StartTriggerTable();
        tables.frames = StartSendFrameTable();
        tables.actions = LoadEventActions(profile);
        ConditionLinks links;
        links.tables = &tables;
        links.profile = &profile;
        links.state = &state;
        links.card = &link;
        links.messages = &messages;
        links.files = &files;
        editors = std::make_unique<ConditionEditors>(links, nullptr);
    }

    // Runs `commandId` and works its dialog with `act`, which closes it.
    template <class D>
    void work(int commandId, std::function<void(D &)> act)
    {
        auto seen = WhenModal<D>(act);
        EXPECT_TRUE(editors->run(commandId));
        ASSERT_TRUE(*seen) << "the dialog of command " << commandId << " did not open";
    }

    test::FakeCard card;
    CardFunctions functions;
    CardLink link;
    TraceState state;
    test::RecordingSink messages;
    test::MapProfile profile;
    test::FakeFileChooser files;
    ConditionTables tables;
    std::unique_ptr<ConditionEditors> editors;
};

class TriggerEditorCloses : public ConditionEditorsGui,
                            public ::testing::WithParamInterface<CloseBy> {};

TEST_P(TriggerEditorCloses, EveryCloseKeepsTheEditsOnlyCloseHandsAllTenToTheCard)
{
    work<CTriggerCondDlg>(command::TriggerButton, [](CTriggerCondDlg &dialog) {
        QWidget *page = dialog.page(3);
        Type(page, 1019, "123");
        Type(page, 1022, "01 02");
        Type(page, 1020, "1FFF");
        On<QCheckBox>(page, 1026)->setChecked(true);
        On<QRadioButton>(dialog.page(5), 1034)->setChecked(true);
        Close(dialog, GetParam());
    });
    const TriggerCondition &c = tables.triggers[3];
    EXPECT_EQ(c.frame.masterMark, 'V');
    EXPECT_EQ(c.frame.master, 0x123);
    EXPECT_EQ(c.frame.slave, 0x1FFF);  // 16 bits, not the hint's three digits
    EXPECT_EQ(c.slaveError, 2);
    EXPECT_EQ(c.frame.controlMark, ' ');
    EXPECT_EQ(c.frame.data[0], 0x01);
    EXPECT_EQ(c.frame.data[1], 0x02);
    EXPECT_EQ(c.frame.dataMark[2], ' ');
    EXPECT_EQ(tables.triggers[5].frame.broadcast, 1);
    EXPECT_EQ(tables.triggers[5].frame.broadcastMark, 'V');

    if (GetParam() == CloseBy::OkButton) {
        EXPECT_EQ(Calls(card, "Set"), Numbered("SetTrigCondition", 10));
        ASSERT_EQ(card.trigConditions.size(), 10u);
        EXPECT_EQ(std::memcmp(&card.trigConditions[3].second, &c, sizeof c), 0);
    } else {
        EXPECT_TRUE(card.calls.empty());
    }
    EXPECT_TRUE(messages.shown.empty());

    // The menu item opens the same table.
    work<CTriggerCondDlg>(command::TriggerConditions, [](CTriggerCondDlg &dialog) {
        EXPECT_EQ(Text(dialog.page(3), 1019), "123");
        EXPECT_EQ(Text(dialog.page(3), 1020), "1FFF");
        EXPECT_EQ(Text(dialog.page(3), 1021), "");
        EXPECT_EQ(Text(dialog.page(3), 1022), "01 02 ");
        EXPECT_TRUE(On<QCheckBox>(dialog.page(3), 1026)->isChecked());
        EXPECT_TRUE(On<QRadioButton>(dialog.page(5), 1034)->isChecked());
        EXPECT_TRUE(On<QRadioButton>(dialog.page(0), 1017)->isChecked());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
}

INSTANTIATE_TEST_SUITE_P(ByCloseEscAndCloseBox, TriggerEditorCloses,
                         ::testing::Values(CloseBy::OkButton, CloseBy::Escape, CloseBy::CloseBox));

TEST_F(ConditionEditorsGui, TriggerDataBoxTakes256BytesWhateverItsHintSays)
{
    std::string data;
    for (int k = 0; k < 300; ++k)
        data += "A5 ";
    work<CTriggerCondDlg>(command::TriggerButton, [&](CTriggerCondDlg &dialog) {
        EXPECT_EQ(dialog.findChild<QTabWidget *>()->count(), 10);
        EXPECT_EQ(dialog.findChild<QTabWidget *>()->tabText(9), "9");
        EXPECT_EQ(dialog.focusWidget(), ControlById<QLineEdit>(dialog.page(0), 1019));
        Type(dialog.page(0), 1022, data.c_str());
        Close(dialog, CloseBy::OkButton);
    });
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(tables.triggers[0].frame.dataMark[k], 'V') << k;
    EXPECT_EQ(tables.triggers[0].frame.data[255], 0xA5);
}

TEST_F(ConditionEditorsGui, ALongDataBoxOpensShowingItsFirstBytes)
{
    for (int k = 0; k < 256; ++k) {
        tables.triggers[0].frame.data[k] = std::uint8_t(k);
        tables.triggers[0].frame.dataMark[k] = 'V';
    }
    tables.frames[0].frame.size = 200;
    const auto startShown = [](QWidget *page, int id) {
        QLineEdit *edit = On(page, id);
        EXPECT_GT(edit->text().size(), 500) << "longer than the box";
        EXPECT_EQ(edit->cursorPosition(), 0) << "the box is scrolled to the cursor";
    };
    work<CTriggerCondDlg>(command::TriggerButton, [&](CTriggerCondDlg &dialog) {
        startShown(dialog.page(0), 1022);
        Close(dialog, CloseBy::Escape);
    });
    work<CFrameCondDlg>(command::FrameButton, [&](CFrameCondDlg &dialog) {
        startShown(dialog.page(0), 1030);
        Close(dialog, CloseBy::Escape);
    });
}

TEST_F(ConditionEditorsGui, CloseWhileMonitoringKeepsTheTableAndTellsTheUser)
{
    state.Monitoring = true;
    work<CTriggerCondDlg>(command::TriggerButton, [](CTriggerCondDlg &dialog) {
        Type(dialog.page(1), 1019, "190");
        Close(dialog, CloseBy::OkButton);
    });
    work<CEventActionDlg>(command::EventActions, [](CEventActionDlg &dialog) {
        Close(dialog, CloseBy::OkButton);
    });
    work<CExtTriggerDlg>(command::EventEButton, [](CExtTriggerDlg &dialog) {
        Close(dialog, CloseBy::OkButton);
    });
    EXPECT_EQ(tables.triggers[1].frame.master, 0x190);
    EXPECT_TRUE(card.calls.empty());
    EXPECT_TRUE(profile.values.empty());
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"Monitor Starting!!", "Monitor Starting!!",
                                        "Monitor Starting!!"}));
}

TEST_F(ConditionEditorsGui, FrameEditorStoresCutsAndShowsOnlySizeBytes)
{
    tables.frames[2].intervalMs = 10000;
    work<CFrameCondDlg>(command::FrameButton, [](CFrameCondDlg &dialog) {
        auto *tabs = dialog.findChild<QTabWidget *>();
        EXPECT_EQ(tabs->count(), 26);
        EXPECT_EQ(tabs->tabText(25), "Z");
        EXPECT_EQ(Text(dialog.page(2), 1032), "9999");
        QWidget *b = dialog.page(1);
        Type(b, 1027, "190");
        Type(b, 1028, "440");
        Type(b, 1029, "");
        Type(b, 1031, "4");
        Type(b, 1030, "11 22");
        Type(b, 1032, "0x10");
        Type(b, 1033, "1000");
        On<QRadioButton>(b, 1026)->setChecked(true);
        Close(dialog, CloseBy::OkButton);
    });
    EXPECT_EQ(tables.frames[2].intervalMs, 9999u);  // cut when the editor opened
    const SendFrame &b = tables.frames[1];
    EXPECT_EQ(b.frame.master, 0x190);
    EXPECT_EQ(b.frame.slave, 0x440);
    EXPECT_EQ(b.frame.control, 0x0F);
    EXPECT_EQ(b.frame.size, 4);
    EXPECT_EQ(b.frame.broadcast, 0);
    EXPECT_EQ(b.frame.data[0], 0x11);
    EXPECT_EQ(b.frame.data[1], 0x22);
    EXPECT_EQ(b.intervalMs, 16u);
    EXPECT_EQ(b.sendCount, 999u);
    EXPECT_EQ(Calls(card, "Set"), Numbered("SetSendFrame", 26));
    ASSERT_EQ(card.sendFrames.size(), 26u);
    EXPECT_EQ(card.sendFrames[1].second.intervalMs, 16u);

    work<CFrameCondDlg>(command::FrameConditions, [](CFrameCondDlg &dialog) {
        EXPECT_EQ(Text(dialog.page(1), 1030), "11 22 00 00 ");
        EXPECT_EQ(Text(dialog.page(1), 1029), "F");
        EXPECT_EQ(Text(dialog.page(1), 1031), "4");
        EXPECT_EQ(Text(dialog.page(1), 1033), "999");
        EXPECT_TRUE(On<QRadioButton>(dialog.page(1), 1026)->isChecked());
        Close(dialog, CloseBy::CloseBox);
    });
    EXPECT_EQ(card.sendFrames.size(), 26u);
}

TEST_F(ConditionEditorsGui, FrameEditorKeepsTheCardsFramesWhileSending)
{
    state.FrameSending = true;
    work<CFrameCondDlg>(command::FrameButton, [](CFrameCondDlg &dialog) {
        Type(dialog.page(0), 1027, "1C6");
        Close(dialog, CloseBy::OkButton);
    });
    EXPECT_EQ(tables.frames[0].frame.master, 0x1C6);
    EXPECT_TRUE(card.calls.empty());
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Frame Starting!!"});
}

// The row of choice buttons "0" ... "9", "E" of `row` (1-based) on an event page.
QAbstractButton *Choice(QWidget *page, int firstId, int row, int choice)
{
    return On<QAbstractButton>(page, firstId + 11 * (row - 1) + choice);
}

int Checked(QWidget *page, int firstId, int row)
{
    int checked = -1;
    for (int c = 0; c < 11; ++c) {
        if (Choice(page, firstId, row, c)->isChecked()) {
            EXPECT_EQ(checked, -1) << "two buttons checked in row " << row;
            checked = c;
        }
    }
    return checked;
}

TEST_F(ConditionEditorsGui, EventChoicesLatchPerButtonAndEmptyTheirRow)
{
    tables.actions[1].event[0] = 3;
    tables.actions[2].condition = 0;  // Qualify shows and stores OR whatever was stored
    tables.actions[1].event[4] = 11;  // out of range: an empty row
    work<CEventActionDlg>(command::EventActionButton, [](CEventActionDlg &dialog) {
        auto *tabs = dialog.findChild<QTabWidget *>();
        EXPECT_EQ(tabs->tabText(3), "Noise");
        QWidget *stop = dialog.page(1);
        // Loaded checked: the first click keeps it, the second empties the row.
        Choice(stop, 1038, 1, 3)->click();
        EXPECT_EQ(Checked(stop, 1038, 1), 3);
        Choice(stop, 1038, 1, 3)->click();
        EXPECT_EQ(Checked(stop, 1038, 1), -1);
        // "1", "2", "1": the latch of "1" is still set, so the row ends empty; then "1" again.
        Choice(stop, 1038, 2, 1)->click();
        Choice(stop, 1038, 2, 2)->click();
        EXPECT_EQ(Checked(stop, 1038, 2), 2);
        Choice(stop, 1038, 2, 1)->click();
        EXPECT_EQ(Checked(stop, 1038, 2), -1);
        Choice(stop, 1038, 2, 1)->click();
        EXPECT_EQ(Checked(stop, 1038, 2), 1);
        Choice(stop, 1038, 3, 10)->click();  // "E"
        EXPECT_EQ(Checked(stop, 1038, 5), -1);
        On<QCheckBox>(stop, 1034)->setChecked(true);

        QWidget *qualify = dialog.page(2);
        EXPECT_TRUE(On<QRadioButton>(qualify, 1036)->isChecked());
        EXPECT_FALSE(On<QRadioButton>(qualify, 1035)->isEnabled());
        EXPECT_FALSE(On<QRadioButton>(qualify, 1037)->isEnabled());

        QWidget *noise = dialog.page(3);
        EXPECT_TRUE(On<QRadioButton>(noise, 1096)->isChecked());
        EXPECT_FALSE(On<QRadioButton>(noise, 1153)->isEnabled());
        Choice(noise, 1097, 4, 7)->click();
        On<QAbstractButton>(noise, 1141)->click();
        EXPECT_TRUE(On<QAbstractButton>(noise, 1141)->isChecked());
        Close(dialog, CloseBy::OkButton);
    });
    const EventAction &stop = tables.actions[1];
    EXPECT_EQ(stop.enable, 1);
    EXPECT_EQ(stop.event[0], -1);
    EXPECT_EQ(stop.event[1], 1);
    EXPECT_EQ(stop.event[2], 10);
    EXPECT_EQ(stop.event[4], -1);
    EXPECT_EQ(tables.actions[2].condition, 1);
    EXPECT_EQ(tables.actions[3].condition, 2);
    EXPECT_EQ(tables.actions[3].event[3], 7);
    EXPECT_EQ(tables.actions[3].event[4], 0);
    EXPECT_EQ(Calls(card, "Set"), Numbered("SetEventAction", 5));
    ASSERT_EQ(card.eventActions.size(), 5u);
    EXPECT_EQ(card.eventActions[1].second.event[2], 10);

    // A new dialog starts with clear latches: a loaded "1" keeps its check on the first click.
    work<CEventActionDlg>(command::EventActions, [](CEventActionDlg &dialog) {
        QWidget *stop = dialog.page(1);
        EXPECT_EQ(Checked(stop, 1038, 2), 1);
        Choice(stop, 1038, 2, 1)->click();
        EXPECT_EQ(Checked(stop, 1038, 2), 1);
        Close(dialog, CloseBy::Escape);
    });
}

// The boxes of the external trigger dialog: Trigger n is 1035 + n, Mask n 1043 + n.
TEST_F(ConditionEditorsGui, ExternalTriggerOkPushesThenWritesTheProfile)
{
    work<CExtTriggerDlg>(command::EventEButton, [](CExtTriggerDlg &dialog) {
        for (int n = 1; n <= 8; ++n) {
            EXPECT_EQ(On<QCheckBox>(&dialog, 1035 + n)->isChecked(), n == 1) << n;
            EXPECT_FALSE(On<QCheckBox>(&dialog, 1043 + n)->isChecked()) << n;
        }
        On<QCheckBox>(&dialog, 1046)->setChecked(true);  // Mask 3
        Close(dialog, CloseBy::OkButton);
    });
    std::vector<std::string> expected;
    for (int n = 0; n < 8; ++n)
        expected.push_back("SetTrigger " + std::to_string(n) + (n == 0 ? " 1" : " 0"));
    for (int n = 0; n < 8; ++n)
        expected.push_back((n == 2 ? "EnableTrigger " : "DisableTrigger ") + std::to_string(n));
    EXPECT_EQ(card.calls, expected);
    EXPECT_EQ(profile.values["EventE/Mask2"], "1");
    EXPECT_EQ(profile.values["EventE/Trig0"], "1");
}

TEST_F(ConditionEditorsGui, SettingsDialogsDropEditsClosedAnyOtherWay)
{
    for (CloseBy how : {CloseBy::Escape, CloseBy::CloseBox}) {
        work<CExtTriggerDlg>(command::ExternalTrigger, [how](CExtTriggerDlg &dialog) {
            On<QCheckBox>(&dialog, 1040)->setChecked(true);
            Close(dialog, how);
        });
        work<CNoiseDlg>(command::NoiseSetting, [how](CNoiseDlg &dialog) {
            Type(&dialog, 1022, "123");
            Close(dialog, how);
        });
    }
    // "Cancel" too; the next opening shows the profile, not the edits.
    work<CNoiseDlg>(command::EventNButton, [](CNoiseDlg &dialog) {
        EXPECT_EQ(Text(&dialog, 1022), "000");
        Type(&dialog, 1022, "123");
        test::Control<QPushButton>(&dialog, 2)->click();
    });
    work<CExtTriggerDlg>(command::EventEButton, [](CExtTriggerDlg &dialog) {
        EXPECT_FALSE(On<QCheckBox>(&dialog, 1040)->isChecked());
        test::Control<QPushButton>(&dialog, 2)->click();
    });
    EXPECT_TRUE(card.calls.empty());
    EXPECT_TRUE(profile.values.empty());
}

TEST_F(ConditionEditorsGui, NoiseDialogShowsDefaultsAndHandsTheFrameOverOnOk)
{
    profile.values["EventN/Data1"] = "-2";
    work<CNoiseDlg>(command::EventNButton, [](CNoiseDlg &dialog) {
        EXPECT_EQ(Text(&dialog, 1021), "0");
        EXPECT_EQ(dialog.focusWidget(), On(&dialog, 1021));
        EXPECT_EQ(Text(&dialog, 1022), "000");
        EXPECT_EQ(Text(&dialog, 1023), "000");
        EXPECT_EQ(Text(&dialog, 1024), "0");
        EXPECT_EQ(Text(&dialog, 1025), "00");
        EXPECT_EQ(Text(&dialog, 1026), "FFFFFFFE");
        EXPECT_EQ(Text(&dialog, 1033), "00");
        auto *point = On<QComboBox>(&dialog, 1035);
        EXPECT_EQ(point->count(), 12);
        EXPECT_EQ(point->currentText(), "Slave Address");
        Type(&dialog, 1022, "");
        Type(&dialog, 1023, "1a");
        point->setCurrentIndex(3);  // "Data byte 1"
        Close(dialog, CloseBy::OkButton);
    });
    EXPECT_EQ(card.calls, std::vector<std::string>{"SetError"});
    ASSERT_EQ(card.noiseFrames.size(), 1u);
    EXPECT_EQ(card.noiseFrames[0].master, 0);
    EXPECT_EQ(card.noiseFrames[0].slave, 0x1A);
    EXPECT_EQ(card.noiseFrames[0].sizeMark, 'E');
    EXPECT_EQ(profile.values["EventN/Point"], "4");
    EXPECT_EQ(profile.values["EventN/Mst"], "0");

    // Text in the list's edit field that names no entry: nothing pushed or saved.
    profile.values.clear();
    work<CNoiseDlg>(command::NoiseSetting, [](CNoiseDlg &dialog) {
        On<QComboBox>(&dialog, 1035)->setEditText("Data byte 12");
        Close(dialog, CloseBy::OkButton);
    });
    EXPECT_EQ(card.calls.size(), 1u);
    EXPECT_TRUE(profile.values.empty());
}

TEST_F(ConditionEditorsGui, EachEditorOpensWhereItWasLastClosed)
{
    QPoint first;
    work<CTriggerCondDlg>(command::TriggerButton, [&](CTriggerCondDlg &dialog) {
        dialog.move(dialog.pos() + QPoint(37, 23));
        first = dialog.pos();
        Close(dialog, CloseBy::Escape);
    });
    work<CTriggerCondDlg>(command::TriggerConditions, [&](CTriggerCondDlg &dialog) {
        EXPECT_EQ(dialog.pos(), first);
        Close(dialog, CloseBy::Escape);
    });
}

TEST_F(ConditionEditorsGui, TriggerAndFrameFilesSaveAndLoadThroughTheMenu)
{
    test::ProgramHome home;
    tables.triggers[3].frame.master = 0x123;
    tables.triggers[3].frame.masterMark = 'V';
    tables.frames[0].frame.master = 0x190;
    files.answer(home.path() + "/cond");
    EXPECT_TRUE(editors->run(command::TriggerSave));
    files.answer(home.path() + "/cond.txt");
    EXPECT_TRUE(editors->run(command::FrameSave));
    EXPECT_TRUE(messages.shown.empty());

    tables.triggers = StartTriggerTable();
    tables.frames = StartSendFrameTable();
    files.answer(home.path() + "/cond.trd");
    EXPECT_TRUE(editors->run(command::TriggerLoad));
    files.answer(home.path() + "/cond.frd");
    EXPECT_TRUE(editors->run(command::FrameLoad));
    EXPECT_EQ(tables.triggers[3].frame.master, 0x123);
    EXPECT_EQ(tables.triggers[3].frame.masterMark, 'V');
    EXPECT_EQ(tables.frames[0].frame.master, 0x190);
    EXPECT_EQ(card.calls.size(), 10u + 26u);
    ASSERT_EQ(files.requests.size(), 4u);
    EXPECT_EQ(files.requests[0].types[0].name, "Trigger Data(*.trd)");
    EXPECT_EQ(files.requests[3].types[0].name, "Frame Data(*.frd)");
    EXPECT_FALSE(editors->run(command::TraceLoad));
}

}  // namespace
}  // namespace velmora
