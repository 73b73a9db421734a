#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testsupport.h"
#include "tracedatafile.h"
#include "tracefilecommands.h"
#include "tracefilewriter.h"

namespace {

using namespace velmora;
using velmora::test::MakeRecord;

std::vector<FrameRecord> SomeRecords()
{
    return {MakeRecord(1, 10, 1, 0x190, 0x440, 0xF, {1, 2}), MakeRecord(2, 20, 0, 0x360, 0xFFF, 0xF, {3})};
}

TEST(TraceSave, FormatAndFileNameByExtensionThenFileType)
{
    struct Case {
        const char *path, *extension;
        int fileType;
        TraceFileFormat format;
        const char *written;
    } cases[] = {
        {"run1.txt", "txt", 1, TraceFileFormat::Data, "run1.ie2"},
        {"run1", "", 2, TraceFileFormat::Old, "run1.iel"},
        {"run1.IE2", "IE2", 3, TraceFileFormat::Data, "run1.ie2"},
        {"run1.ie2", "ie2", 2, TraceFileFormat::Data, "run1.ie2"},
        {"run1.IEL", "IEL", 3, TraceFileFormat::Old, "run1.iel"},
        {"run1.iel", "iel", 1, TraceFileFormat::Data, "run1.ie2"},
        {"run1.Ie2", "Ie2", 3, TraceFileFormat::Log, "run1.txt"},
        {"run1.Ie2", "Ie2", 2, TraceFileFormat::Old, "run1.iel"},
        {"run1.TXT", "TXT", 3, TraceFileFormat::Log, "run1.txt"},
        {"run1.dat", "dat", 0, TraceFileFormat::Log, "run1.txt"},
        {"run1", "", 4, TraceFileFormat::Csv, "run1.csv"},
        {"run1.txt", "txt", 4, TraceFileFormat::Csv, "run1.csv"},
        {"run1.CSV", "CSV", 3, TraceFileFormat::Csv, "run1.csv"},
        {"run1.csv", "csv", 1, TraceFileFormat::Data, "run1.ie2"},
        {"run1.Csv", "Csv", 3, TraceFileFormat::Log, "run1.txt"},
        {"logs.old/run1", "", 1, TraceFileFormat::Data, "logs.old/run1.ie2"},
    };
    for (const auto &c : cases) {
        const SaveTarget target = ChooseSaveTarget(c.path, c.extension, c.fileType);
        EXPECT_EQ(target.format, c.format) << c.path << " type " << c.fileType;
        EXPECT_EQ(target.path, c.written) << c.path << " type " << c.fileType;
    }
}

TEST(TraceSave, WritesTheChosenFormatUnderTheChosenName)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "logs.old");
    const std::vector<FrameRecord> records = SomeRecords();
    const SpanRecordSource trace(records);
    EXPECT_EQ(SaveRefusal(trace), "");

    const SaveOutcome outcome = SaveTrace(trace, dir.file("logs.old/run1.txt"), "txt", 1);
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.records, 2u);
    EXPECT_EQ(outcome.target.path, dir.file("logs.old/run1.ie2"));
    EXPECT_TRUE(test::ReadWholeFile(outcome.target.path).starts_with("TRC2\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("logs.old/run1.txt")));

    // An existing file is replaced.
    const std::vector<FrameRecord> one = {records[0]};
    ASSERT_TRUE(SaveTrace(SpanRecordSource(one), dir.file("logs.old/run1"), "", 1).written);
    std::vector<FrameRecord> loaded;
    VectorRecordSink sink(loaded);
    ASSERT_TRUE(LoadTrace(outcome.target.path, sink).loaded);
    EXPECT_EQ(loaded.size(), 1u);
}

TEST(TraceSave, Failures)
{
    const std::vector<FrameRecord> none;
    EXPECT_EQ(SaveRefusal(SpanRecordSource(none)), "No Frame!!");

    test::TempDir dir;
    const std::vector<FrameRecord> records = SomeRecords();
    const SaveOutcome outcome = SaveTrace(SpanRecordSource(records), dir.file("missing/run1"), "", 1);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.message, "File open error!!");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

    // A save that fails on a full disk says so and leaves the file that was there.
    const std::string good = dir.file("good.ie2");
    test::WriteWholeFile(good, "TRC2\r\n\r\n");
    std::vector<FrameRecord> many(5000, records[0]);
    EXPECT_TRUE(test::RunOnAFullDisk(20000, [&] {
        const SaveOutcome full = SaveTrace(SpanRecordSource(many), good, "ie2", 1);
        return !full.written && full.message == "File write error!!";
    }));
    EXPECT_EQ(test::ReadWholeFile(good), "TRC2\r\n\r\n");
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"good.ie2"});

    // A device is written in place; a write that fails there is reported, not taken for success.
    if (std::filesystem::exists("/dev/full")) {
        bool opened = false;
        EXPECT_FALSE(WriteTraceFile("/dev/full", TraceFileFormat::Data, SpanRecordSource(records), &opened));
        EXPECT_TRUE(opened);
    }
}

TEST(TraceSave, PathsLongerThan256Characters)
{
    test::TempDir dir;
    std::filesystem::path folder = dir.path();
    for (int i = 0; i < 3; ++i)
        folder /= std::string(120, char('a' + i)) + ".d";
    std::filesystem::create_directories(folder);
    const std::string chosen = (folder / std::string(100, 'n')).string();
    ASSERT_GT(chosen.size(), 400u);
    const std::vector<FrameRecord> records = SomeRecords();
    const SaveOutcome outcome = SaveTrace(SpanRecordSource(records), chosen, "", 2);
    ASSERT_TRUE(outcome.written) << outcome.message;
    EXPECT_EQ(outcome.target.path, chosen + ".iel");
    std::vector<FrameRecord> loaded;
    VectorRecordSink sink(loaded);
    EXPECT_TRUE(LoadTrace(outcome.target.path, sink).loaded);
    EXPECT_EQ(loaded.size(), 2u);
}

TEST(TraceLoad, ReaderByExtensionAlone)
{
    struct Case {
        const char *path;
        std::optional<TraceFileFormat> format;
    } cases[] = {
        {"a.ie2", TraceFileFormat::Data}, {"a.IE2", TraceFileFormat::Data},
        {"a.iel", TraceFileFormat::Old},  {"a.IEL", TraceFileFormat::Old},
        {"a.Ie2", std::nullopt},          {"a.txt", std::nullopt},
        {"a", std::nullopt},              {"dir.ie2/a", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatForLoad(c.path), c.format) << c.path;
}

TEST(TraceLoad, FailuresWithTheirMessages)
{
    EXPECT_EQ(LoadRefusal(true), "Monitor Starting!!");
    EXPECT_EQ(LoadRefusal(false), "");

    test::TempDir dir;
    test::WriteWholeFile(dir.file("trace.Ie2"), "TRC2\r\n");
    std::filesystem::create_directories(dir.path() / "folder.ie2");
    // Files of another kind: a trace data file named as an old one, a trace data file whose
    // lines give no record.
    test::WriteWholeFile(dir.file("data.iel"), TraceDataLine(SomeRecords()[0]) + "\r\n\r\n");
    test::WriteWholeFile(dir.file("notes.ie2"), "TRC2\r\nsome notes\r\n\r\n");
    // A pipe nobody writes would block the read, a device never end: refused unread.
    ASSERT_EQ(mkfifo(dir.file("pipe.ie2").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.file("zero.iel"));
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.file("trace.Ie2"), "Invalid File Name!!"},
        {dir.file("trace.txt"), "Invalid File Name!!"},
        {dir.file("absent.ie2"), "File not found!!"},
        {dir.file("absent.iel"), "File not found!!"},
        {dir.path().string() + "/folder.ie2", "File not found!!"},
        {test::Fixture("oldline.ie2"), "Illegal format or Old format file!!"},
        {dir.file("data.iel"), "Illegal format or Old format file!!"},
        {dir.file("notes.ie2"), "Illegal format or Old format file!!"},
        {dir.file("pipe.ie2"), "Not a regular file (a named pipe)!!"},
        {dir.file("zero.iel"), "Not a regular file (a character device)!!"},
    };
    for (const auto &c : cases) {
        std::vector<FrameRecord> aside = SomeRecords();
        VectorRecordSink sink(aside);
        const LoadOutcome outcome = LoadTrace(c.path, sink);
        EXPECT_FALSE(outcome.loaded) << c.path;
        EXPECT_EQ(outcome.message, c.message) << c.path;
    }
}

TEST(TraceLoad, AnEmptyTraceIsATrace)
{
    test::TempDir dir;
    test::WriteWholeFile(dir.file("empty.ie2"), "TRC2\r\n\r\n");
    test::WriteWholeFile(dir.file("empty.iel"), "\r\n");
    for (const char *name : {"empty.ie2", "empty.iel"}) {
        std::vector<FrameRecord> aside = SomeRecords();
        VectorRecordSink sink(aside);
        const LoadOutcome outcome = LoadTrace(dir.file(name), sink);
        EXPECT_TRUE(outcome.loaded) << name;
        EXPECT_EQ(outcome.message, "") << name;
        EXPECT_TRUE(aside.empty()) << "the aside is emptied first: " << name;
    }
}

TEST(TraceLoad, ExampleFileGivesTheExampleRecord)
{
    std::vector<FrameRecord> trace = SomeRecords();
    VectorRecordSink sink(trace);
    const LoadOutcome outcome = LoadTrace(test::Fixture("example.ie2"), sink);
    ASSERT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.records, 1u);
    EXPECT_EQ(outcome.skippedLines, 0u);
    ASSERT_EQ(trace.size(), 1u);
    test::ExpectSameFields(MakeRecord(1, 12345, 1, 0x123, 0x456, 0xF, {0x11, 0x22}), trace[0], 2,
                           "example");
}

TEST(TraceConvert, OldFileToTraceDataFileAndLog)
{
    test::TempDir dir;
    std::vector<FrameRecord> trace;
    VectorRecordSink sink(trace);
    ASSERT_TRUE(ReadTraceFile(test::Fixture("example.iel"), TraceFileFormat::Old, sink).loaded);
    ASSERT_TRUE(WriteTraceFile(dir.file("c.ie2"), TraceFileFormat::Data, SpanRecordSource(trace)));
    EXPECT_EQ(test::ReadWholeFile(dir.file("c.ie2")),
              "TRC2\r\n0 1 0 00001 0000000000 1 N 0123 p 0456 N 0F N 01 N 11 N \r\n\r\n");
    EXPECT_EQ(ReadTraceFile(dir.file("c.ie2"), TraceFileFormat::Log, sink).message, "Invalid File Name!!");
}

}  // namespace
