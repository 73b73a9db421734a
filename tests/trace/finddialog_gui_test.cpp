// Find and Jump through their dialogs in the trace window, on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "cfinddlg.h"
#include "cjumpdlg.h"
#include "ctracedlg.h"
#include "support/fakes.h"
#include "support/guitesting.h"
#include "tracelistmodel.h"

namespace velmora {
namespace {

using test::Control;
using test::WhenModal;

class NoMacro : public MacroWindowPort {
public:
    bool macroFileLoaded() const override { return false; }
    void EnableExecute(bool) override {}
};

// What a test does in the find dialog: the texts to type (by control number) and the radio
// to check, then Find or Cancel. It also notes the texts the dialog opened with.
struct FindEntry {
    std::vector<std::pair<int, std::string>> texts;
    int radio = 0;       // 1005 Broad, 1006 Normal, 1035 Non; 0 leaves the radios alone
    bool confirm = true;
};

struct FindDialogSeen {
    std::string master, slave, data1;
    int checkedRadio = 0;
};

class FindJumpGui : public ::testing::Test {
protected:
    FindJumpGui() : functions(card.functions())
    {
        link.functions = &functions;
        CTraceDlg::Links links;
        links.state = &state;
        links.card = &link;
        links.macro = &macro;
        links.messages = &messages;
        links.profile = &profile;
        window = std::make_unique<CTraceDlg>(links, nullptr);
        window->show();
    }

    TraceListModel &list() { return window->traceList(); }

    void addFrames(std::initializer_list<std::uint16_t> masters)
    {
        std::uint32_t seq = std::uint32_t(list().count()) + 1;
        for (std::uint16_t master : masters) {
            FrameRecord r = test::MakeFrame(seq * 10, master);
            r.seq = seq++;
            list().appendRecord(r);
        }
    }

    // Presses Find and works the dialog; returns what it opened with.
    FindDialogSeen find(const FindEntry &entry)
    {
        FindDialogSeen seen;
        auto opened = WhenModal<CFindDlg>([&](CFindDlg &dialog) {
            seen.master = Control<QLineEdit>(&dialog, 1007)->text().toStdString();
            seen.slave = Control<QLineEdit>(&dialog, 1008)->text().toStdString();
            seen.data1 = Control<QLineEdit>(&dialog, 1010)->text().toStdString();
            for (int id : {1005, 1006, 1035}) {
                if (Control<QRadioButton>(&dialog, id)->isChecked())
                    seen.checkedRadio = id;
            }
            for (const auto &[id, text] : entry.texts)
                Control<QLineEdit>(&dialog, id)->setText(QString::fromStdString(text));
            if (entry.radio)
                Control<QRadioButton>(&dialog, entry.radio)->click();
            Control<QPushButton>(&dialog, entry.confirm ? 1 : 2)->click();
        });
        Control<QPushButton>(window.get(), 1002)->click();
        EXPECT_TRUE(*opened) << "the find dialog opened";
        return seen;
    }

    // Presses Jump, checks the radio (1001 Top, 1002 Last, 1003 Number), types the number.
    void jump(int radio, const std::string &number = "0", bool confirm = true)
    {
        auto opened = WhenModal<CJumpDlg>([&](CJumpDlg &dialog) {
            EXPECT_TRUE(Control<QRadioButton>(&dialog, 1003)->isChecked()) << "opens with Number";
            EXPECT_EQ(Control<QLineEdit>(&dialog, 1004)->text(), QStringLiteral("0"));
            Control<QRadioButton>(&dialog, radio)->click();
            Control<QLineEdit>(&dialog, 1004)->setText(QString::fromStdString(number));
            Control<QPushButton>(&dialog, confirm ? 1 : 2)->click();
        });
        Control<QPushButton>(window.get(), 1000)->click();
        EXPECT_TRUE(*opened) << "the jump dialog opened";
    }

    test::FakeCard card;
    CardFunctions functions;
    CardLink link;
    TraceState state;
    NoMacro macro;
    test::RecordingSink messages;
    test::MapProfile profile;
    std::unique_ptr<CTraceDlg> window;
};

TEST_F(FindJumpGui, FindTwiceMovesToTheNextMatchAndWraps)
{
    addFrames({0x110, 0x190, 0x110, 0x360, 0x110});
    const FindDialogSeen first = find({{{1007, "110"}}});
    EXPECT_EQ(first.master, "") << "every field starts as don't-care";
    EXPECT_EQ(first.checkedRadio, 1035) << "Non";
    EXPECT_EQ(list().selection(), 0);

    const FindDialogSeen second = find({});
    EXPECT_EQ(second.master, "110") << "the pattern is remembered";
    EXPECT_EQ(list().selection(), 2);
    find({});
    EXPECT_EQ(list().selection(), 4);
    find({});
    EXPECT_EQ(list().selection(), 0) << "wraps to the top after the last item";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FindJumpGui, SearchStartsAtTopWithoutSelectionAndNoMatchChangesNothing)
{
    addFrames({0x110, 0x190, 0x110, 0x190});
    find({{{1007, "190"}}});
    find({});
    EXPECT_EQ(list().selection(), 3);
    list().setSelection(-1);
    find({});
    EXPECT_EQ(list().selection(), 1) << "no selection: from item 0 despite the remembered match";

    find({{{1007, "444"}}});
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Frame not found!!"});
    EXPECT_EQ(messages.shown[0].first, MessageOwner::TraceWindow);
    EXPECT_EQ(list().selection(), 1);
    EXPECT_EQ(window->logic().NextFindIndex, 2);
}

TEST_F(FindJumpGui, EmptyTraceShowsTheMessageBeforeAndAfterTheDialog)
{
    find({{{1007, "110"}}});
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Frame not found!!", "Frame not found!!"}));
    EXPECT_EQ(list().selection(), -1);
}

TEST_F(FindJumpGui, DontCareTextsRadiosAndCancel)
{
    FrameRecord broadcast = test::MakeFrame(5, 0x110);
    broadcast.broadcast = 0;
    addFrames({0x110});
    list().appendRecord(broadcast);
    addFrames({0x110});

    // FFFF and -1 leave the field don't-care; Normal requires an individual frame.
    find({{{1007, "FFFF"}, {1010, "-1"}}, 1006});
    EXPECT_EQ(list().selection(), 0);
    const FindDialogSeen reopened = find({{}, 1005});
    EXPECT_EQ(reopened.master, "") << "FFFF reads back as don't-care";
    EXPECT_EQ(reopened.data1, "");
    EXPECT_EQ(reopened.checkedRadio, 1006);
    EXPECT_EQ(list().selection(), 1) << "Broad finds the broadcast frame";

    // Cancel after editing keeps the pattern and the position.
    find({{{1007, "190"}}, 1035, false});
    EXPECT_EQ(list().selection(), 1);
    const FindDialogSeen afterCancel = find({{}, 1035});
    EXPECT_EQ(afterCancel.master, "");
    EXPECT_EQ(afterCancel.checkedRadio, 1005) << "the cancelled choice was not taken";
    EXPECT_EQ(list().selection(), 2) << "Non again matches any frame";

    // A marked field never matches.
    FrameRecord marked = test::MakeFrame(7, 0x360);
    marked.masterMark = 'p';
    list().appendRecord(marked);
    find({{{1007, "360"}}});
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Frame not found!!"});
}

TEST_F(FindJumpGui, JumpToLastOnAnEmptyListClearsTheSelectionSilently)
{
    addFrames({0x110, 0x190});
    list().setSelection(1);
    window->ClearRecords();
    jump(1002);
    EXPECT_EQ(list().selection(), -1);
    EXPECT_TRUE(messages.shown.empty());

    jump(1001);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Frame not found!!"}) << "Top on an empty list";
}

TEST_F(FindJumpGui, JumpTargetsAndNumbers)
{
    const std::uint32_t seqs[] = {8, 12, 16, 1, 8};
    for (std::uint32_t seq : seqs) {
        FrameRecord r = test::MakeFrame(seq);
        r.seq = seq;
        list().appendRecord(r);
    }
    window->logic().NextFindIndex = 3;
    struct Case {
        int radio;
        std::string text;
        int selection;
        const char *message;
    } cases[] = {
        {1003, "010", 0, ""},  {1003, "0x10", 2, ""}, {1003, "12abc", 1, ""},
        {1001, "99", 0, ""},   {1002, "0", 4, ""},     {1003, "1", 3, ""},
        {1003, "0", 3, "Invalid number!!"},
    };
    for (const Case &c : cases) {
        messages.shown.clear();
        jump(c.radio, c.text);
        EXPECT_EQ(list().selection(), c.selection) << c.text;
        EXPECT_EQ(messages.texts().empty() ? std::string() : messages.texts()[0], c.message) << c.text;
    }
    jump(1001, "0", false);
    EXPECT_EQ(list().selection(), 3) << "Cancel moves nothing";
    EXPECT_EQ(window->logic().NextFindIndex, 3) << "Jump leaves the find position alone";
}

}  // namespace
}  // namespace velmora
