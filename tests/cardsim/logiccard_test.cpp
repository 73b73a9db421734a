// The logic card: the simulated card on a waveform in place of the scenario's bus. Its field
// buffer gets the decoded fields at their times, its trigger inputs follow further channels,
// its chip receives the frames addressed to it, and it refuses to send.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cardaccess.h"
#include "cardsim/simcard.h"
#include "wave/bitencoder.h"
#include "wave/framebuilder.h"

namespace cardsim {
namespace {

using testing::CardAccess;

// A waveform in memory, handed out in small blocks as a reader would.
class MemorySource : public wave::EdgeSource {
public:
    MemorySource(std::vector<wave::Edge> edges, std::uint64_t endNs)
        : edges_(std::move(edges)), endNs_(endNs)
    {
    }
    std::uint32_t initialLevels() const override { return 0; }
    std::size_t read(wave::Edge *out, std::size_t max) override
    {
        const std::size_t n = std::min({max, kBlock, edges_.size() - next_});
        std::copy_n(edges_.begin() + static_cast<std::ptrdiff_t>(next_), n, out);
        next_ += n;
        return n;
    }
    bool atEnd() const override { return next_ == edges_.size(); }
    std::uint64_t timeReachedNs() const override
    {
        return atEnd() ? endNs_ : (next_ ? edges_[next_ - 1].timeNs : 0);
    }
    std::uint64_t sampleRateHz() const override { return 0; }
    std::vector<std::string> channelNames() const override { return {"bus", "in1"}; }
    std::string error() const override { return {}; }

private:
    static constexpr std::size_t kBlock = 50;
    std::vector<wave::Edge> edges_;
    std::size_t next_ = 0;
    std::uint64_t endNs_;
};

struct Frame {
    std::uint64_t startUs;
    bool broadcast = false;
    std::uint16_t master = 0x190, slave = 0x440;
    std::vector<std::uint8_t> data = {0x11, 0x22};
    std::vector<std::pair<int, std::uint16_t>> errors = {};
};

struct Waveform {
    std::vector<wave::Edge> edges;
    std::vector<wave::TimedField> fields;
    std::uint64_t endUs = 0;
};

Waveform Draw(const std::vector<Frame> &frames, unsigned mode = 1)
{
    Waveform w;
    const wave::BitEncoder encoder(mode, wave::Polarity::IdleLow);
    for (const Frame &f : frames) {
        wave::FrameContent content;
        content.broadcast = f.broadcast;
        content.master = f.master;
        content.slave = f.slave;
        content.data = f.data.data();
        content.size = f.data.size();
        wave::ErrorPlan plan;
        for (const auto &[index, bits] : f.errors)
            plan.add(index, bits);
        std::vector<wave::TimedField> fields;
        w.endUs = wave::FrameBuilder(wave::kModeTiming[mode]).build(content, plan, f.startUs, fields).endUs;
        encoder.drawFrame(f.startUs, fields.data(), fields.size(), w.edges);
        w.fields.insert(w.fields.end(), fields.begin(), fields.end());
    }
    return w;
}

std::unique_ptr<SimCard> LogicCard(std::vector<wave::Edge> edges, std::uint64_t endUs,
                                   unsigned inputs = 0, ClockMode clock = ClockMode::Deterministic)
{
    SimOptions options;
    options.clock = clock;
    WaveOptions wave;
    wave.mode = wave::kAutoMode;
    wave.polarity = wave::Polarity::IdleLow;
    wave.source.channels.assign(inputs + 1, "x");
    if (inputs == 0)
        wave.source.channels.clear();
    std::string error;
    auto card = SimCard::createListening(
        options, wave, std::make_unique<MemorySource>(std::move(edges), endUs * 1000), false, &error);
    EXPECT_TRUE(card) << error;
    return card;
}

TEST(LogicCard, TheFieldBufferGetsTheDecodedFieldsAtTheirTimes)
{
    const Waveform w = Draw({{.startUs = 5000},
                             {.startUs = 12000, .broadcast = true, .slave = 0xFFF},
                             {.startUs = 20000, .data = {1, 2, 3}, .errors = {{6, wave::field::Ack}}},
                             {.startUs = 70000, .slave = 0x1A0, .errors = {{2, wave::field::Ack}}}});
    auto card = LogicCard(w.edges, w.endUs);
    CardAccess a(*card);
    a.run(1);
    // Each field reaches the buffer once the card's time has come to its end on the bus.
    std::vector<CardAccess::ReadField> got;
    while (card->simulatedTimeUs() < w.endUs + 10000) {
        if (a.status() & status::BufferEmpty)
            continue;
        const std::uint64_t now = card->simulatedTimeUs();
        for (const CardAccess::ReadField &f : a.drain()) {
            EXPECT_LE(w.fields[got.size()].atUs, now);
            got.push_back(f);
        }
    }
    ASSERT_EQ(got.size(), w.fields.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].value, w.fields[i].field.value);
        EXPECT_EQ(got[i].status, w.fields[i].field.status);
        EXPECT_EQ(got[i].time, w.fields[i].field.time);
    }
    EXPECT_TRUE(card->waveFinished());
    const std::optional<WaveReport> report = card->waveReport();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->ended);
    EXPECT_EQ(report->error, "");
    EXPECT_EQ(report->counts.frames, 4u);
    EXPECT_EQ(report->mode, 1);
    const std::vector<BusFrame> log = card->busLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].startUs, 12000u);
    EXPECT_TRUE(log[1].broadcast);
    EXPECT_EQ(log[2].data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(log[3].acknowledged);
}

TEST(LogicCard, AStoppedCardRecordsNothingOfTheBus)
{
    const Waveform w = Draw({{.startUs = 5000}});
    auto card = LogicCard(w.edges, w.endUs);
    CardAccess a(*card);
    a.run(1);
    a.stop(1);
    EXPECT_TRUE(a.collectUntil(w.endUs + 10000).empty());
}

TEST(LogicCard, TriggerInputsFollowTheFurtherChannels)
{
    Waveform w = Draw({{.startUs = 5000}, {.startUs = 15000}});
    // Input 1 (level bit 1) goes high at 10 ms, between the two frames.
    std::vector<wave::Edge> edges;
    bool raised = false;
    for (wave::Edge e : w.edges) {
        if (!raised && e.timeNs > 10'000'000) {
            edges.push_back(wave::Edge{10'000'000, 0b10});
            raised = true;
        }
        e.levels |= raised ? 0b10 : 0;
        edges.push_back(e);
    }
    auto card = LogicCard(edges, w.endUs, 1);
    CardAccess a(*card);
    // Input 1 enabled, its trigger level high.
    card->writeRegister(reg::ExtTrigger, 0x0101);
    a.run(1);
    const auto got = a.collectUntil(w.endUs + 10000);
    std::vector<std::uint16_t> starts;
    for (const auto &f : got)
        if ((f.status & field::KindMask) == field::Start)
            starts.push_back(f.status);
    EXPECT_EQ(starts, (std::vector<std::uint16_t>{field::Start, field::Start | field::ExtEvent}));
}

TEST(LogicCard, TheChipReceivesTheFramesAddressedToIt)
{
    const Waveform w = Draw({{.startUs = 5000, .slave = 0x111, .data = {7, 8, 9}},
                             {.startUs = 15000, .slave = 0x440}});
    auto card = LogicCard(w.edges, w.endUs);
    CardAccess a(*card);
    a.initChip(0x111, 1);
    a.run(1);
    a.collectUntil(w.endUs + 10000);
    EXPECT_EQ(a.readChip(0x88) & 0xF, 6);  // a frame for this unit
    std::vector<std::uint8_t> received;
    for (int i = 0; i < 6; ++i)
        received.push_back(a.readChip(0xE8));
    EXPECT_EQ(received, (std::vector<std::uint8_t>{0x19, 0x0F, 3, 7, 8, 9}));
}

TEST(LogicCard, ItOnlyListens)
{
    const Waveform w = Draw({{.startUs = 5000}});
    auto card = LogicCard(w.edges, w.endUs);
    CardAccess a(*card);
    a.initChip(0x111, 1);
    a.run(1);
    // The chip is told to send a frame: it never reaches the bus, and nobody acknowledges it.
    a.writeChip(0x40, 0x40);
    a.writeChip(0x50, 0x44);
    a.writeChip(0x60, 0xFF);
    a.writeChip(0xE0, 1);
    a.writeChip(0xE0, 0x55);
    a.writeChip(0x10, 0x08);
    EXPECT_EQ(a.readChip(0x88) & 0xF, 2);
    // The noise generator has no bus to disturb.
    card->writeRegister(reg::NoiseIndex, 16);
    card->writeRegister(reg::NoiseValue, 3);
    const auto got = a.collectUntil(w.endUs + 10000);
    EXPECT_EQ(got.size(), w.fields.size());
    const std::optional<WaveReport> report = card->waveReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->refusedTransmissions, 1u);
    EXPECT_EQ(report->refusedNoise, 1u);
    // Only the waveform's frame was on the bus.
    const std::vector<BusFrame> log = card->busLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].from, 0x190);
}

TEST(LogicCard, ARateTooLowForTheModeIsRefusedWithTheRateNeeded)
{
    class SlowSource : public MemorySource {
    public:
        SlowSource() : MemorySource({}, 0) {}
        std::uint64_t sampleRateHz() const override { return 500'000; }
    };
    SimOptions options;
    options.clock = ClockMode::Deterministic;
    WaveOptions wave;
    wave.source.path = "bus.sr";
    wave.mode = 2;
    std::string error;
    EXPECT_FALSE(SimCard::createListening(options, wave, std::make_unique<SlowSource>(), false, &error));
    EXPECT_EQ(error, "bus.sr: sampled at 500 kHz, too slow for mode 2, which needs at least 1.34 MHz");
}

}  // namespace
}  // namespace cardsim
