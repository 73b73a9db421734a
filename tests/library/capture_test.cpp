// Frame assembly from the field buffer and the capture half of the worker, against the
// scripted fake register file.

// Own
#include "capture.h"
#include "capturefieldlists.h"
#include "cardsession.h"
#include "fakecard.h"
#include "port.h"
#include "testsupport.h"
#include "workerstate.h"

// Platform
#include "platform/clock.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using brondeltest::FakeCard;
using brondeltest::FakePorts;
using brondeltest::Field;
using brondeltest::PortWriteRecord;

constexpr std::uint16_t P = 0x08;  // parity error
constexpr std::uint16_t A = 0x10;  // acknowledge error
constexpr std::uint16_t T = 0x20;  // timing error / end of frame on a data field
constexpr std::uint16_t X = 0x40;  // external trigger event on a start field
constexpr std::uint16_t E = 0x80;  // error

// The head of an individual frame 123 -> 456, control F, length `size`.
std::vector<Field> Head(std::uint8_t size, std::uint16_t time = 0x1234)
{
    return {{1, 0, time}, {0x123, 1, 0x0001}, {0x456, 2, 0}, {0xF, 3, 0}, {size, 4, 0}};
}

std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Field Data(std::uint8_t value, std::uint16_t bits = 0)
{
    return {value, static_cast<std::uint16_t>(5 | bits), 0};
}

const Field kEnd = {0x00, 5 | T | E, 0};

std::string Marks(const FrameRecord &r)
{
    return {r.broadcastMark, r.masterMark, r.slaveMark, r.controlMark, r.sizeMark};
}

struct AssemblyCase {
    const char *name;
    std::vector<Field> fields;
    int result;
    std::function<void(const FrameRecord &)> check;
    std::size_t fieldsLeft = 0;
};

// What the assembly alone shows beyond the shared field lists (which run through it below):
// its results and how many fields it leaves on the card, and that it writes no byte of the
// record past the entries it keeps.
std::vector<AssemblyCase> AssemblyCases()
{
    std::vector<AssemblyCase> cases;
    cases.push_back({"clean two-byte frame", Head(2) + std::vector<Field>{Data(0x11), Data(0x22), kEnd}, 0,
                     [](const FrameRecord &r) {
                         EXPECT_EQ(r.dataCount, 2);
                         EXPECT_EQ(Marks(r), "     ");
                         EXPECT_EQ(r.error, 0);
                         EXPECT_EQ(r.time, 0x00011234u);
                         EXPECT_EQ(r.reserved547, 0xEE);
                     }});
    cases.push_back({"not-acknowledged slave ends at the next start field",
                     std::vector<Field>{{1, 0, 0x1111}, {0x123, 1, 0x0002}, {0x456, 2 | A | E, 0},
                                        {0xF, 3, 0}, {1, 0, 0x2222}, {0x124, 1, 0x0003}},
                     0, [](const FrameRecord &r) { EXPECT_EQ(r.slaveMark, 'a'); }, 1});
    cases.push_back({"master address with parity and timing", std::vector<Field>{{1, 0, 0}, {0x123, 1 | P | T | E, 0}, {0x456, 2, 0}},
                     0, [](const FrameRecord &r) { EXPECT_EQ(r.masterMark, 't'); }, 1});
    cases.push_back({"first field out of step is dropped", std::vector<Field>{{0x456, 2 | A | E, 0}}, -3,
                     [](const FrameRecord &) {}});
    cases.push_back({"kind 6", std::vector<Field>{{1, 0, 0}, {0, 6, 0}}, -1, [](const FrameRecord &) {}});
    cases.push_back({"kind 7 as the first field", std::vector<Field>{{0, 7, 0}}, -1, [](const FrameRecord &) {}});
    {
        // 300 clean data fields for a length of 255: 257 are kept, the rest counted.
        std::vector<Field> fields = Head(255);
        for (int i = 0; i < 300; ++i)
            fields.push_back(Data(static_cast<std::uint8_t>(i)));
        fields.push_back(kEnd);
        cases.push_back({"more data fields than the record holds", fields, 0,
                         [](const FrameRecord &r) {
                             EXPECT_EQ(r.dataCount, 257);
                             EXPECT_EQ(r.reserved547, 0xEE);  // untouched past the entries
                         }});
    }
    return cases;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetPortIo(&ports_);
        brondel::UseDirectPorts(0);
    }
    void TearDown() override { platform::SetPortIo(nullptr); }

    FakeCard card_;
    FakePorts ports_{card_, 0};
};

TEST_F(CaptureTest, AssemblyRules)
{
    for (const AssemblyCase &c : AssemblyCases()) {
        FakeCard card;
        FakePorts ports(card, 0);
        platform::SetPortIo(&ports);
        brondel::UseDirectPorts(0);
        card.pushFields(c.fields);
        FrameRecord record;
        std::memset(&record, 0xEE, sizeof record);
        brondel::HeldField held;
        EXPECT_EQ(brondel::AssembleFrame(record, held), c.result) << c.name;
        if (c.result == 0) {
            SCOPED_TRACE(c.name);
            c.check(record);
        }
        EXPECT_EQ(card.fieldsLeft(), c.fieldsLeft) << c.name;
    }
}

// The field lists of the whole-path tests, through the assembly alone: frame by frame as the
// worker's capture step takes them from the fake card, until a field of kind 6 or 7 fails
// the assembly (the worker's notification 3).
TEST_F(CaptureTest, SharedFieldListsGiveTheSameRecordsToTheAssemblyAlone)
{
    for (const brondeltest::raw::RawCase &c : brondeltest::raw::RawCases()) {
        SCOPED_TRACE(c.label);
        FakeCard card;
        FakePorts ports(card, 0);
        platform::SetPortIo(&ports);
        brondel::UseDirectPorts(0);
        card.pushFields(brondeltest::raw::FieldsOf(c.fields));
        std::vector<brondeltest::Notification> notes;
        FrameRecord record{};  // one buffer for every frame, as the worker's
        brondel::HeldField held;
        while (card.fieldsLeft() > 0 || held.held) {
            const int result = brondel::AssembleFrame(record, held);
            if (result == brondel::kAssembled)
                notes.push_back({BQ_NOTE_FRAME, record});
            if (result == brondel::kAssemblyFailed) {
                notes.push_back({BQ_NOTE_FAILED, record});
                break;
            }
        }
        EXPECT_EQ(brondeltest::raw::Lines(notes), c.notes);
        if (c.check)
            c.check(notes);
    }
}

TEST_F(CaptureTest, AssemblyLeavesHighlightSeqAndStaleEntries)
{
    card_.pushFields(Head(1) + std::vector<Field>{Data(0x42), kEnd});
    FrameRecord record{};
    record.highlight = 1;
    record.seq = 77;
    record.data[1] = 0x99;
    record.extEvent = 1;
    brondel::HeldField held;
    ASSERT_EQ(brondel::AssembleFrame(record, held), 0);
    EXPECT_EQ(record.highlight, 1);
    EXPECT_EQ(record.seq, 77u);
    EXPECT_EQ(record.data[1], 0x99);
    EXPECT_EQ(record.extEvent, 0);
    EXPECT_EQ(record.dataCount, 1);
}

TEST_F(CaptureTest, NotAcknowledgedFrameAfterSilenceAndTheNextAssembly)
{
    card_.pushFields({{1, 0, 0x1111}, {0x123, 1, 0x0002}, {0x456, 2 | A | E, 0}, {0xF, 3, 0}});
    FrameRecord record{};
    brondel::HeldField held;
    const std::uint32_t start = platform::TickCount();
    EXPECT_EQ(brondel::AssembleFrame(record, held), 0);
    EXPECT_GE(platform::TickCount() - start, 1000u);
    EXPECT_EQ(record.slaveMark, 'a');
    EXPECT_EQ(record.error, 1);
    EXPECT_EQ(record.dataCount, 0);
    EXPECT_FALSE(held.held);

    // The next start field closes a frame without an end field and begins the next frame,
    // which keeps its broadcast bit and both halves of its time.
    card_.pushFields({{1, 0, 0x1111}, {0x123, 1, 0x0002}, {0x456, 2 | A | E, 0}, {0xF, 3, 0},
                      {1, 0, 0x2222}, {0x190, 1, 0x0003}, {0x440, 2, 0}, {0xF, 3, 0}, {0, 4, 0},
                      kEnd});
    ASSERT_EQ(brondel::AssembleFrame(record, held), 0);
    EXPECT_EQ(record.master, 0x123);
    EXPECT_EQ(record.time, 0x00021111u);
    ASSERT_TRUE(held.held);
    ASSERT_EQ(brondel::AssembleFrame(record, held), 0);
    EXPECT_EQ(record.broadcast, 1);
    EXPECT_EQ(record.master, 0x190);
    EXPECT_EQ(record.slave, 0x440);
    EXPECT_EQ(record.time, 0x00032222u);
    EXPECT_EQ(record.error, 0);
    EXPECT_FALSE(held.held);
    EXPECT_EQ(card_.fieldsLeft(), 0u);
}

// The register writes of the monitor commands and of the card restart after a card error,
// and the worker state they leave. The session runs in mode 1 (stop writes 1, run writes 5)
// with the trigger register 0x0809; the stored noise frame is 190 -> 440, length marked.
TEST_F(CaptureTest, MonitorCommandsAndCardRestartWriteTheirRegisters)
{
    const std::vector<PortWriteRecord> noiseValues = {
        {4, 0}, {6, 1}, {4, 1}, {6, 0x190}, {4, 2}, {6, 0x440}, {4, 3}, {6, 0xF}, {4, 4},
        {6, 2}, {4, 5}, {6, 0x60}, {4, 6}, {6, 0x21}, {4, 7}, {6, 0}, {4, 8}, {6, 0},
        {4, 9}, {6, 0}, {4, 10}, {6, 0}, {4, 11}, {6, 0}, {4, 12}, {6, 0}};
    const std::vector<PortWriteRecord> stopRun = {{0, 1}, {0, 5}};
    const std::vector<PortWriteRecord> trigger = {{2, 0x0809}};
    const std::vector<PortWriteRecord> clearPoint = {{4, 16}, {6, 0}};
    const std::vector<PortWriteRecord> armPoint = {{4, 16}, {6, 4}};  // the mark after length
    const auto join = [](std::initializer_list<std::vector<PortWriteRecord>> parts) {
        std::vector<PortWriteRecord> all;
        for (const auto &part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    using Step = std::function<void(brondel::Worker &)>;
    const Step start = [](brondel::Worker &w) { EXPECT_TRUE(brondel::HandleMonitorStart(w)); };
    const Step stop = [](brondel::Worker &w) { EXPECT_TRUE(brondel::HandleMonitorStop(w)); };
    const Step reinit = [](brondel::Worker &w) { EXPECT_TRUE(brondel::HandleReInit(w)); };
    const Step recover = [](brondel::Worker &w) { brondel::RecoverCard(w); };
    struct Case {
        const char *name;
        Step step;
        std::vector<std::int32_t> noiseSlots;  // the "Noise" action's events; empty = disabled
        bool sending;
        std::int32_t macroMode;
        std::vector<PortWriteRecord> writes;  // exactly, or as the first writes with `chipAfter`
        bool chipAfter;                       // the chip is released and set up after them
        bool monitoring;                      // afterwards
        bool starts = false;                  // waits for the start action, words cleared
    };
    const Case cases[] = {
        {"Monitor Start, no Noise action", start, {}, false, 0,
         join({stopRun, noiseValues, trigger, clearPoint}), false, true, true},
        {"Monitor Start arms an unconditional Noise action at once", start, {-1, -1, -1, -1},
         false, 0, join({stopRun, noiseValues, trigger, clearPoint, armPoint}), false, true, true},
        {"Monitor Start: the fifth slot does not count for Noise", start, {-1, -1, -1, -1, 2},
         false, 0, join({stopRun, noiseValues, trigger, clearPoint, armPoint}), false, true, true},
        {"Monitor Start: a Noise action with an event waits for it", start, {-1, 2}, false, 0,
         join({stopRun, noiseValues, trigger, clearPoint}), false, true, true},
        {"Monitor Stop leaves the card running", stop, {}, false, 0, {}, false, false},
        {"Re-initialise releases the chip, then stops and runs the card", reinit, {}, false, 0,
         {{12, 0}, {0, 1}, {0, 5}}, false, false},
        {"card restart: values only, the point is not touched", recover, {-1, -1, -1, -1},
         false, 0, join({stopRun, noiseValues, trigger}), false, true},
        {"card restart while sending sets the chip up again", recover, {}, true, 0,
         join({stopRun, noiseValues, trigger}), true, true},
        {"card restart in macro mode sets the chip up again", recover, {}, false, 1,
         join({stopRun, noiseValues, trigger}), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        FakePorts ports(card, 0);
        platform::SetPortIo(&ports);
        brondel::UseDirectPorts(0);
        CardSession session;
        session.mode = 1;
        session.triggerRegister = 0x0809;
        session.macroMode.store(c.macroMode);
        if (!c.noiseSlots.empty()) {
            EventAction &noise = session.actions[BQ_ACTION_NOISE];
            noise.enable = 1;
            noise.condition = 2;
            for (int k = 0; k < 5; ++k)
                noise.event[k] = k < static_cast<int>(c.noiseSlots.size()) ? c.noiseSlots[k] : -1;
        }
        for (EventAction &action : session.actions) {
            for (int k = 0; k < 5; ++k)
                action.satisfied[k] = 1;
            action.sequencePos = 3;
        }
        brondel::Worker worker(session);
        worker.capture.monitoring = true;
        worker.send.sending = c.sending;
        worker.capture.windowState = brondel::kWindowPassing;
        worker.capture.heldField = brondel::HeldField{true, 1, 0, 0x1234};
        FrameRecord &noise = worker.capture.noiseFrame;
        noise.broadcast = 1;
        noise.master = 0x190;
        noise.slave = 0x440;
        noise.control = 0xF;
        noise.size = 2;
        noise.data[0] = 0x60;
        noise.data[1] = 0x21;
        noise.broadcastMark = noise.masterMark = noise.slaveMark = noise.controlMark = ' ';
        noise.sizeMark = 'E';
        std::memset(noise.dataMark, ' ', 256);

        c.step(worker);
        const std::vector<PortWriteRecord> writes = card.writes();
        if (c.chipAfter) {
            ASSERT_GT(writes.size(), c.writes.size());
            EXPECT_EQ(std::vector<PortWriteRecord>(writes.begin(), writes.begin() + c.writes.size()),
                      c.writes);
            // ReleaseChip, then InitChip's own release and data access.
            EXPECT_EQ(writes[c.writes.size()], (PortWriteRecord{12, 0}));
            EXPECT_EQ(writes[c.writes.size() + 1], (PortWriteRecord{12, 0}));
            EXPECT_EQ(writes[c.writes.size() + 2], (PortWriteRecord{12, 2}));
        } else {
            EXPECT_EQ(writes, c.writes);
        }
        EXPECT_EQ(worker.capture.monitoring, c.monitoring);
        // A start field kept from the last frame goes with every card stop (all steps but
        // Monitor Stop, which writes nothing).
        EXPECT_EQ(worker.capture.heldField.held, c.writes.empty());
        // Only Monitor Start waits for the start action again and clears the working words
        // of all five actions.
        const bool started = c.starts;
        EXPECT_EQ(worker.capture.windowState,
                  started ? brondel::kWindowWaitingForStart : brondel::kWindowPassing);
        for (const EventAction &action : session.actions) {
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(action.satisfied[k], started ? 0 : 1);
            EXPECT_EQ(action.sequencePos, started ? 0 : 3);
        }
    }
}

TEST_F(CaptureTest, OverflowDuringAssembly)
{
    card_.pushFields({{1, 0, 0}, {0x123, 1, 0}});
    card_.setOverflow(true);
    FrameRecord record{};
    brondel::HeldField held;
    EXPECT_EQ(brondel::AssembleFrame(record, held), -2);
}

}  // namespace
