// The session: open and close, the worker's life, the posting operations and their
// refusals, the command dispatch, the version queries and the lifecycle faults, on the
// scripted fake card behind direct port access.

// Own
#include "cardsession.h"
#include "fakecard.h"
#include "frametext.h"
#include "testsupport.h"
#include "worker.h"

// Platform
#include "platform/clock.h"
#include "../support/testtime.h"
#include "platform/systemversion.h"

// Contracts
#include "zemtal.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <cstring>
#include <string>

namespace {

using brondeltest::CountingWindow;
using brondeltest::FakeCard;
using brondeltest::FakePorts;
using brondeltest::PortWriteRecord;
using brondeltest::ScopedEnv;
using brondeltest::WaitForNotification;

// Puts the fake card behind the platform's port access for each test. Members are built in order
// before SetUp runs: BRONDEL_CARD is already "ports" by then, and ports_ refers to card_, so card_
// has to stay declared ahead of it. Open() hands the address of window_ to the session, so a test
// must close that session before the fixture goes.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetPortIo(&ports_); }
    // Runs after a fatal assertion too, so neither the pointer to ports_, which dies with the
    // fixture, nor a leftover version override reaches the next test.
    void TearDown() override
    {
        platform::SetPortIo(nullptr);
        platform::ClearSystemVersionOverride();
    }

    // The default address is the one ports_ answers at. The result is null when opening fails;
    // otherwise the test owns the session and closes it.
    CardSession *Open(std::uint16_t ioBase = 0x260, std::int32_t mode = 1)
    {
        return BQ_Open(ioBase, mode, 0, 100, &window_.window, BQ_MSG_NOTIFY);
    }

    // Waits until the worker has written `value` to `offset`.
    bool WaitForWrite(std::uint16_t offset, std::uint16_t value, std::uint32_t timeoutMs = 20000)
    {
        // The elapsed time is an unsigned difference, so it stays right when the tick count wraps.
        // Each pass searches the whole log since the last clearLog, so an older write of the same
        // value ends the wait as well.
        const std::uint32_t start = platform::TickCount();
        while (platform::TickCount() - start <= velmoratest::ScaledMs(timeoutMs)) {
            for (const PortWriteRecord &w : card_.writesTo(offset)) {
                if (w.value == value)
                    return true;
            }
            platform::SleepMs(1);
        }
        return false;
    }

    ScopedEnv card_env_{"BRONDEL_CARD", "ports"};
    FakeCard card_;
    FakePorts ports_{card_, 0x260};
    CountingWindow window_;
};

TEST_F(SessionTest, OpenWritesTheInitialContentsAndPreparesTheCard)
{
    CardSession *session = Open();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->ioBase, 0x260);
    EXPECT_EQ(session->mode, 1);
    EXPECT_EQ(session->depth, 100);
    EXPECT_EQ(session->triggerRegister, 0x0001);
    for (const TriggerCondition &c : session->conditions) {
        EXPECT_EQ(c.frame.masterMark, ' ');
        EXPECT_EQ(c.frame.sizeMark, ' ');
        EXPECT_EQ(c.frame.dataMark[255], ' ');
        EXPECT_EQ(c.timingError, 0);
    }
    // An action starts disabled, in sequence mode (2), with its event slots empty (-1).
    for (const EventAction &a : session->actions) {
        EXPECT_EQ(a.enable, 0);
        EXPECT_EQ(a.condition, 2);
        for (std::int32_t slot : a.event)
            EXPECT_EQ(slot, -1);
    }
    EXPECT_EQ(session->sendFrames[25].sendCount, 0u);
    // The worker stops the card, releases the chip, runs it and writes the trigger register.
    ASSERT_TRUE(WaitForWrite(2, 0x0001));
    // The trigger write ends the start sequence, so once it was seen this copy holds all seven
    // writes. The pairs below are offset and value: after start-up, {0, 1} stops the card, {12, 0}
    // releases the chip, {0, 5} runs it and {2, 1} sets the trigger register.
    const std::vector<PortWriteRecord> writes = card_.writes();
    const std::vector<PortWriteRecord> expected = {{12, 0}, {0, 1}, {0, 5},  // start-up
                                                   {0, 1},  {12, 0}, {0, 5}, {2, 1}};
    // Fatal on purpose: with a shorter log, begin() + 7 would run past the end.
    ASSERT_GE(writes.size(), expected.size());
    EXPECT_EQ(std::vector<PortWriteRecord>(writes.begin(), writes.begin() + 7), expected);

    // Without this the exact comparison below would also see the opening writes. That comparison
    // follows BQ_Close with no wait, so it relies on the worker having finished when BQ_Close
    // returns.
    card_.clearLog();
    BQ_Close(session);
    // Ending: the chip released and the card stopped.
    EXPECT_EQ(card_.writes(), (std::vector<PortWriteRecord>{{12, 0}, {0, 1}}));
}

TEST_F(SessionTest, VersionQueries)
{
    CardSession *session = Open();
    ASSERT_NE(session, nullptr);
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    EXPECT_EQ(BQ_GetHWVer(session, &major, &minor), 1);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0x02);
    EXPECT_EQ(BQ_GetDllVer(session, &major, &minor), 1);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 4);
    // Two distinct fill values show that the failing query leaves both outputs untouched.
    std::uint8_t low = 0xAA;
    std::uint8_t high = 0xBB;
    EXPECT_EQ(BQ_GetDrvVer(session, &low, &high), 0);  // direct access: no driver
    EXPECT_EQ(low, 0xAA);
    EXPECT_EQ(high, 0xBB);
    BQ_Close(session);
}

TEST_F(SessionTest, OpenFails)
{
    EXPECT_EQ(Open(0x300), nullptr);  // nothing answers there
    {
        platform::OverrideSystemVersion(
            platform::SystemVersion{4, 0, platform::SystemFamily::WindowsNT});
        EXPECT_EQ(Open(), nullptr);  // NT 4.0 even with a card present
        // Cleared here and not left to TearDown, or the opens below would fail for the system
        // version instead of their own reason.
        platform::ClearSystemVersionOverride();
    }
    {
        // Hides the fixture's "ports" setting for this block; its destructor puts "ports" back, so
        // the last case reaches the fake card again.
        ScopedEnv unknown("BRONDEL_CARD", "floppy");
        EXPECT_EQ(Open(), nullptr);
    }
    // Has to come last, because the fake card keeps these status bits for the rest of the test.
    card_.setStatusBits(0);
    EXPECT_EQ(Open(), nullptr);  // no version bits
}

TEST_F(SessionTest, PostingOperationsAndTheirRefusals)
{
    CardSession *session = Open();
    ASSERT_NE(session, nullptr);
    FrameRecord frame{};
    // Valid indexes run from 0 to 25, so 25 is the last one taken, and 26 and -1 are the nearest
    // refusals.
    EXPECT_NE(BQ_FrameStart(session, 25, 1), 0);
    EXPECT_EQ(BQ_FrameStart(session, 26, 1), 0);
    EXPECT_EQ(BQ_FrameStart(session, -1, 1), 0);
    EXPECT_EQ(BQ_Send(session, &frame), 0);  // outside macro mode
    EXPECT_EQ(BQ_MacStart(session), 1);
    EXPECT_NE(BQ_Send(session, &frame), 0);
    EXPECT_EQ(BQ_MacStop(session), 1);
    EXPECT_EQ(BQ_Send(session, &frame), 0);
    // A nonzero result says that the command was accepted, not that the card carried it out.
    // Failures of that kind would show up in the notifications drained below.
    EXPECT_NE(BQ_MonStart(session), 0);
    EXPECT_NE(BQ_MonStop(session), 0);
    EXPECT_NE(BQ_ReInit(session), 0);
    EXPECT_NE(BQ_SetTrigger(session, 0, 1), 0);
    EXPECT_NE(BQ_EnableTrigger(session, 0), 0);
    EXPECT_NE(BQ_DisableTrigger(session, 0), 0);
    EXPECT_NE(BQ_SetError(session, &frame, 1), 0);
    EXPECT_NE(BQ_FrameStop(session), 0);
    EXPECT_NE(BQ_SetMadr(session, 0x111), 0);
    // Nothing above fails on the card: no notification 3.
    const auto notes = brondeltest::DrainNotifications(session, 200);
    for (const auto &note : notes)
        EXPECT_NE(note.code, BQ_NOTE_FAILED);
    // A failing command can end the worker, so the flag confirms that it outlived the whole list.
    EXPECT_TRUE(session->workerActive.load());
    BQ_Close(session);
}

// The low byte holds the input levels and the high byte the enable bits, input n at bits n and 8 +
// n. From 0x0001 after open, level 1 on input 3 gives 0x0009 and enabling it 0x0809; disabling
// returns to 0x0009. Clearing input 0 leaves 0x0008, and enabling input 7 gives 0x8008.
TEST_F(SessionTest, TriggerRegisterExample)
{
    CardSession *session = Open();
    ASSERT_NE(session, nullptr);
    BQ_SetTrigger(session, 3, 1);
    BQ_EnableTrigger(session, 3);
    EXPECT_TRUE(WaitForWrite(2, 0x0809));
    BQ_DisableTrigger(session, 3);
    EXPECT_TRUE(WaitForWrite(2, 0x0009));
    BQ_SetTrigger(session, 0, 0);
    EXPECT_TRUE(WaitForWrite(2, 0x0008));
    BQ_EnableTrigger(session, 8);  // beyond the eight inputs: no bit changes
    // Commands are handled in order, so the 0x8008 awaited below also proves that neither
    // out-of-range call changed a bit.
    BQ_SetTrigger(session, 40, 1);
    BQ_EnableTrigger(session, 7);
    EXPECT_TRUE(WaitForWrite(2, 0x8008));
    BQ_Close(session);
}

TEST_F(SessionTest, SetErrorImmediateOnePostsFourAnyOtherSeven)
{
    CardSession *session = Open();
    ASSERT_NE(session, nullptr);
    FrameRecord noise{};
    noise.broadcastMark = noise.masterMark = noise.controlMark = noise.sizeMark = ' ';
    std::memset(noise.dataMark, ' ', sizeof noise.dataMark);
    // The only marked field. It decides where an immediate load stops: registers 0 and 1 come
    // before the slave address, which belongs in register 2.
    noise.slaveMark = 'E';
    noise.master = 0x123;
    // Code 7 loads the values only; code 4 loads up to the marked field and sets the point.
    BQ_SetError(session, &noise, 2);
    // Level 1 on input 1 turns 0x0001 into 0x0003. Once that value is written, the noise writes of
    // the command before it are complete.
    BQ_SetTrigger(session, 1, 1);  // a marker after the command
    ASSERT_TRUE(WaitForWrite(2, 0x0003));
    auto writes = card_.noiseWrites();
    ASSERT_EQ(writes.size(), 13u);
    EXPECT_EQ(writes[1], (std::pair<std::uint16_t, std::uint16_t>{1, 0x123}));
    // Needed for the wait below as well as for the exact list: 0x0001 was already written at open
    // and would end the wait at once.
    card_.clearLog();
    BQ_SetError(session, &noise, 1);
    BQ_SetTrigger(session, 1, 0);
    ASSERT_TRUE(WaitForWrite(2, 0x0001));
    writes = card_.noiseWrites();
    // The load stops ahead of the slave address, then register 16 receives error point 1.
    EXPECT_EQ(writes, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                          {0, 0}, {1, 0x123}, {16, 1}}));
    BQ_Close(session);
}

TEST(CommandDispatch, EveryCodeOneToFourteenHasAHandler)
{
    for (std::int32_t code = 1; code <= 14; ++code)
        EXPECT_NE(brondel::HandlerFor(code), nullptr) << code;
    // Covers both edges of the valid range, a negative code and the largest 32-bit value, which
    // must all give null and not index past the handlers.
    for (std::int32_t code : {0, -1, 15, 16, 1000, 0x7FFFFFFF})
        EXPECT_EQ(brondel::HandlerFor(code), nullptr) << code;
}

TEST_F(SessionTest, UnknownCommandEndsTheWorkerWithNotificationThree)
{
    // Each code needs a session of its own, since the worker does not survive it.
    for (std::int32_t code : {0, 15, -7}) {
        CardSession *session = Open();
        ASSERT_NE(session, nullptr);
        // Posted straight to the channel, past the BQ_ functions, to get a code outside 1 to 14 to
        // the worker.
        CommandMessage message{};
        message.code = code;
        ASSERT_NE(PostCommand(session->channel, &message, sizeof message), 0);
        EXPECT_EQ(WaitForNotification(session, BQ_NOTE_FAILED).code, BQ_NOTE_FAILED) << code;
        // The notification can arrive before the worker has cleared its flag, so the refusals are
        // tested after the flag falls or the time runs out.
        const std::uint32_t start = platform::TickCount();
        while (session->workerActive.load() && platform::TickCount() - start < velmoratest::ScaledMs(20000))
            platform::SleepMs(1);
        // Posting after the worker ended returns 0 and queues nothing.
        EXPECT_EQ(BQ_MonStart(session), 0);
        EXPECT_EQ(BQ_SetMadr(session, 0x100), 0);
        EXPECT_EQ(BQ_FrameStart(session, 0, 1), 0);
        FrameRecord scratch{};
        EXPECT_EQ(BQ_RecvFrom(session, &scratch), -1);
        // At least one and not exactly one, because window_ keeps counting over all three rounds.
        EXPECT_GE(window_.posts.load(), 1);
        EXPECT_EQ(window_.lastMessage.load(), BQ_MSG_NOTIFY);
        BQ_Close(session);
    }
}

TEST_F(SessionTest, QuitBeforeStartEndsWithoutTouchingTheCard)
{
    // This is also how a failed open stops the worker it had started.
    CardSession session;
    // Set by hand, since this session does not come from BQ_Open.
    session.mode = 1;
    ASSERT_TRUE(brondel::StartWorker(session));
    EXPECT_TRUE(session.workerActive.load());
    // Must finish the thread before returning: the session lives on the stack and the worker uses
    // it.
    brondel::EndWorker(session);
    EXPECT_FALSE(session.workerActive.load());
    EXPECT_EQ(session.workerThread, nullptr);
    EXPECT_TRUE(card_.writes().empty());
    EXPECT_EQ(card_.statusReads(), 0u);
}

TEST_F(SessionTest, CloseWithCommandsInFlight)
{
    CardSession *session = Open();
    ASSERT_NE(session, nullptr);
    // Posts up to 400 commands against a depth of 100, so the results are not checked; what counts
    // is that work is pending when BQ_Close is called.
    for (int i = 0; i < 200; ++i) {
        BQ_MonStart(session);
        BQ_SetTrigger(session, i % 8, i % 2);
    }
    EXPECT_EQ(BQ_Close(session), 1);
    // The worker has ended: nothing touches the card any more.
    const std::size_t reads = card_.statusReads();
    const std::vector<PortWriteRecord> writes = card_.writes();
    // Gives a worker that was still running time to show itself in the counts.
    platform::SleepMs(20);
    EXPECT_EQ(card_.statusReads(), reads);
    EXPECT_EQ(card_.writes().size(), writes.size());
    // A later open works on a fresh session.
    session = Open();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(BQ_Close(session), 1);
}

TEST_F(SessionTest, FrameFontLivesFromOpenToClose)
{
    struct FontProbe {
        const FrameFontDescription *selected = nullptr;
        int selects = 0;
    } probe;
    DrawContext dc{};
    dc.context = &probe;
    // Captures nothing and reaches the probe through the context pointer. Returning the previous
    // font lets the drawing code put it back, which makes two selects per drawing.
    dc.selectFont = [](void *c, const FrameFontDescription *font) {
        auto *p = static_cast<FontProbe *>(c);
        ++p->selects;
        const FrameFontDescription *old = p->selected;
        p->selected = font;
        return old;
    };
    FrameRecord record{};
    std::int32_t x = 0;
    std::int32_t y = 0;

    CardSession *session = Open();
    ASSERT_NE(session, nullptr);
    const FrameFontDescription *font = brondel::FrameFont();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->face, "Terminal");
    EXPECT_EQ(font->cellHeight, 16);
    EXPECT_EQ(font->width, 0);
    EXPECT_EQ(font->fixedPitch, 1);
    BQ_DrawFrameText(&record, &dc, 6400, 12, &x, &y, 0);
    EXPECT_EQ(probe.selects, 2);           // selected, then the old one back
    EXPECT_EQ(probe.selected, nullptr);    // restored

    // The font belongs to the library and not to one session, so a null close removes it while the
    // open session's worker carries on.
    EXPECT_EQ(BQ_Close(nullptr), 0);       // deletes the font, nothing else
    EXPECT_EQ(brondel::FrameFont(), nullptr);
    EXPECT_TRUE(session->workerActive.load());
    // Drawing without a font must still return, and it selects nothing.
    probe.selects = 0;
    BQ_DrawFrameText(&record, &dc, 6400, 12, &x, &y, 0);
    EXPECT_EQ(probe.selects, 0);
    BQ_Close(session);
}

}  // namespace
