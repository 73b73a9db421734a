// The bit codec: frames with their error marks drawn as level changes and read back into the
// card's fields, over a table of frames; waveforms that a real line would make of them
// (jitter, slow edges, glitches, the other polarity) still read the same; what is no frame
// starts none.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wave/bitdecoder.h"
#include "wave/bitencoder.h"
#include "wave/framebuilder.h"

namespace wave {
namespace {

// A frame and its errors, as the simulated bus would put it on the line.
struct FrameCase {
    std::string name = {};
    unsigned mode = 1;
    bool broadcast = false;
    std::uint16_t master = 0x190, slave = 0x440;
    std::uint8_t control = 0xF;
    std::vector<std::uint8_t> data = {0x11, 0x22};
    bool slaveAnswers = true;
    std::vector<std::pair<int, std::uint16_t>> errors = {};  // field index, error bits
};

void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

std::vector<std::uint8_t> Bytes(std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
    return out;
}

struct Waveform {
    std::vector<TimedField> fields;  // as built
    std::vector<Edge> edges;
    std::uint64_t endUs = 0;
};

// Builds the frames one after the other on the bus (each starts where the last ended plus a
// gap) and draws them.
Waveform Make(const std::vector<FrameCase> &frames, Polarity polarity = Polarity::IdleLow,
              std::uint64_t firstStartUs = 0x1F000, std::uint64_t gapUs = 500)
{
    Waveform w;
    std::uint64_t startUs = firstStartUs;
    for (const FrameCase &c : frames) {
        FrameContent content;
        content.broadcast = c.broadcast;
        content.master = c.master;
        content.slave = c.slave;
        content.control = c.control;
        content.data = c.data.data();
        content.size = c.data.size();
        content.slaveAnswers = c.slaveAnswers;
        ErrorPlan plan;
        for (const auto &[index, bits] : c.errors)
            plan.add(index, bits);
        std::vector<TimedField> fields;
        const FrameOutcome outcome =
            FrameBuilder(kModeTiming[c.mode]).build(content, plan, startUs, fields);
        BitEncoder(c.mode, polarity).drawFrame(startUs, fields.data(), fields.size(), w.edges);
        w.fields.insert(w.fields.end(), fields.begin(), fields.end());
        w.endUs = outcome.endUs;
        startUs = outcome.endUs + gapUs;
    }
    return w;
}

std::vector<TimedField> Decode(const std::vector<Edge> &edges, const DecoderOptions &options,
                               std::uint32_t initialLevels, std::uint64_t endNs,
                               DecoderCounts *counts = nullptr)
{
    BitDecoder decoder(options);
    decoder.begin(initialLevels);
    std::vector<TimedField> out;
    // In blocks, as a reader hands them on.
    for (std::size_t i = 0; i < edges.size(); i += 7)
        decoder.feed(edges.data() + i, std::min<std::size_t>(7, edges.size() - i), out);
    decoder.finish(endNs, out);
    if (counts)
        *counts = decoder.counts();
    return out;
}

std::string Describe(const std::vector<TimedField> &fields)
{
    std::string s;
    char text[64];
    for (const TimedField &f : fields) {
        std::snprintf(text, sizeof text, "@%llu %X/%02X/%04X\n",
                      static_cast<unsigned long long>(f.atUs), f.field.value, f.field.status,
                      f.field.time);
        s += text;
    }
    return s;
}

constexpr std::uint16_t P = field::Parity, A = field::Ack, T = field::Timing;

std::vector<FrameCase> RoundTripCases()
{
    std::vector<FrameCase> cases;
    for (unsigned mode = 0; mode < kModeCount; ++mode) {
        const std::string m = "mode" + std::to_string(mode) + "_";
        const std::size_t limit = kModeTiming[mode].maxBytes;
        auto add = [&](FrameCase c) {
            c.mode = mode;
            c.name = m + c.name;
            cases.push_back(std::move(c));
        };
        add({.name = "plain"});
        add({.name = "broadcast", .broadcast = true, .slave = 0xFFF, .data = {0x05}});
        add({.name = "no_data", .control = 0x0, .data = {}});
        add({.name = "longest_data", .data = Bytes(limit)});
        add({.name = "beyond_the_limit", .data = Bytes(limit + 3)});
        add({.name = "broadcast_longest", .broadcast = true, .data = Bytes(limit)});
        add({.name = "extreme_values", .master = 0xFFF, .slave = 0x000, .data = {0x00, 0xFF}});
        add({.name = "absent_slave", .slaveAnswers = false});
        add({.name = "undefined_control", .control = 0x2});
        for (int index = 1; index <= 5; ++index)
            add({.name = "parity_" + std::to_string(index), .errors = {{index, P}}});
        add({.name = "parity_last_byte", .data = {1, 2, 3}, .errors = {{7, P}}});
        add({.name = "broadcast_parity_byte", .broadcast = true, .errors = {{5, P}}});
        add({.name = "broadcast_parity_master", .broadcast = true, .errors = {{1, P}}});
        for (int index = 2; index <= 6; ++index)
            add({.name = "ack_" + std::to_string(index), .errors = {{index, A}}});
        add({.name = "resend_at_the_limit", .data = Bytes(limit), .errors = {{6, A}}});
        for (int index = 0; index <= 6; ++index)
            add({.name = "timing_" + std::to_string(index), .errors = {{index, T}}});
        add({.name = "timing_last_byte", .data = {0x00, 0x00}, .errors = {{6, T}}});
        add({.name = "timing_after_refused_header", .slaveAnswers = false, .errors = {{3, T}}});
        add({.name = "several", .data = {1, 2, 3, 4}, .errors = {{5, A}, {6, P}, {8, A}}});
    }
    return cases;
}

class RoundTrip : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RoundTrip, TheDecoderReadsTheFieldsTheBuilderMadeAtTheirTimes)
{
    const FrameCase &c = GetParam();
    // The header retry: a refused frame comes again; every frame follows one before it.
    const Waveform w = Make({c, c});
    for (const int mode : {static_cast<int>(c.mode), kAutoMode}) {
        SCOPED_TRACE(mode);
        DecoderCounts counts;
        const auto got = Decode(w.edges, {.mode = mode}, 0, (w.endUs + 5000) * 1000, &counts);
        EXPECT_EQ(Describe(got), Describe(w.fields));
        EXPECT_EQ(counts.frames, 2u);
        EXPECT_EQ(counts.strayPulses + counts.glitches, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, RoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto &info) { return info.param.name; });

TEST(RoundTrip, BackToBackFramesOfEveryKindInOneWaveform)
{
    // As the simulated bus sends them: the next start bit where the last frame ended.
    std::vector<FrameCase> frames;
    for (FrameCase c : RoundTripCases())
        if (c.mode == 2)
            frames.push_back(c);
    const Waveform w = Make(frames, Polarity::IdleHigh, 7, 0);
    DecoderCounts counts;
    const auto got = Decode(w.edges, {.mode = kAutoMode}, 1, w.endUs * 1000 + 1, &counts);
    EXPECT_EQ(Describe(got), Describe(w.fields));
    EXPECT_EQ(counts.frames, frames.size());
}

// What a real line does to a waveform.
struct Disturbance {
    std::string name = {};
    unsigned mode;
    double jitterUs = 0;       // every edge moved by up to this, either way
    double riseDelayUs = 0;    // a slow receiver: drives are seen this much late...
    double fallDelayUs = 0;    // ...and their ends this much late
    double glitchUs = 0;       // a short spike in every released and driven stretch
    bool timesWithinABit = true;
};

class LineDisturbance : public ::testing::TestWithParam<Disturbance> {};

TEST_P(LineDisturbance, StillReadsTheSameFields)
{
    const Disturbance &d = GetParam();
    const std::vector<FrameCase> frames = {
        {.mode = d.mode, .data = {0x00, 0xFF, 0x5A}},
        {.mode = d.mode, .broadcast = true, .slave = 0xFFF, .data = {0x3C}},
        {.mode = d.mode, .errors = {{2, P}}},
    };
    const Waveform clean = Make(frames);
    std::mt19937 random(42);
    std::uniform_real_distribution<double> jitter(-d.jitterUs, d.jitterUs);
    std::vector<Edge> edges;
    std::uint64_t lastNs = 0;
    auto push = [&](double us, std::uint32_t level) {
        const auto ns = static_cast<std::uint64_t>(us * 1000.0);
        edges.push_back(Edge{std::max(ns, lastNs), level});
        lastNs = edges.back().timeNs;
    };
    for (std::size_t i = 0; i < clean.edges.size(); ++i) {
        const Edge &e = clean.edges[i];
        const double us = static_cast<double>(e.timeNs) / 1000.0 + jitter(random) +
                          (e.levels ? d.riseDelayUs : d.fallDelayUs);
        push(us, e.levels);
        if (d.glitchUs > 0 && i + 1 < clean.edges.size()) {
            // Halfway to the next edge, the line flips for a moment.
            const double next = static_cast<double>(clean.edges[i + 1].timeNs) / 1000.0;
            const double middle = (us + next) / 2;
            push(middle, e.levels ^ 1);
            push(middle + d.glitchUs, e.levels);
        }
    }
    DecoderCounts counts;
    const auto got = Decode(edges, {.mode = kAutoMode}, 0, (clean.endUs + 5000) * 1000, &counts);
    ASSERT_EQ(got.size(), clean.fields.size()) << Describe(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].field.value, clean.fields[i].field.value);
        EXPECT_EQ(got[i].field.status, clean.fields[i].field.status);
        const double bitUs = kModeTiming[d.mode].bitUs;
        EXPECT_NEAR(static_cast<double>(got[i].atUs), static_cast<double>(clean.fields[i].atUs),
                    bitUs);
    }
    EXPECT_EQ(counts.glitches > 0, d.glitchUs > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineDisturbance,
    ::testing::Values(Disturbance{.name = "jitter_mode0", .mode = 0, .jitterUs = 8},
                      Disturbance{.name = "jitter_mode1", .mode = 1, .jitterUs = 2},
                      Disturbance{.name = "jitter_mode2", .mode = 2, .jitterUs = 1.5},
                      Disturbance{.name = "slow_rise_mode1", .mode = 1, .riseDelayUs = 3},
                      Disturbance{.name = "slow_fall_mode2", .mode = 2, .fallDelayUs = 2.5},
                      Disturbance{.name = "glitches_mode1", .mode = 1, .glitchUs = 0.4},
                      Disturbance{.name = "glitches_and_jitter_mode2", .mode = 2,
                                  .jitterUs = 1, .glitchUs = 0.5}),
    [](const auto &info) { return info.param.name; });

TEST(NoFrame, ATooShortStartBitStartsNone)
{
    const Waveform w = Make({{.mode = 1}});
    // The same bits after a start bit driven for less than half its time.
    std::vector<Edge> edges = w.edges;
    const double startUs = static_cast<double>(edges[0].timeNs) / 1000.0;
    edges[1].timeNs =
        static_cast<std::uint64_t>((startUs + 0.4 * kModeTiming[1].startDriveUs()) * 1000.0);
    for (const int mode : {1, kAutoMode}) {
        DecoderCounts counts;
        const auto got = Decode(edges, {.mode = mode}, 0, (w.endUs + 1000) * 1000, &counts);
        EXPECT_TRUE(got.empty()) << Describe(got);
        EXPECT_EQ(counts.frames, 0u);
        EXPECT_EQ(counts.strayPulses, edges.size() / 2);
    }
}

TEST(NoFrame, NoiseGivesNoFramesAndACountOfWhatWasThrownAway)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> length(0.2, 120.0);
    std::vector<Edge> edges;
    double us = 0;
    for (int i = 0; i < 200000; ++i) {
        us += length(random);
        edges.push_back(Edge{static_cast<std::uint64_t>(us * 1000.0), static_cast<std::uint32_t>(i & 1)});
    }
    for (const int mode : {0, 1, 2, kAutoMode}) {
        SCOPED_TRACE(mode);
        DecoderCounts counts;
        const auto got = Decode(edges, {.mode = mode}, 1, static_cast<std::uint64_t>(us * 1000) + 1, &counts);
        // A pulse may pass for a start bit now and then, but nothing makes a whole frame.
        const auto kinds = std::count_if(got.begin(), got.end(), [](const TimedField &f) {
            return (f.field.status & field::Faults) == 0 && f.field.kind() == field::Length;
        });
        EXPECT_EQ(kinds, 0);
        EXPECT_GT(counts.strayPulses + counts.glitches, 50000u);
    }
}

TEST(CutOff, AWaveformThatStopsMidFrameReportsTheFrameCutOff)
{
    const Waveform w = Make({{.mode = 2, .data = Bytes(6)}});
    struct Case {
        const char *name;
        std::uint16_t lastKind, lastStatus;
    } cases[] = {
        // Cut in the master address: that field, with a timing error.
        {"header", field::Master, field::Master | field::Timing | field::Error},
        // Cut in the data: the end field, an error as bytes are missing.
        {"data", field::Data, field::Data | field::Timing | field::Error},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t keep = c.lastKind == field::Master ? 10 : w.edges.size() - 30;
        const std::vector<Edge> edges(w.edges.begin(), w.edges.begin() + keep);
        DecoderCounts counts;
        const auto got = Decode(edges, {.mode = 2}, 0, edges.back().timeNs + 1, &counts);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().field.status, c.lastStatus) << Describe(got);
        EXPECT_EQ(counts.cutOff, 1u);
        // What came before is as it was.
        for (std::size_t i = 0; i + 1 < got.size(); ++i)
            EXPECT_EQ(got[i], w.fields[i]);
    }
}

TEST(Polarity, TheReleasedLevelIsTakenFromTheStartOrGiven)
{
    const std::vector<FrameCase> frames = {{.mode = 1}, {.mode = 1, .broadcast = true}};
    const Waveform high = Make(frames, Polarity::IdleHigh);
    const std::uint64_t endNs = (high.endUs + 1000) * 1000;
    EXPECT_EQ(Describe(Decode(high.edges, {.mode = 1, .polarity = Polarity::Auto}, 1, endNs)),
              Describe(high.fields));
    EXPECT_EQ(Describe(Decode(high.edges, {.mode = 1, .polarity = Polarity::IdleHigh}, 1, endNs)),
              Describe(high.fields));
    // Read the wrong way round, the waveform is no bus traffic.
    DecoderCounts counts;
    Decode(high.edges, {.mode = 1, .polarity = Polarity::IdleLow}, 1, endNs, &counts);
    EXPECT_EQ(counts.frames, 0u);
}

TEST(Live, AFrameIsHandedOnAsItsLastBitEndsAndAnIdleLineClosesACutFrame)
{
    const Waveform w = Make({{.mode = 1, .data = {1, 2}}});
    BitDecoder decoder({.mode = 1});
    decoder.begin(0);
    std::vector<TimedField> out;
    decoder.feed(w.edges.data(), w.edges.size(), out);
    // The last edge is the end of the last acknowledge bit's drive: once the glitch time has
    // passed after it, the whole frame and its end field are there.
    decoder.advanceTo(w.edges.back().timeNs + 1000, out);
    EXPECT_EQ(Describe(out), Describe(w.fields));

    // A frame whose line falls idle in the middle is closed once the line has been quiet for
    // two bits.
    const Waveform cut = Make({{.mode = 1, .data = {1, 2}}}, Polarity::IdleLow, 100000);
    const std::size_t keep = cut.edges.size() - 12;
    out.clear();
    decoder.feed(cut.edges.data(), keep, out);
    const std::size_t before = out.size();
    decoder.advanceTo(cut.edges[keep - 1].timeNs + 41000, out);
    EXPECT_EQ(out.size(), before);
    decoder.advanceTo(cut.edges[keep - 1].timeNs + 90000, out);
    ASSERT_EQ(out.size(), before + 1);
    EXPECT_EQ(out.back().field.status, field::Data | field::Timing | field::Error);
}

}  // namespace
}  // namespace wave
