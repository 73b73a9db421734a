// The readers against small files: captures the sigrok tools made, and hand-written VCD and
// CSV files that use what those formats allow.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "wavetesting.h"

namespace wave {
namespace {

using test::Changes;
using test::Fixture;
using test::Open;
using test::OpenError;
using test::ReadAll;
using velmora::test::TempDir;
using velmora::test::WriteWholeFile;

constexpr std::uint64_t kUs = 1000;

// The same 40 samples of sigrok-cli's demo device (200 kHz), saved as VCD (with its analog
// channels' text lines), as a session and as raw samples: every channel reads alike.
TEST(Readers, TheSigrokDemoCaptureReadsAlikeFromEachFormat)
{
    const std::vector<std::string> all = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
    auto vcd = Open(Fixture("sigrok-demo.vcd"), all);
    auto session = Open(Fixture("sigrok-demo.sr"), all);
    auto raw = Open(Fixture("sigrok-demo.bin"), {"0", "1", "2", "3", "4", "5", "6", "7"},
                    WaveFormat::Auto, 200'000);
    ASSERT_TRUE(vcd && session && raw);
    EXPECT_EQ(vcd->sampleRateHz(), 200'000u);
    EXPECT_EQ(session->sampleRateHz(), 200'000u);
    EXPECT_EQ(session->channelNames(), all);
    EXPECT_EQ(vcd->initialLevels(), 0xD9u);  // #0 1! 0" 0# 1$ 1% 0& 1' 1(
    EXPECT_EQ(session->initialLevels(), 0xD9u);
    EXPECT_EQ(raw->initialLevels(), 0xD9u);
    const std::vector<Edge> fromVcd = ReadAll(*vcd);
    EXPECT_EQ(fromVcd.size(), 21u);
    EXPECT_EQ(ReadAll(*session), fromVcd);
    EXPECT_EQ(ReadAll(*raw), fromVcd);
    EXPECT_TRUE(vcd->error().empty()) << vcd->error();
    EXPECT_EQ(vcd->timeReachedNs(), 200 * kUs);
    EXPECT_EQ(session->timeReachedNs(), 200 * kUs);
    EXPECT_EQ(raw->timeReachedNs(), 200 * kUs);

    // D0 alone, as the file's text has it.
    auto d0 = Open(Fixture("sigrok-demo.vcd"));
    ASSERT_TRUE(d0);
    EXPECT_EQ(d0->channelNames(), std::vector<std::string>{"D0"});
    const std::vector<Edge> want = {{5 * kUs, 0},  {20 * kUs, 1},  {40 * kUs, 0},  {60 * kUs, 1},
                                    {85 * kUs, 0}, {100 * kUs, 1}, {120 * kUs, 0}, {140 * kUs, 1},
                                    {165 * kUs, 0}, {180 * kUs, 1}};
    EXPECT_EQ(Changes(d0->initialLevels(), ReadAll(*d0)), want);
}

// Sixteen probes take two bytes a sample; D8 and D15 are bits 8 and 15.
TEST(Readers, ASessionOfSixteenProbesReadsItsHighByte)
{
    auto session = Open(Fixture("sigrok-16.sr"), {"D15", "D8"});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->channelNames(), (std::vector<std::string>{"D15", "D8"}));
    // #0 … 0) … 10   #15 1) … 0/   #20 … 1* 1- 1.  (")" is D8, "0" is D15)
    EXPECT_EQ(session->initialLevels(), 1u);
    const std::vector<Edge> edges = ReadAll(*session);
    ASSERT_FALSE(edges.empty());
    EXPECT_EQ(edges[0], (Edge{15 * kUs, 3}));
    auto byIndex = Open(Fixture("sigrok-16.sr"), {"15", "8"});
    ASSERT_TRUE(byIndex);
    EXPECT_EQ(ReadAll(*byIndex), edges);
}

TEST(Readers, VcdScopesVectorsLongCodesAndDumpSections)
{
    TempDir dir;
    const std::string path = dir.file("wave.vcd");
    WriteWholeFile(path,
                   "$date\n  today\n$end\n$version some simulator $end\n"
                   "$timescale 10ns $end\n"
                   "$scope module top $end\n"
                   "$var wire 1 !! clk $end\n"
                   "$scope module bus $end\n"
                   "$var wire 4 # data [3:0] $end\n"
                   "$var wire 1 $ line $end\n"
                   "$upscope $end\n"
                   "$scope module other $end\n$var wire 1 % line $end\n$upscope $end\n"
                   "$var real 64 & volts $end\n"
                   "$upscope $end\n"
                   "$enddefinitions $end\n"
                   "$comment a note $end\n"
                   "$dumpvars\n0!! b0 # x$ r1.5 & 0% $end\n"
                   "#0\n"
                   "#10\n1!!\nb101 #\n1$\n"
                   "#10\nr2.5 &\n"
                   "#25\n0!! B1 # z$\n"
                   "#30 1$ 0$\n"
                   "#40\n");
    // The vector's bits 0 and 2, the scalar by its full name, the long code by index.
    auto source = Open(path, {"data[3:0][0]", "data[3:0][2]", "top.bus.line", "0"});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->channelNames(),
              (std::vector<std::string>{"data[3:0][0]", "data[3:0][2]", "line", "clk"}));
    EXPECT_EQ(source->initialLevels(), 0u);
    // The change to 1 and back at #30 leaves the levels as they were: no edge there.
    EXPECT_EQ(Changes(0, ReadAll(*source)), (std::vector<Edge>{{100, 15}, {250, 1}}));
    EXPECT_EQ(source->timeReachedNs(), 400u);
    EXPECT_EQ(source->error(), "");

    // The name alone is in two scopes; a bit of a vector by its name.
    EXPECT_EQ(OpenError(path, {"line"}),
              path + ": line is in more than one scope (top.bus.line and top.other.line): give "
                     "its full name");
    EXPECT_EQ(OpenError(path, {"volts"}), path + ": volts is no logic channel");
    EXPECT_EQ(OpenError(path, {"data[3:0]"}),
              path + ": data[3:0] has 4 bits: choose one, as data[3:0][0]");
}

TEST(Readers, VcdVectorBitsAndTheirExtension)
{
    TempDir dir;
    const std::string path = dir.file("bits.vcd");
    WriteWholeFile(path,
                   "$timescale 1 us $end\n$var wire 8 v bus $end\n$enddefinitions $end\n"
                   "#0 b10000001 v\n#1 b110 v\n#2 b1 v\n#3 bx v\n");
    auto source = Open(path, {"bus[0]", "bus[1]", "bus[7]"});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->channelNames(), (std::vector<std::string>{"bus[0]", "bus[1]", "bus[7]"}));
    EXPECT_EQ(source->initialLevels(), 5u);
    // A shorter value is extended on the left with 0; x reads low.
    EXPECT_EQ(ReadAll(*source), (std::vector<Edge>{{1000, 2}, {2000, 1}, {3000, 0}}));
    EXPECT_EQ(OpenError(path, {"bus[8]"}), path + ": bus has 8 bits, no bit 8");
}

// Every time scale from a second to a femtosecond, in nanoseconds.
TEST(Readers, VcdTimeScalesFromSecondsToFemtoseconds)
{
    const struct {
        const char *timescale;
        std::uint64_t stamp, ns;
    } cases[] = {
        {"1 s", 3, 3'000'000'000},  {"100 ms", 2, 200'000'000}, {"10 ms", 1, 10'000'000},
        {"1us", 7, 7'000},          {"10 ns", 5, 50},           {"1 ns", 123, 123},
        {"100 ps", 25, 2},          {"10 ps", 1'000, 10},       {"1 ps", 1'500'000, 1'500},
        {"100 fs", 30'000, 3},      {"1 fs", 2'000'000'000, 2'000},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timescale);
        const std::string path = dir.file("t.vcd");
        WriteWholeFile(path, std::string("$timescale\n  ") + c.timescale +
                                 "\n$end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0 0!\n#" +
                                 std::to_string(c.stamp) + " 1!\n");
        auto source = Open(path);
        ASSERT_TRUE(source);
        EXPECT_EQ(ReadAll(*source), (std::vector<Edge>{{c.ns, 1}}));
    }
}

TEST(Readers, TransitionCsvAsVendorSoftwareExportsIt)
{
    TempDir dir;
    const std::string path = dir.file("export.csv");
    // Times before the trigger are negative; the header may be quoted; lines end in CR LF.
    WriteWholeFile(path,
                   "\"Time [s]\",\"Channel 0\",\"IEBus, rx\"\r\n"
                   "-0.000010000,1,0\r\n"
                   "-0.0000095,1,1\r\n"
                   "0.000000000,0,1\r\n"
                   "2.5e-05,0,1\r\n"
                   "0.000030000,1,0\r\n");
    auto source = Open(path, {"IEBus, rx", "0"});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->channelNames(), (std::vector<std::string>{"IEBus, rx", "Channel 0"}));
    EXPECT_EQ(source->sampleRateHz(), 0u);
    EXPECT_EQ(source->initialLevels(), 2u);
    EXPECT_EQ(Changes(2, ReadAll(*source)),
              (std::vector<Edge>{{500, 3}, {10'000, 1}, {40'000, 2}}));
    EXPECT_EQ(source->timeReachedNs(), 40'000u);

    const std::string semicolons = dir.file("semicolons.txt");
    WriteWholeFile(semicolons, "Time(s);D0\n0;0\n0.001;1\n");
    auto other = Open(semicolons);
    ASSERT_TRUE(other);
    EXPECT_EQ(ReadAll(*other), (std::vector<Edge>{{1'000'000, 1}}));
}

// Without a telling extension the first bytes decide.
TEST(Readers, TheFormatFromTheFirstBytes)
{
    TempDir dir;
    for (const char *name : {"sigrok-demo.vcd", "sigrok-demo.sr"}) {
        SCOPED_TRACE(name);
        const std::string copy = dir.file(std::string(name) + ".data");
        std::filesystem::copy_file(Fixture(name), copy);
        auto source = Open(copy);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->sampleRateHz(), 200'000u);
        EXPECT_EQ(ReadAll(*source).size(), 10u);
    }
    const std::string csv = dir.file("export");
    WriteWholeFile(csv, "Time [s],Channel 0\n0,1\n0.5,0\n");
    auto fromCsv = Open(csv);
    ASSERT_TRUE(fromCsv);
    EXPECT_EQ(ReadAll(*fromCsv), (std::vector<Edge>{{500'000'000, 0}}));
    // Raw samples look like nothing; with a rate they are taken as such.
    const std::string raw = dir.file("samples");
    std::filesystem::copy_file(Fixture("sigrok-demo.bin"), raw);
    EXPECT_NE(OpenError(raw), "");
    auto fromRaw = Open(raw, {}, WaveFormat::Auto, 200'000);
    ASSERT_TRUE(fromRaw);
    EXPECT_EQ(ReadAll(*fromRaw).size(), 10u);
}

}  // namespace
}  // namespace wave
