// The condition editors through the whole program on the simulated bus: what is set in them
// decides where a capture starts and what the trace window sends.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "ceventactiondlg.h"
#include "cframeconddlg.h"
#include "cframepage.h"
#include "ctriggerconddlg.h"
#include "ctriggerpage.h"
#include "support/programdriver.h"

namespace velmora {
namespace {

using test::ControlById;
using test::ProgramDriver;
using test::ProgramGui;
using test::WaitFor;
using test::WhenModal;

const std::string kGateway = std::string(VELMORA_APP_FIXTURES) + "/gateway.scn";

class ConditionsGui : public ProgramGui {
protected:
    std::unique_ptr<ProgramDriver> startOnGatewayBus()
    {
        auto p = onLibrary();
        EXPECT_TRUE(p->start({"--card", "sim", "--scenario", kGateway}));
        EXPECT_TRUE(p->waitForStartupTick());
        EXPECT_TRUE(p->main().card().isOpen());
        return p;
    }

    void setText(QWidget *page, int id, const char *text)
    {
        auto *edit = ControlById<QLineEdit>(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromLatin1(text));
    }
};

TEST_F(ConditionsGui, TriggerAndMonitorStartActionStartTheCaptureAtTheMatchingFrame)
{
    auto p = startOnGatewayBus();
    // Trigger condition 0: frames from the gateway.
    auto edited = WhenModal<CTriggerCondDlg>([this](CTriggerCondDlg &dialog) {
        setText(dialog.page(0), 1019, "1C6");
        test::Control<QPushButton>(&dialog, 1)->click();
    });
    p->mainButton(command::TriggerButton)->click();
    ASSERT_TRUE(*edited);
    // Monitor Start fires on event 0.
    edited = WhenModal<CEventActionDlg>([](CEventActionDlg &dialog) {
        ControlById<QAbstractButton>(dialog.page(0), 1038)->click();
        test::Control<QPushButton>(&dialog, 1)->click();
    });
    p->menuItem(command::EventActions)->trigger();
    ASSERT_TRUE(*edited);
    EXPECT_TRUE(messages.shown.empty());

    p->showTraceAndStartMonitoring();
    ASSERT_TRUE(p->waitForRecords(30));
    p->clickTrace(1020);
    const std::vector<FrameRecord> records = p->records();
    // The frame that fired the start is the first one passed; the window then stays open.
    ASSERT_GE(records.size(), 30u);
    EXPECT_EQ(records[0].master, 0x1C6);
    EXPECT_EQ(records[0].slave, 0x110);
    EXPECT_EQ(records[0].seq, 1u);
    std::size_t steady = 0;
    for (const FrameRecord &r : records)
        steady += r.master == 0x190 ? 1 : 0;
    EXPECT_GE(steady, 20u);
    // A frame every 4 ms went by before the gateway's first report; none of them was passed.
    EXPECT_EQ(records[1].master, 0x190);
}

TEST_F(ConditionsGui, FrameEditedInTheEditorGoesOutWithItsIntervalAndCount)
{
    auto p = startOnGatewayBus();
    auto edited = WhenModal<CFrameCondDlg>([this](CFrameCondDlg &dialog) {
        QWidget *c = dialog.page(2);
        setText(c, 1027, "111");
        setText(c, 1028, "440");
        setText(c, 1029, "F");
        setText(c, 1031, "2");
        setText(c, 1030, "01 02");
        setText(c, 1032, "100");
        setText(c, 1033, "3");
        test::Control<QPushButton>(&dialog, 1)->click();
    });
    p->menuItem(command::FrameConditions)->trigger();
    ASSERT_TRUE(*edited);

    // The card captures what it sends; frame "C" in Continue mode.
    p->showTraceAndStartMonitoring();
    p->traceControl<QComboBox>(1013)->setCurrentIndex(2);
    p->clickTrace(1025);  // Continue: repeated by interval and count (Manual sends once)
    p->clickTrace(1021);
    ASSERT_TRUE(p->main().traceState().FrameSending);
    // The end of sending comes back from the card as Frame Stop.
    ASSERT_TRUE(WaitFor([&] { return !p->main().traceState().FrameSending; }, 30000));
    EXPECT_TRUE(p->traceControl(1021)->isEnabled());
    // Let the bus go on well past a fourth interval before the capture stops.
    const int before = p->list().count();
    ASSERT_TRUE(p->waitForRecords(before + 60));
    p->clickTrace(1020);

    std::vector<FrameRecord> sent;
    for (const FrameRecord &r : p->records())
        if (r.master == 0x111)
            sent.push_back(r);
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t k = 0; k < sent.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sent[k].slave, 0x440);
        EXPECT_EQ(sent[k].control, 0xF);
        ASSERT_EQ(sent[k].dataCount, 2);
        EXPECT_EQ(sent[k].data[0], 0x01);
        EXPECT_EQ(sent[k].data[1], 0x02);
        if (k > 0) {
            const std::uint32_t gap = sent[k].time - sent[k - 1].time;
            EXPECT_GE(gap, 100000u);
            EXPECT_LE(gap, 110000u);
        }
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConditionsGui, AFatalReportWhileAnEditorIsOpenStillSavesItsEdits)
{
    auto p = onFakeCard();
    ASSERT_TRUE(p->start({"--card", "sim"}));
    ASSERT_TRUE(p->waitForStartupTick());
    auto edited = WhenModal<CTriggerCondDlg>([&](CTriggerCondDlg &dialog) {
        setText(dialog.page(4), 1019, "1C6");
        notify(3);  // "Korvex Processing Error!!" ends the session
        handleNotifications();
        EXPECT_FALSE(dialog.isVisible());
    });
    p->mainButton(command::TriggerButton)->click();
    ASSERT_TRUE(*edited);
    EXPECT_TRUE(p->ended());
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Korvex Processing Error!!"});
    std::ifstream in(home.path() + "/velmora.trd", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(saved.find("4 0 0 0 0 0 0 _ 1C6 ___ _ __ \r\n"), std::string::npos) << saved;
    // Closed by the end of the session, not by "Close": nothing more went to the card.
    EXPECT_EQ(fake.calls.back(), "Close");
}

}  // namespace
}  // namespace velmora
