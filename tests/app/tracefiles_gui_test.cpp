// The trace files through the whole program on the offscreen platform, on a fake card whose
// frames the test chooses and with the file dialogs answered by a fake: "Save Data" in each
// file type, "Load Data" with Auto Scroll on and while monitoring, and Find and Jump on the
// loaded trace (where the trace window's own tests cannot reach: the load empties the list
// through the trace window, which forgets where Find stopped); last, the program's own file
// dialogs worked as a user would.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "cfinddlg.h"
#include "cjumpdlg.h"
#include "support/fakefilechooser.h"
#include "support/programdriver.h"
#include "support/tracewindowids.h"
#include "tracelistview.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using test::Control;
using test::ProgramDriver;
using test::ProgramGui;
using test::WaitFor;
using test::WhenModal;

using namespace test::tracewindow;

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A frame as the card reports it: no marks, its time on the card's clock.
FrameRecord CardFrame(std::uint32_t cardTime, std::uint16_t master, std::uint16_t slave,
                      std::uint8_t control, std::vector<std::uint8_t> data)
{
    FrameRecord r = test::MakeFrame(cardTime, master);
    r.slave = slave;
    r.control = control;
    r.size = std::uint8_t(data.size());
    r.dataCount = std::int32_t(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        r.data[i] = data[i];
        r.dataMark[i] = ' ';
    }
    return r;
}

// A trace data file of `masters.size()` records, written by hand from the format's table:
// sequence numbers 1, 2, ..., times 10 apart, one data byte holding the item's index.
std::string TraceDataText(const std::vector<std::uint16_t> &masters)
{
    std::string text = "TRC2\r\n";
    for (std::size_t i = 0; i < masters.size(); ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "0 0 0 %05zX %010zu 1 N %04X N 0440 N 0F N 01 N %02zX N \r\n",
                      i + 1, i * 10, unsigned(masters[i]), i & 0xFF);
        text += line;
    }
    return text + "\r\n";
}

// The same records as an old trace file.
std::string OldTraceText(const std::vector<std::uint16_t> &masters)
{
    std::string text;
    for (std::size_t i = 0; i < masters.size(); ++i) {
        char head[64];
        std::snprintf(head, sizeof head, "@%04zX0000 %06zu1%03X440F01%02zX00", i + 1, i * 10,
                      unsigned(masters[i]), i & 0xFF);
        text += head;
        for (int k = 2; k < 128; ++k)
            text += "__";
        text += "\r\n";
    }
    return text + "\r\n";
}

class TraceFilesGui : public ProgramGui {
protected:
    TraceFilesGui() : dir(home.path() + "/traces") { fs::create_directory(dir); }

    // The program on the fake card with the fake file dialogs (or its own), past its start-up
    // tick, with the trace window shown.
    std::unique_ptr<ProgramDriver> startProgram(bool ownFileDialogs = false)
    {
        CAnalyzerApp::Parts parts;
        parts.messages = &messages;
        parts.card = &fakeFunctions;
        parts.files = ownFileDialogs ? nullptr : &files;
        auto p = std::make_unique<ProgramDriver>(parts);
        EXPECT_TRUE(p->start({"--card", "sim"}));
        EXPECT_TRUE(p->waitForStartupTick());
        EXPECT_TRUE(p->main().card().isOpen());
        p->mainButton(command::TraceButton)->click();
        return p;
    }

    // Monitor Start, then the card reports `frames`; monitoring goes on.
    void capture(ProgramDriver &p, const std::vector<FrameRecord> &frames)
    {
        p.clickTrace(kMonitorStart);
        ASSERT_TRUE(p.main().traceState().Monitoring);
        for (const FrameRecord &frame : frames)
            notify(BQ_NOTE_FRAME, frame);
        ASSERT_TRUE(p.waitForRecords(int(frames.size())));
    }

    // "Load Data" of the file `name` in the traces folder.
    void load(ProgramDriver &p, const std::string &name)
    {
        files.answer(path(name));
        p.menuItem(command::TraceLoad)->trigger();
    }

    // Presses Find, types `master` (nothing: the remembered pattern stays) and confirms;
    // returns the master text the dialog opened with.
    std::string find(ProgramDriver &p, const char *master = nullptr)
    {
        std::string openedWith;
        auto opened = WhenModal<CFindDlg>([&](CFindDlg &dialog) {
            auto *edit = Control<QLineEdit>(&dialog, 1007);
            openedWith = edit->text().toStdString();
            if (master)
                edit->setText(QString::fromLatin1(master));
            Control<QPushButton>(&dialog, 1)->click();
        });
        p.clickTrace(kFind);
        EXPECT_TRUE(*opened) << "the find dialog opened";
        return openedWith;
    }

    // Presses Jump, checks Last and confirms.
    void jumpToLast(ProgramDriver &p)
    {
        auto opened = WhenModal<CJumpDlg>([](CJumpDlg &dialog) {
            Control<QRadioButton>(&dialog, 1002)->click();
            Control<QPushButton>(&dialog, 1)->click();
        });
        p.clickTrace(kJump);
        EXPECT_TRUE(*opened) << "the jump dialog opened";
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    std::string dir;
    test::FakeFileChooser files;
};

TEST_F(TraceFilesGui, SaveWritesTheCapturedTraceInTheChosenFileType)
{
    auto p = startProgram();
    // Three frames: a plain one; a highlighted one with a parity error on the master address
    // during an external trigger; a broadcast with a timing error on its last data byte.
    FrameRecord plain = CardFrame(5000, 0x190, 0x440, 0xF, {0x11, 0x22});
    FrameRecord marked = CardFrame(5400, 0x110, 0x1C6, 0xA, {0x7E});
    marked.highlight = 1;
    marked.error = 1;
    marked.extEvent = 1;
    marked.masterMark = 'p';
    FrameRecord broadcast = CardFrame(6150, 0x360, 0xFFF, 0xF, {0x01, 0x02, 0x03});
    broadcast.broadcast = 0;
    broadcast.error = 1;
    broadcast.dataMark[2] = 't';
    capture(*p, {plain, marked, broadcast});
    p->clickTrace(kMonitorStop);
    p->list().setSelection(1);

    // Captured in Lapse mode: numbered from 1, times since the first frame (0, 400, 1150).
    const std::string dataFile =
        "TRC2\r\n"
        "0 0 0 00001 0000000000 1 N 0190 N 0440 N 0F N 02 N 11 N 22 N \r\n"
        "1 1 1 00002 0000000400 1 N 0110 p 01C6 N 0A N 01 N 7E N \r\n"
        "0 1 0 00003 0000001150 0 N 0360 N 0FFF N 0F N 03 N 01 N 02 N 03 t \r\n"
        "\r\n";
    auto unused = [](int from) {
        std::string s;
        for (int i = from; i < 128; ++i)
            s += "__";
        return s;
    };
    const std::string oldFile = "@00010000 0000001190440F02112200" + unused(3) + "\r\n" +
                                "@00023131*00040011101C6A017E00" + unused(2) + "\r\n" +
                                "@00033435 0011500360FFFF0301020300" + unused(4) + "\r\n" +
                                "\r\n";
    const std::string textLog =
        "  Seq   Time     B Ms  Sl  C Sz E Data\r\n"
        "  00001 00000000 1 190 440 F 02   1122\r\n"
        "  00002 00000400 1 110 1C6 A 01 * 7E\r\n"
        "  00003 00001150 0 360 FFF F 03 * 010203\r\n"
        "\r\n";
    const std::string csvFile =
        "seq,time,broadcast,broadcast_mark,master,master_mark,slave,slave_mark,control,"
        "control_mark,size,size_mark,data,data_marks,highlight,error,ext_event\r\n"
        "1,0,1,,0x190,,0x440,,0xF,,2,,0x1122,,0,0,0\r\n"
        "2,400,1,,0x110,p,0x1C6,,0xA,,1,,0x7E,,1,1,1\r\n"
        "3,1150,0,,0x360,,0xFFF,,0xF,,3,,0x010203,--t,0,1,0\r\n";

    struct Case {
        const char *typed;
        int fileType;
        const char *written;
        const std::string &text;
    } cases[] = {
        {"run1", 1, "run1.ie2", dataFile},
        {"run2", 2, "run2.iel", oldFile},
        {"run3", 3, "run3.txt", textLog},
        // A typed extension of a trace format overrides the chosen file type.
        {"run4.IEL", 3, "run4.iel", oldFile},
        {"run5.txt", 1, "run5.ie2", dataFile},
        {"run6", 4, "run6.csv", csvFile},
        {"run7.csv", 3, "run7.csv", csvFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        files.requests.clear();
        files.answer(path(c.typed), c.fileType);
        p->menuItem(command::TraceSave)->trigger();
        ASSERT_EQ(files.requests.size(), 1u) << "the save dialog opened";
        EXPECT_TRUE(files.requests[0].save);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts()[0];
        EXPECT_EQ(ReadWhole(path(c.written)), c.text);
        EXPECT_FALSE(fs::exists(path(c.typed)) && std::string(c.typed) != c.written)
            << "nothing under the name as typed";
    }
    EXPECT_EQ(p->list().count(), 3) << "saving leaves the trace as it is";
    EXPECT_EQ(p->list().selection(), 1);
}

TEST_F(TraceFilesGui, LoadWithAutoScrollOnEndsOnTheFirstLoadedRecord)
{
    // More records than the list shows at once, so the list must scroll back to the top.
    std::vector<std::uint16_t> masters(60, 0x190);
    masters[0] = 0x110;
    masters[59] = 0x360;
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"long.ie2", TraceDataText(masters)},
        {"long.iel", OldTraceText(masters)},
    };
    auto p = startProgram();
    p->traceControl<QCheckBox>(kAutoScroll)->click();
    ASSERT_TRUE(p->main().traceState().AutoScroll);
    auto *view = p->traceControl<TraceListView>(kTraceView);
    ASSERT_NE(view, nullptr);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A capture with Auto Scroll on has the view at its newest record.
        std::vector<FrameRecord> frames;
        for (std::uint32_t i = 0; i < 40; ++i)
            frames.push_back(CardFrame(1000 + 4000 * i, 0x1C6, 0x110, 0xF, {0x42}));
        capture(*p, frames);
        p->clickTrace(kMonitorStop);
        ASSERT_EQ(p->list().selection(), p->list().count() - 1);
        ASSERT_TRUE(test::WaitFor([&] { return view->topRow() > 0; }));

        WriteWhole(path(c.name), c.text);
        load(*p, c.name);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts()[0];
        const std::vector<FrameRecord> loaded = p->records();
        ASSERT_EQ(loaded.size(), masters.size()) << "the capture's records are gone";
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            EXPECT_EQ(loaded[i].seq, i + 1);
            EXPECT_EQ(loaded[i].time, 10 * i);
            EXPECT_EQ(loaded[i].master, masters[i]);
            EXPECT_EQ(loaded[i].data[0], i);
        }
        EXPECT_EQ(p->list().selection(), 0);
        ASSERT_TRUE(test::WaitFor(
            [&] { return p->list().rowCount() == static_cast<int>(loaded.size()); }));
        EXPECT_EQ(view->topRow(), 0) << "the first record is in view";
        EXPECT_TRUE(p->main().traceState().AutoScroll) << "the choice stays";
    }
}

TEST_F(TraceFilesGui, LoadWhileMonitoringIsRefusedAndTheCaptureGoesOn)
{
    const std::string file = path("other.ie2");
    WriteWhole(file, TraceDataText({0x110, 0x360}));
    auto p = startProgram();
    capture(*p, {CardFrame(100, 0x190, 0x440, 0xF, {0x01}), CardFrame(500, 0x190, 0x440, 0xF, {0x02})});
    p->settle();
    ASSERT_TRUE(p->menuItem(command::TraceLoad)->isEnabled()) << "the file menu stays available";
    const int selected = p->list().selection();

    files.answer(file);
    p->menuItem(command::TraceLoad)->trigger();
    EXPECT_TRUE(files.requests.empty()) << "refused before the dialog";
    ASSERT_EQ(messages.texts(), std::vector<std::string>{"Monitor Starting!!"});
    EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
    EXPECT_TRUE(p->main().traceState().Monitoring);
    ASSERT_EQ(p->list().count(), 2) << "the trace is unchanged";
    EXPECT_EQ(p->records()[1].data[0], 0x02);
    EXPECT_EQ(p->list().selection(), selected);
    files.answers.clear();

    notify(BQ_NOTE_FRAME, CardFrame(900, 0x190, 0x440, 0xF, {0x03}));
    ASSERT_TRUE(p->waitForRecords(3));
    EXPECT_EQ(p->records()[2].seq, 3u) << "the capture goes on with its numbering";

    // Once monitoring has stopped the same file loads.
    p->clickTrace(kMonitorStop);
    load(*p, "other.ie2");
    EXPECT_EQ(messages.shown.size(), 1u);
    ASSERT_EQ(p->list().count(), 2);
    EXPECT_EQ(p->records()[1].master, 0x360);
}

TEST_F(TraceFilesGui, FindTwiceGoesOnFromTheFoundRecordAndALoadStartsItAgain)
{
    WriteWhole(path("find.ie2"), TraceDataText({0x110, 0x190, 0x110, 0x360, 0x110}));
    auto p = startProgram();
    load(*p, "find.ie2");
    ASSERT_EQ(p->list().count(), 5);
    ASSERT_EQ(p->list().selection(), 0);

    find(*p, "110");
    EXPECT_EQ(p->list().selection(), 0);
    EXPECT_EQ(find(*p), "110") << "the pattern is remembered";
    EXPECT_EQ(p->list().selection(), 2) << "the second Find goes on after the found record";

    // Loading again empties the list through the trace window, which forgets where the
    // search stopped: the next Find starts at the top of the new trace, with the same pattern.
    load(*p, "find.ie2");
    ASSERT_EQ(p->list().selection(), 0);
    EXPECT_EQ(find(*p), "110") << "the pattern survives the load";
    EXPECT_EQ(p->list().selection(), 0);
    find(*p);
    EXPECT_EQ(p->list().selection(), 2);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts()[0];
}

TEST_F(TraceFilesGui, AFailedLoadKeepsTheTraceAndAnEmptyOneLeavesJumpNothingToSelect)
{
    WriteWhole(path("three.ie2"), TraceDataText({0x110, 0x190, 0x360}));
    WriteWhole(path("none.ie2"), "TRC2\r\n\r\n");
    // A trace data file named as an old trace file: no line of it is an old trace line.
    WriteWhole(path("renamed.iel"), TraceDataText({0x110}));
    WriteWhole(path("notes.ie2"), "notes\r\n");
    struct Case {
        const char *name;
        const char *loadMessage;  // the load's own message, none for a good file
    } cases[] = {
        {"none.ie2", nullptr},
        {"run.txt", "Invalid File Name!!"},
        {"absent.iel", "File not found!!"},
        {"renamed.iel", "Illegal format or Old format file!!"},
        {"notes.ie2", "Illegal format or Old format file!!"},
    };
    auto p = startProgram();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(*p, "three.ie2");
        jumpToLast(*p);
        ASSERT_EQ(p->list().selection(), 2) << "Last on the loaded trace";

        messages.shown.clear();
        load(*p, c.name);
        EXPECT_EQ(messages.texts(),
                  c.loadMessage ? std::vector<std::string>{c.loadMessage} : std::vector<std::string>{});
        const int left = c.loadMessage ? 3 : 0;
        ASSERT_EQ(p->list().count(), left) << "only a good load replaces the trace";

        messages.shown.clear();
        jumpToLast(*p);
        EXPECT_EQ(p->list().selection(), left - 1);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts()[0];
        QCoreApplication::processEvents();
        EXPECT_EQ(p->list().rowCount(), left) << "the view shows the lines kept";
    }
}

TEST_F(TraceFilesGui, ASaveBeyondTheFileSizeLimitIsAWriteErrorAndKeepsTheEarlierFile)
{
    // In a process of its own, which the limit would end (SIGXFSZ) unless the program itself
    // makes the limit fail the write.
    const auto saveUnderTheLimit = [&] {
        signal(SIGXFSZ, SIG_DFL);
        const std::string earlier = TraceDataText({0x110});
        WriteWhole(path("run.ie2"), earlier);
        WriteWhole(path("big.ie2"), TraceDataText(std::vector<std::uint16_t>(2000, 0x190)));
        auto p = startProgram();
        load(*p, "big.ie2");
        const bool loaded = p->list().count() == 2000;
        const rlimit limit{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        messages.answers = {MessageSink::Answer::Yes};  // replace run.ie2
        files.answer(path("run.ie2"), 1);
        p->menuItem(command::TraceSave)->trigger();
        const bool reported = messages.texts() == std::vector<std::string>{"File write error!!"};
        const bool kept = ReadWhole(path("run.ie2")) == earlier &&
                          std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 2;
        std::fprintf(stderr, "loaded %d reported %d kept %d\n", loaded, reported, kept);
        std::_Exit(loaded && reported && kept ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(saveUnderTheLimit(), ::testing::ExitedWithCode(0), "loaded 1 reported 1 kept 1");
}

// What the program's own file dialog opened with.
struct FileDialogSeen {
    bool save = false;
    bool confirmsOverwrite = true;
    std::vector<std::string> filters;
    std::string name;
    QWidget *owner = nullptr;
};

FileDialogSeen SeenIn(QFileDialog &dialog)
{
    FileDialogSeen seen;
    seen.save = dialog.acceptMode() == QFileDialog::AcceptSave;
    seen.confirmsOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    for (const QString &filter : dialog.nameFilters())
        seen.filters.push_back(filter.toStdString());
    if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        seen.name = edit->text().toStdString();
    seen.owner = dialog.parentWidget();
    return seen;
}

// Types `name` into the dialog's name box in `dir` and presses Enter there.
void TypeAndAccept(QFileDialog &dialog, const std::string &dir, const QString &name)
{
    dialog.setDirectory(QString::fromStdString(dir));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST_F(TraceFilesGui, TheProgramsOwnFileDialogsOfferTheTypesAndReportTheChosenOne)
{
    auto p = startProgram(true);
    capture(*p, {CardFrame(100, 0x190, 0x440, 0xF, {0x11})});
    p->clickTrace(kMonitorStop);
    const std::vector<std::string> saveTypes = {"Trace Data(*.ie2)", "Old Trace Data(*.iel)",
                                                "Trace Log(*.txt)", "CSV (*.csv)"};
    const QString oldType = QString::fromStdString(saveTypes[1]);
    const std::string oldFile = "@00010000 0000001190440F011100" + std::string(126 * 2, '_') +
                                "\r\n\r\n";

    // Save: the old format's type with a name without extension.
    FileDialogSeen seen;
    auto opened = WhenModal<QFileDialog>([&](QFileDialog &dialog) {
        seen = SeenIn(dialog);
        dialog.selectNameFilter(oldType);
        TypeAndAccept(dialog, dir, QStringLiteral("run1"));
    });
    p->menuItem(command::TraceSave)->trigger();
    ASSERT_TRUE(*opened);
    EXPECT_TRUE(seen.save);
    EXPECT_FALSE(seen.confirmsOverwrite);
    EXPECT_EQ(seen.filters, saveTypes);
    EXPECT_EQ(seen.name, "*.ie2");
    EXPECT_EQ(seen.owner, &p->main());
    EXPECT_EQ(ReadWhole(path("run1.iel")), oldFile);

    // Saving over that file again: the dialog itself does not ask (a question of its own would
    // be a message box over it; it is counted and answered with Yes so the test goes on); the
    // program asks once through its message seam, and Yes replaces the file.
    WriteWhole(path("run1.iel"), "stale");
    messages.answers = {MessageSink::Answer::Yes};
    int questions = 0;
    QPointer<QTimer> questionWatch;
    opened = WhenModal<QFileDialog>([&](QFileDialog &dialog) {
        dialog.selectNameFilter(oldType);
        questionWatch = test::WhenModalOpens<QMessageBox>([&](QMessageBox *question) {
            ++questions;
            question->button(QMessageBox::Yes)->click();
        });
        TypeAndAccept(dialog, dir, QStringLiteral("run1.iel"));
    });
    p->menuItem(command::TraceSave)->trigger();
    ASSERT_TRUE(*opened);
    delete questionWatch.data();
    EXPECT_EQ(questions, 0);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].second, "run1.iel already exists. Replace it?");
    EXPECT_EQ(ReadWhole(path("run1.iel")), oldFile);

    // Load: a pattern typed in the name box chooses the type and keeps the dialog open; then
    // the file named is loaded.
    std::string filterAfterPattern;
    bool openAfterPattern = false;
    opened = WhenModal<QFileDialog>([&](QFileDialog &dialog) {
        seen = SeenIn(dialog);
        TypeAndAccept(dialog, dir, QStringLiteral("*.iel"));
        filterAfterPattern = dialog.selectedNameFilter().toStdString();
        openAfterPattern = dialog.isVisible();
        TypeAndAccept(dialog, dir, QStringLiteral("run1.iel"));
    });
    p->menuItem(command::TraceLoad)->trigger();
    ASSERT_TRUE(*opened);
    EXPECT_FALSE(seen.save);
    EXPECT_EQ(seen.filters, std::vector<std::string>(saveTypes.begin(), saveTypes.begin() + 2));
    EXPECT_EQ(seen.name, "*.ie2");
    EXPECT_TRUE(openAfterPattern);
    EXPECT_EQ(filterAfterPattern, saveTypes[1]);
    ASSERT_EQ(p->list().count(), 1);
    EXPECT_EQ(p->records()[0].master, 0x190);
    EXPECT_EQ(p->records()[0].data[0], 0x11);

    // Cancel writes nothing and says nothing.
    opened = WhenModal<QFileDialog>([](QFileDialog &dialog) { dialog.reject(); });
    p->menuItem(command::TraceSave)->trigger();
    ASSERT_TRUE(*opened);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts()[0];
}

}  // namespace
}  // namespace velmora
