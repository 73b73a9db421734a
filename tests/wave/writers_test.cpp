// The writers: what each format stores reads back the same, the file takes its name only at
// the end, and what cannot be written is refused with a reason.
#include <filesystem>

#include <gtest/gtest.h>
#include <zip.h>

#include "support/fulldisk.h"
#include "support/tempdir.h"
#include "wavetesting.h"

namespace wave {
namespace {

using test::Changes;
using test::Open;
using test::ReadAll;
using velmora::test::ReadWholeFile;
using velmora::test::RunOnAFullDisk;
using velmora::test::TempDir;
using velmora::test::WriteWholeFile;

constexpr std::uint64_t kRate = 4'000'000;  // a sample every 250 ns
constexpr std::uint64_t kMs = 1'000'000;

std::unique_ptr<EdgeSink> Sink(const std::string &path, std::vector<std::string> names,
                               std::uint32_t initial = 0, std::uint64_t rate = kRate)
{
    SinkOptions options;
    options.path = path;
    options.channelNames = std::move(names);
    options.initialLevels = initial;
    options.sampleRateHz = rate;
    std::string error;
    auto sink = CreateEdgeSink(options, error);
    EXPECT_TRUE(sink) << error;
    return sink;
}

std::string SinkError(const std::string &path, std::vector<std::string> names, std::uint64_t rate = kRate)
{
    SinkOptions options;
    options.path = path;
    options.channelNames = std::move(names);
    options.sampleRateHz = rate;
    std::string error;
    auto sink = CreateEdgeSink(options, error);
    return sink ? std::string() : error;
}

// Three channels over three seconds: changes of one and of several channels, an edge that
// changes nothing, a long quiet stretch (a session of several chunks).
const std::vector<Edge> kEdges = {
    {250, 4},         {1'000, 5},         {1'250, 1},         {1'250'000, 3},
    {1'250'000, 3},   {2'000 * kMs, 2},   {2'000 * kMs + 500, 6}, {2'999 * kMs, 7},
};

TEST(Writers, EachFormatReadsBackTheSameLevelChanges)
{
    const struct {
        const char *name;
        bool sampled;
    } formats[] = {{"wave.vcd", false}, {"wave.sr", true}, {"wave.csv", false}, {"wave.bin", true}};
    const std::vector<std::string> names = {"IEBus", "In 1", "In,2"};
    TempDir dir;
    for (const auto &format : formats) {
        SCOPED_TRACE(format.name);
        const std::string path = dir.file(format.name);
        auto sink = Sink(path, names, 1);
        ASSERT_TRUE(sink);
        ASSERT_TRUE(sink->write(kEdges.data(), 5)) << sink->error();
        ASSERT_TRUE(sink->write(kEdges.data() + 5, kEdges.size() - 5)) << sink->error();
        ASSERT_TRUE(sink->finish(3'000 * kMs)) << sink->error();

        auto source = Open(path, {"0", "1", "2"}, WaveFormat::Auto, kRate);
        ASSERT_TRUE(source);
        if (std::string(format.name) == "wave.vcd") {
            // A VCD name is one word.
            EXPECT_EQ(source->channelNames(), (std::vector<std::string>{"IEBus", "In_1", "In,2"}));
        } else if (std::string(format.name) != "wave.bin") {
            EXPECT_EQ(source->channelNames(), names);
        }
        EXPECT_EQ(source->sampleRateHz(), format.sampled ? kRate : 0);
        EXPECT_EQ(source->initialLevels(), 1u);
        EXPECT_EQ(Changes(1, ReadAll(*source, 64)), Changes(1, kEdges));
        EXPECT_EQ(source->timeReachedNs(), 3'000 * kMs);
        EXPECT_EQ(source->error(), "");
    }
    // The session holds its samples in chunks of a few megabytes, as sigrok's tools do.
    int code = 0;
    zip_t *zip = zip_open(dir.file("wave.sr").c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr);
    EXPECT_GE(zip_get_num_entries(zip, 0), 2 + 3);
    EXPECT_GE(zip_name_locate(zip, "logic-1-3", 0), 0);
    zip_discard(zip);
}

// Stored samples take a change from the sample nearest its time (at 4 MHz 1,100 ns is sample
// 4, 1,300 and 1,350 ns are sample 5); within one sample the last change holds.
TEST(Writers, SamplesTakeTheNearestSample)
{
    TempDir dir;
    for (const char *name : {"near.sr", "near.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        auto sink = Sink(path, {"IEBus"});
        ASSERT_TRUE(sink);
        const std::vector<Edge> edges = {{1'100, 1}, {1'300, 0}, {1'350, 1}, {2'380, 0}};
        ASSERT_TRUE(sink->write(edges.data(), edges.size()));
        ASSERT_TRUE(sink->finish(2'500));
        auto source = Open(path, {}, WaveFormat::Auto, kRate);
        ASSERT_TRUE(source);
        EXPECT_EQ(ReadAll(*source), (std::vector<Edge>{{1'000, 1}, {2'500, 0}}));
    }
}

TEST(Writers, TheFileTakesItsNameOnlyAtTheEnd)
{
    TempDir dir;
    for (const char *name : {"kept.vcd", "kept.sr", "kept.csv", "kept.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        WriteWholeFile(path, "the earlier file");
        {
            auto sink = Sink(path, {"IEBus"});
            ASSERT_TRUE(sink);
            ASSERT_TRUE(sink->write(kEdges.data(), 3));
            EXPECT_EQ(ReadWholeFile(path), "the earlier file");
            // Dropped without its end: the earlier file stays, nothing is left beside it.
        }
        EXPECT_EQ(ReadWholeFile(path), "the earlier file");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
        auto sink = Sink(path, {"IEBus"});
        ASSERT_TRUE(sink && sink->write(kEdges.data(), 3) && sink->finish(10'000));
        EXPECT_NE(ReadWholeFile(path), "the earlier file");
        std::filesystem::remove(path);
    }
}

// A write that fails (a full disk) is reported and leaves the earlier file as it was.
TEST(Writers, AFullDiskFailsTheWriteAndKeepsTheEarlierFile)
{
    TempDir dir;
    for (const char *name : {"full.vcd", "full.sr", "full.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        WriteWholeFile(path, "the earlier file");
        const bool reported = RunOnAFullDisk(64 * 1024, [&] {
            auto sink = Sink(path, {"IEBus"});
            std::vector<Edge> edges;
            for (std::uint64_t i = 1; i <= 20'000; ++i)
                edges.push_back(Edge{i * 1'000'000, std::uint32_t(i & 1)});
            const bool written = sink && sink->write(edges.data(), edges.size()) &&
                                 sink->finish(30'000 * kMs);
            return !written && sink->error().find("File too large") != std::string::npos;
        });
        EXPECT_TRUE(reported);
        EXPECT_EQ(ReadWholeFile(path), "the earlier file");
    }
}

TEST(Writers, WhatCannotBeWrittenIsRefused)
{
    TempDir dir;
    const std::string vcd = dir.file("w.vcd");
    EXPECT_EQ(SinkError(dir.file("w.txt"), {"IEBus"}),
              dir.file("w.txt") + ": the name does not tell the waveform format (.vcd, .sr, .csv or .bin)");
    EXPECT_EQ(SinkError(vcd, {}), vcd + ": 1 to 32 channels can be written, not 0");
    EXPECT_EQ(SinkError(dir.file("w.bin"), std::vector<std::string>(9, "x")),
              dir.file("w.bin") + ": raw samples hold 8 channels at most");
    EXPECT_EQ(SinkError(dir.file("w.sr"), {"IEBus"}, 0), dir.file("w.sr") + ": samples need a sample rate");
    std::filesystem::create_directory(dir.file("folder.vcd"));
    EXPECT_EQ(SinkError(dir.file("folder.vcd"), {"IEBus"}), dir.file("folder.vcd") + ": a folder");
    EXPECT_EQ(SinkError(dir.file("missing/w.vcd"), {"IEBus"}),
              dir.file("missing/w.vcd") + ": No such file or directory");

    auto sink = Sink(vcd, {"IEBus"});
    ASSERT_TRUE(sink);
    const Edge late{5'000, 1}, early{4'000, 0};
    ASSERT_TRUE(sink->write(&late, 1));
    EXPECT_FALSE(sink->write(&early, 1));
    EXPECT_EQ(sink->error(), vcd + ": level changes out of time order (4000 ns after 5000 ns)");
    EXPECT_FALSE(sink->finish(10'000));
    EXPECT_FALSE(std::filesystem::exists(vcd));
}

}  // namespace
}  // namespace wave
