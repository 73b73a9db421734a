// The main window's trace Save and Load commands on the trace list, with the file dialogs and
// the message boxes answered by fakes; no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/fakefilechooser.h"
#include "support/fakes.h"
#include "oldtracefile.h"
#include "tracefilemenucommands.h"
#include "tracefilewriter.h"
#include "tracelistloadsink.h"
#include "tracelistmodel.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

FrameRecord Frame(std::uint32_t seq, std::uint32_t time, std::uint16_t master = 0x190)
{
    FrameRecord r = test::MakeFrame(time, master);
    r.seq = seq;
    return r;
}

std::vector<FrameRecord> Records(const TraceListModel &list)
{
    std::vector<FrameRecord> out(std::size_t(list.count()));
    for (int i = 0; i < list.count(); ++i)
        list.getRecord(i, out[std::size_t(i)]);
    return out;
}

// The old trace file line of a Frame() record (one data byte 55h, no marks): the fixed
// columns, the "00" end marker and 126 unused positions.
std::string OldLine(const char *seq, const char *time, const char *master)
{
    std::string unused;
    for (int i = 0; i < 126; ++i)
        unused += "__";
    return std::string("@") + seq + "0000 " + time + "1" + master + "440F015500" + unused + "\r\n";
}

class TraceFileMenu : public ::testing::Test {
protected:
    TraceFileMenu()
    {
        char pattern[] = "/tmp/velmora-tracefilemenu-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            dir = pattern;
        TraceFileMenuCommands::Links links;
        links.state = &state;
        links.list = &list;
        links.clearRecords = [this] {
            ++clears;
            list.clearRecords();
        };
        links.files = &files;
        links.messages = &messages;
        commands = std::make_unique<TraceFileMenuCommands>(links);
    }
    ~TraceFileMenu() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void fill(int count)
    {
        for (int i = 1; i <= count; ++i)
            list.appendRecord(Frame(std::uint32_t(i), std::uint32_t(i) * 100));
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }

    fs::path dir;
    TraceState state;
    TraceListModel list;
    test::RecordingSink messages;
    test::FakeFileChooser files;
    int clears = 0;
    std::unique_ptr<TraceFileMenuCommands> commands;
};

TEST_F(TraceFileMenu, SaveAsksForOneOfFourTypesAndWritesTheListAsItIsWhenTheDialogCloses)
{
    fill(2);
    list.setSelection(1);
    files.answer(path("run1"), 2);
    // A capture goes on while the dialog is open.
    files.whileOpen = [this] { list.appendRecord(Frame(3, 300, 0x360)); };
    commands->Save();

    ASSERT_EQ(files.requests.size(), 1u);
    const FileRequest &request = files.requests[0];
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.initialName, "*.ie2");
    ASSERT_EQ(request.types.size(), 4u);
    const std::pair<const char *, const char *> types[] = {
        {"Trace Data(*.ie2)", "*.ie2"}, {"Old Trace Data(*.iel)", "*.iel"}, {"Trace Log(*.txt)", "*.txt"},
        {"CSV (*.csv)", "*.csv"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(request.types[i].name, types[i].first);
        EXPECT_EQ(request.types[i].pattern, types[i].second);
    }

    EXPECT_TRUE(messages.shown.empty()) << messages.texts()[0];
    EXPECT_EQ(ReadWhole(path("run1.iel")), OldLine("0001", "000100", "190") +
                                               OldLine("0002", "000200", "190") +
                                               OldLine("0003", "000300", "360") + "\r\n");
    EXPECT_EQ(list.count(), 3) << "saving leaves the trace as it is";
    EXPECT_EQ(list.selection(), 1);
    EXPECT_EQ(clears, 0);
}

TEST_F(TraceFileMenu, SaveRefusalsAndFailures)
{
    // An empty trace: the message, and no dialog.
    commands->Save();
    EXPECT_TRUE(files.requests.empty());
    ASSERT_EQ(messages.texts(), std::vector<std::string>{"No Frame!!"});
    EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);

    // Cancel: nothing is written and nothing is said.
    fill(2);
    messages.shown.clear();
    files.cancel();
    commands->Save();
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(fs::is_empty(dir));

    // A file that cannot be created.
    files.answer(path("missing/run1.ie2"), 1);
    commands->Save();
    ASSERT_EQ(messages.texts(), std::vector<std::string>{"File open error!!"});
    EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(list.count(), 2);
}

TEST_F(TraceFileMenu, OldTraceFileWarnsOfFramesItsColumnsCannotHold)
{
    struct Case {
        const char *what;
        void (*change)(FrameRecord &);
        bool fits;
    } cases[] = {
        {"as captured", [](FrameRecord &) {}, true},
        {"time 999999", [](FrameRecord &r) { r.time = 999999; }, true},
        {"time 1000000", [](FrameRecord &r) { r.time = 1000000; }, false},
        {"master FFF", [](FrameRecord &r) { r.master = 0xFFF; }, true},
        {"master 1000", [](FrameRecord &r) { r.master = 0x1000; }, false},
        {"slave 1000", [](FrameRecord &r) { r.slave = 0x1000; }, false},
        {"control 10", [](FrameRecord &r) { r.control = 0x10; }, false},
        {"broadcast 10", [](FrameRecord &r) { r.broadcast = 10; }, false},
        {"seq 10000h", [](FrameRecord &r) { r.seq = 0x10000; }, false},
        {"128 data bytes", [](FrameRecord &r) { r.size = r.dataCount = 128; }, true},
        {"129 data bytes", [](FrameRecord &r) { r.size = r.dataCount = 129; }, false},
        // The reader takes the length as the number of data bytes.
        {"a byte sent again", [](FrameRecord &r) { r.dataCount = 2; }, false},
        {"cut short", [](FrameRecord &r) { r.size = 5; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FrameRecord odd = Frame(2, 200);
        c.change(odd);
        EXPECT_EQ(FitsOldTraceFile(odd), c.fits);

        list.clearRecords();
        list.appendRecord(Frame(1, 100));
        list.appendRecord(odd);
        messages.shown.clear();
        fs::remove(path("old.iel"));
        files.answer(path("old"), 2);
        commands->Save();
        EXPECT_EQ(messages.texts(),
                  c.fits ? std::vector<std::string>{}
                         : std::vector<std::string>{kOldFormatMisfitMessage});
        // The file is written all the same.
        const std::string saved = ReadWhole(path("old.iel"));
        EXPECT_EQ(saved.substr(0, 284), OldLine("0001", "000100", "190"));
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3);
    }
    // The trace data file holds every such frame: no warning.
    messages.shown.clear();
    files.answer(path("data.ie2"), 2);
    commands->Save();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(fs::exists(path("data.ie2")));
}

TEST_F(TraceFileMenu, SaveAsksBeforeReplacingTheFileItWillWrite)
{
    fill(2);
    const std::string earlier = "TRC2\r\nan earlier trace\r\n";
    WriteWhole(path("run1.ie2"), earlier);
    using Answer = MessageSink::Answer;
    // Typed run1.iel with the type "Trace Data(*.ie2)": the file written would be run1.ie2.
    const std::string question = "run1.ie2 already exists. Replace it?";

    messages.answers = {Answer::No};
    files.answer(path("run1.iel"), 1);
    commands->Save();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0], std::make_pair(MessageOwner::MainWindow, question));
    EXPECT_EQ(ReadWhole(path("run1.ie2")), earlier) << "No writes nothing";
    EXPECT_FALSE(fs::exists(path("run1.iel")));
    EXPECT_TRUE(messages.shown.empty());

    messages.asked.clear();
    messages.answers = {Answer::Yes};
    files.answer(path("run1.iel"), 1);
    // A capture goes on while the question is open: the file holds the list as it is then.
    messages.whileOpen = [this](const std::string &) { list.appendRecord(Frame(3, 300)); };
    commands->Save();
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(ReadWhole(path("run1.ie2")), "TRC2\r\n"
                                           "0 0 0 00001 0000000100 1 N 0190 N 0440 N 0F N 01 N 55 N \r\n"
                                           "0 0 0 00002 0000000200 1 N 0190 N 0440 N 0F N 01 N 55 N \r\n"
                                           "0 0 0 00003 0000000300 1 N 0190 N 0440 N 0F N 01 N 55 N \r\n"
                                           "\r\n");
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(messages.shown.empty());

    // A name nothing holds yet: no question.
    messages.asked.clear();
    files.answer(path("run2"), 3);
    commands->Save();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_TRUE(fs::exists(path("run2.txt")));
}

TEST_F(TraceFileMenu, LoadWhileMonitoringLeavesTheTraceAsItIs)
{
    WriteWhole(path("a.ie2"), "TRC2\r\n\r\n");
    fill(3);
    list.setSelection(2);
    state.Monitoring = true;
    files.answer(path("a.ie2"));
    commands->Load();
    EXPECT_TRUE(files.requests.empty()) << "refused before the dialog";
    ASSERT_EQ(messages.texts(), std::vector<std::string>{"Monitor Starting!!"});
    EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.selection(), 2);

    // Monitoring that starts while the dialog is open is refused the same way.
    state.Monitoring = false;
    messages.shown.clear();
    files.whileOpen = [this] { state.Monitoring = true; };
    commands->Load();
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Monitor Starting!!"});
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.selection(), 2);
    EXPECT_EQ(clears, 0);
}

TEST_F(TraceFileMenu, LoadAsksForOneOfTwoTypesAndCancelChangesNothing)
{
    fill(2);
    list.setSelection(0);
    files.cancel();
    commands->Load();
    ASSERT_EQ(files.requests.size(), 1u);
    const FileRequest &request = files.requests[0];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.initialName, "*.ie2");
    ASSERT_EQ(request.types.size(), 2u);
    EXPECT_EQ(request.types[0].name, "Trace Data(*.ie2)");
    EXPECT_EQ(request.types[0].pattern, "*.ie2");
    EXPECT_EQ(request.types[1].name, "Old Trace Data(*.iel)");
    EXPECT_EQ(request.types[1].pattern, "*.iel");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.selection(), 0);
    EXPECT_EQ(clears, 0);
}

TEST_F(TraceFileMenu, AFailedLoadKeepsTheTraceAsItWas)
{
    WriteWhole(path("old.ie2"), "@000100000 000001123456F0100____\r\n\r\n");
    WriteWhole(path("empty.ie2"), "");
    WriteWhole(path("good.Ie2"), "TRC2\r\n\r\n");
    // A trace data file named as an old one: no line is an old trace line.
    ASSERT_TRUE(WriteTraceFile(path("data.iel"), TraceFileFormat::Data,
                               SpanRecordSource(std::vector<FrameRecord>{Frame(1, 0)})));
    ASSERT_EQ(mkfifo(path("pipe.ie2").c_str(), 0600), 0);
    struct Case {
        std::string path;
        int fileType;
        const char *message;
    } cases[] = {
        {path("good.Ie2"), 1, "Invalid File Name!!"},
        {path("run.txt"), 2, "Invalid File Name!!"},
        {path("absent.ie2"), 1, "File not found!!"},
        {path("absent.iel"), 2, "File not found!!"},
        {path("old.ie2"), 2, "Illegal format or Old format file!!"},
        {path("empty.ie2"), 1, "Illegal format or Old format file!!"},
        {path("data.iel"), 2, "Illegal format or Old format file!!"},
        {path("pipe.ie2"), 1, "Not a regular file (a named pipe)!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        list.clearRecords();
        fill(3);
        list.setSelection(1);
        messages.shown.clear();
        clears = 0;
        files.answer(c.path, c.fileType);
        commands->Load();
        ASSERT_EQ(messages.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
        EXPECT_EQ(clears, 0) << "the trace window's ClearRecords is not called";
        EXPECT_EQ(Records(list).size(), 3u);
        EXPECT_EQ(Records(list)[2].seq, 3u);
        EXPECT_EQ(list.selection(), 1);
    }
}

TEST_F(TraceFileMenu, LoadStoresTheRecordsAsTheyAreWhateverTheCaptureRules)
{
    // Sequence numbers out of order and repeated, a time that no capture starts with, more
    // records than the trace capacity: all kept as they stand in the file.
    const std::vector<FrameRecord> inFile = {Frame(7, 5000), Frame(7, 4000, 0x360), Frame(3, 99)};
    ASSERT_TRUE(WriteTraceFile(path("t.ie2"), TraceFileFormat::Data, SpanRecordSource(inFile)));
    ASSERT_TRUE(WriteTraceFile(path("t.iel"), TraceFileFormat::Old, SpanRecordSource(inFile)));
    state.TraceCapacity = 1;
    const std::uint32_t nextBefore = state.numbering.nextSequence();

    for (const auto &[name, type] : {std::pair{"t.ie2", 2}, std::pair{"t.iel", 1}}) {
        SCOPED_TRACE(name);
        fill(5);
        files.answer(path(name), type);
        commands->Load();
        EXPECT_TRUE(messages.shown.empty());
        const std::vector<FrameRecord> loaded = Records(list);
        ASSERT_EQ(loaded.size(), inFile.size());
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            EXPECT_EQ(loaded[i].seq, inFile[i].seq);
            EXPECT_EQ(loaded[i].time, inFile[i].time);
            EXPECT_EQ(loaded[i].master, inFile[i].master);
        }
        EXPECT_EQ(list.selection(), 0);
        EXPECT_EQ(commands->refusedRecords(), 0u);
    }
    EXPECT_EQ(state.numbering.nextSequence(), nextBefore);
}

TEST_F(TraceFileMenu, AGoodLoadReplacesTheTraceThroughTheTraceWindowWithItemZeroSelected)
{
    const std::vector<FrameRecord> inFile = {Frame(1, 0), Frame(2, 10), Frame(3, 20)};
    ASSERT_TRUE(WriteTraceFile(path("t.ie2"), TraceFileFormat::Data, SpanRecordSource(inFile)));
    for (const bool autoScroll : {true, false}) {
        SCOPED_TRACE(autoScroll);
        fill(5);
        list.setSelection(4);
        clears = 0;
        state.AutoScroll = autoScroll;
        files.answer(path("t.ie2"));
        commands->Load();
        EXPECT_EQ(clears, 1) << "emptied by the trace window's ClearRecords";
        EXPECT_EQ(list.count(), 3);
        EXPECT_EQ(list.rowCount(), 3) << "announced at once";
        EXPECT_EQ(list.selection(), 0);
    }

    // Without the trace window's ClearRecords, the list's own.
    TraceListLoadSink sink;
    sink.appendRecord(Frame(9, 0));
    sink.replaceListOf(list, nullptr);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(Records(list)[0].seq, 9u);
    EXPECT_EQ(sink.count(), 0u);
}

}  // namespace
}  // namespace velmora
