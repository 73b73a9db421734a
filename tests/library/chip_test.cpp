// The port layer, the chip register protocol, the named card operations and the start-up,
// against the scripted fake register file.

// Own
#include "cardsession.h"
#include "chip.h"
#include "fakecard.h"
#include "port.h"
#include "transmit.h"

// Platform
#include "platform/clock.h"
#include "platform/systemversion.h"

// Test
#include <gtest/gtest.h>

// Standard library
#include <memory>
#include <optional>
#include <vector>

namespace {

using brondel::PortMode;
using brondeltest::ChipOp;
using brondeltest::FakeCard;
using brondeltest::FakeDevice;
using brondeltest::FakePorts;
using brondeltest::PortWriteRecord;
using platform::SystemFamily;
using platform::SystemVersion;

// Each test starts with direct port access at 0x260, answered by the fixture's own simulated card.
// A test that wants the driver or another system version sets that up itself and leaves the
// undoing to TearDown.
class ChipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetPortIo(&ports_);
        brondel::UseDirectPorts(0x260);
    }
    // The port I/O, the device provider and the version override are process-wide, so they are
    // reset here instead of in the tests. That way they are also undone when an ASSERT leaves a
    // test early, and the next test does not inherit them.
    void TearDown() override
    {
        brondel::ClosePort();
        platform::SetPortIo(nullptr);
        platform::SetDeviceProvider({});
        platform::ClearSystemVersionOverride();
    }

    // Must stay declared before ports_, which is constructed from it; members are initialised in
    // the order of declaration.
    FakeCard card_;
    FakePorts ports_{card_, 0x260};
};

// One system version and what StartCard makes of it. An empty version stands for a failed query.
// The mode is compared only where starts is true, so in the refused rows its value has no effect.
struct VersionCase {
    const char *name;
    std::optional<SystemVersion> version;
    bool starts;
    PortMode mode;
};

const VersionCase kVersionCases[] = {
    {"query fails", std::nullopt, true, PortMode::Direct},
    {"4.0 9x", SystemVersion{4, 0, SystemFamily::Windows9x}, true, PortMode::Direct},
    {"4.0 NT", SystemVersion{4, 0, SystemFamily::WindowsNT}, false, PortMode::Direct},
    {"4.10 9x", SystemVersion{4, 10, SystemFamily::Windows9x}, true, PortMode::Driver},
    {"4.90 9x", SystemVersion{4, 90, SystemFamily::Windows9x}, true, PortMode::Driver},
    {"4.10 NT", SystemVersion{4, 10, SystemFamily::WindowsNT}, false, PortMode::Direct},
    {"5.0 NT", SystemVersion{5, 0, SystemFamily::WindowsNT}, true, PortMode::Driver},
    {"5.0 9x", SystemVersion{5, 0, SystemFamily::Windows9x}, false, PortMode::Direct},
    {"5.1 NT", SystemVersion{5, 1, SystemFamily::WindowsNT}, true, PortMode::Driver},
    {"5.1 9x", SystemVersion{5, 1, SystemFamily::Windows9x}, true, PortMode::Driver},
    {"3.51 NT", SystemVersion{3, 51, SystemFamily::WindowsNT}, false, PortMode::Direct},
    {"6.0 NT", SystemVersion{6, 0, SystemFamily::WindowsNT}, false, PortMode::Direct},
    {"5.2 NT", SystemVersion{5, 2, SystemFamily::WindowsNT}, false, PortMode::Direct},
};

TEST_F(ChipTest, StartCardChoosesTheAccessBySystemVersion)
{
    // Needed for the rows that expect PortMode::Driver, which have to reach the same card through
    // a device.
    brondeltest::InstallFakeDevice(card_);
    for (const VersionCase &c : kVersionCases) {
        platform::OverrideSystemVersion(c.version);
        // Puts the access back to direct before each row, so a Driver result must come from this
        // StartCard and not from the row before.
        brondel::UseDirectPorts(0x260);
        CardSession session;
        session.ioBase = 0x260;
        session.mode = 1;
        EXPECT_EQ(brondel::StartCard(session), c.starts) << c.name;
        if (c.starts) {
            EXPECT_EQ(brondel::CurrentPortMode(), c.mode) << c.name;
            EXPECT_EQ(session.hwVersionMajor, 1) << c.name;
            EXPECT_EQ(session.hwVersionMinor, 0x02) << c.name;
        }
        brondel::ClosePort();
    }
}

// Compares the complete list of port writes, in order. After the 0 to offset 12, offset 0 gets the
// mode and then the mode with 4 added: mode 2 gives 2, then 6. A start that fails must not have
// written anything.
TEST_F(ChipTest, StartCardProbesReleasesAndRuns)
{
    platform::OverrideSystemVersion(SystemVersion{4, 0, SystemFamily::Windows9x});
    struct Case {
        std::uint16_t ioBase;
        std::uint16_t statusBits;
        std::int32_t mode;
        bool starts;
        std::vector<PortWriteRecord> writes;
    };
    const Case cases[] = {
        {0x260, 0x0210, 1, true, {{12, 0}, {0, 1}, {0, 5}}},
        {0x260, 0x0210, 2, true, {{12, 0}, {0, 2}, {0, 6}}},
        {0x260, 0x0210, 3, true, {{12, 0}}},     // mode 3 leaves the mode register alone
        {0x260, 0x0010, 0, true, {{12, 0}, {0, 0}, {0, 4}}},
        {0x260, 0x0000, 1, false, {}},           // no version bits: no card
        {0x300, 0x0210, 1, false, {}},           // nothing at 300h answers: 0xFFFF
    };
    // A new card for each row, because writes() is compared as a whole and must not contain the
    // writes of earlier rows.
    for (const Case &c : cases) {
        FakeCard card;
        card.setStatusBits(c.statusBits);
        FakePorts ports(card, 0x260);
        platform::SetPortIo(&ports);
        CardSession session;
        session.ioBase = c.ioBase;
        session.mode = c.mode;
        EXPECT_EQ(brondel::StartCard(session), c.starts) << c.ioBase << " " << c.mode;
        EXPECT_EQ(card.writes(), c.writes) << c.ioBase << " " << c.mode;
        // The local ports object ends with this iteration, so the global pointer goes back to the
        // fixture's.
        platform::SetPortIo(&ports_);
    }
}

TEST_F(ChipTest, DriverAnswersFromBytesTwoAndThreeAndIgnoresIoBase)
{
    platform::OverrideSystemVersion(SystemVersion{5, 1, SystemFamily::WindowsNT});
    brondeltest::InstallFakeDevice(card_);
    // The request log is static and shared by the fake devices, so it is emptied before the
    // offsets are compared exactly.
    FakeDevice::clearRequests();
    CardSession session;
    session.ioBase = 0x300;
    session.mode = 1;
    ASSERT_TRUE(brondel::StartCard(session));
    EXPECT_EQ(brondel::PortBase(), 0);
    EXPECT_EQ(session.hwVersionMajor, 1);
    EXPECT_EQ(session.hwVersionMinor, 0x02);
    EXPECT_EQ(brondel::PortRead(20), 0);  // an empty field buffer's time
    // Offset 10 is the probe, 12, 0, 0 are the same three writes that direct access makes in mode
    // 1, and 20 is the read just above.
    EXPECT_EQ(FakeDevice::requestedOffsets(), (std::vector<std::uint16_t>{10, 12, 0, 0, 20}));
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    EXPECT_EQ(brondel::DriverVersion(&low, &high), 1);
    EXPECT_EQ(low, 0x34);
    EXPECT_EQ(high, 0x12);
}

// SetUp has left the access direct, so there is no driver to ask. The result is 0 and both bytes
// keep the marker values they were given.
TEST_F(ChipTest, DriverVersionWithDirectAccessStoresNothing)
{
    std::uint8_t low = 0x55;
    std::uint8_t high = 0x66;
    EXPECT_EQ(brondel::DriverVersion(&low, &high), 0);
    EXPECT_EQ(low, 0x55);
    EXPECT_EQ(high, 0x66);
}

TEST_F(ChipTest, ModeThreeRunsNothing)
{
    brondel::CardRun(3);
    brondel::CardStop(3);
    brondel::CardRun(-1);
    EXPECT_TRUE(card_.writesTo(0).empty());
    brondel::CardRun(2);
    brondel::CardStop(2);
    // The log still covers the earlier calls, so exactly two entries also confirm that modes 3 and
    // -1 wrote nothing. Running mode 2 writes 2 + 4 = 6; stopping writes the plain 2.
    EXPECT_EQ(card_.writesTo(0), (std::vector<PortWriteRecord>{{0, 6}, {0, 2}}));
}

TEST_F(ChipTest, InitChipSequenceForOwnAddress111InModeOne)
{
    // The chip's own set-up takes two polls.
    card_.setChipRegister(0x18, {0x00, 0x02, 0x02, 0x00});
    // The first scripted value, 0x00, answers the check made before register 0x00 is written. The
    // two 0x02 values then hold the set-up back, and the final 0x00 lets it go on.
    brondel::InitChip(0x111, 1);
    const std::vector<PortWriteRecord> writes = card_.writes();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0], (PortWriteRecord{12, 0}));
    EXPECT_EQ(writes[1], (PortWriteRecord{12, 2}));
    // Every access is a select followed by one read or write. The list is compared entry by entry,
    // so an extra poll or two swapped writes fail the test.
    const std::vector<ChipOp> expected = {
        {ChipOp::Select, 0x18, 0}, {ChipOp::Read, 0x18, 0x00},
        {ChipOp::Select, 0x00, 0}, {ChipOp::Write, 0x00, 0x00},
        {ChipOp::Select, 0x18, 0}, {ChipOp::Read, 0x18, 0x02},
        {ChipOp::Select, 0x18, 0}, {ChipOp::Read, 0x18, 0x02},
        {ChipOp::Select, 0x18, 0}, {ChipOp::Read, 0x18, 0x00},
        {ChipOp::Select, 0x20, 0}, {ChipOp::Write, 0x20, 0x15},
        {ChipOp::Select, 0x30, 0}, {ChipOp::Write, 0x30, 0x11},
        {ChipOp::Select, 0x10, 0}, {ChipOp::Write, 0x10, 0x83},
        {ChipOp::Select, 0x40, 0}, {ChipOp::Write, 0x40, 0xF0},
        {ChipOp::Select, 0x50, 0}, {ChipOp::Write, 0x50, 0xFF},
        {ChipOp::Select, 0x60, 0}, {ChipOp::Write, 0x60, 0x7F},
        {ChipOp::Select, 0x10, 0}, {ChipOp::Write, 0x10, 0x20},
        {ChipOp::Select, 0x00, 0}, {ChipOp::Write, 0x00, 0x10},
    };
    EXPECT_EQ(card_.chipOps(), expected);
}

// Register 0x20 takes the address's low four bits in its upper half, then the mode shifted left by
// two, plus 1; register 0x30 takes the upper eight bits. For 0xFFF in mode 2 that is 0xF0 + 8 + 1
// = 0xF9, and 0xFF.
TEST_F(ChipTest, InitChipAddressAndModeBits)
{
    struct Case {
        std::uint16_t address;
        std::int32_t mode;
        std::uint8_t low, high;
    };
    const Case cases[] = {{0x111, 1, 0x15, 0x11}, {0xFFF, 2, 0xF9, 0xFF}, {0x000, 0, 0x01, 0x00},
                          {0x1F1, 0, 0x11, 0x1F}};
    for (const Case &c : cases) {
        // The card is shared by all rows, so without this the filter below would also pick up the
        // previous row's address writes.
        card_.clearLog();
        brondel::InitChip(c.address, c.mode);
        std::vector<std::pair<std::uint8_t, std::uint8_t>> own;
        for (const auto &w : card_.chipWrites()) {
            if (w.first == 0x20 || w.first == 0x30)
                own.push_back(w);
        }
        EXPECT_EQ(own, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0x20, c.low},
                                                                           {0x30, c.high}}))
            << c.address;
    }
}

TEST_F(ChipTest, WaitChipIdleWaitsForBothBusyBits)
{
    // 0x08 and 0x40 each mean busy, alone or together as 0x48. 0x01 has neither bit and ends the
    // wait, though it is not zero.
    card_.setChipRegister(0x18, {0x08, 0x40, 0x48, 0x01});
    EXPECT_TRUE(brondel::WaitChipIdle());
    EXPECT_EQ(card_.chipOps().size(), 8u);  // four select-and-read rounds
}

TEST_F(ChipTest, WaitChipIdleGivesUpAfterTheTimeOut)
{
    // The last scripted value keeps being returned, so this one value leaves the chip busy for
    // good. The test therefore runs for the full time-out.
    card_.setChipRegister(0x18, {0x08});
    const std::uint32_t start = platform::TickCount();
    EXPECT_FALSE(brondel::WaitChipIdle());
    EXPECT_GE(platform::TickCount() - start, 1000u);
}

// On a time-out the caller's byte must stay as it was. The second read succeeds without a new
// select, so the failed one has not lost the chosen register.
TEST_F(ChipTest, ReadChipDataTimeOutLeavesTheByte)
{
    card_.setChipRegister(0x18, {0x33});
    brondel::SelectChipRegister(0x18);
    card_.setChipReady(false);
    std::uint8_t byte = 0x77;
    EXPECT_FALSE(brondel::ReadChipData(byte));
    EXPECT_EQ(byte, 0x77);
    card_.setChipReady(true);
    EXPECT_TRUE(brondel::ReadChipData(byte));
    EXPECT_EQ(byte, 0x33);
}

// The chip's event register as PollChipEvent reads it while frames are sent or the macro
// engine drives the card: scripts of the chip status (bit 0: an event), the event register
// and status 2 (bit 4: the frame is not for this unit).
TEST_F(ChipTest, ChipEventsByTheirCodes)
{
    // The three vectors are successive answers of their registers, the last one repeating. In the
    // first "between events" row the status runs 1, 0, 0, 1 while the event goes 4, 4, 4, 6: four
    // status reads, two acknowledges, and the frame is taken.
    struct Case {
        const char *name;
        std::vector<std::uint8_t> status, event, status2;
        int result, rbfFull, stopped;
        std::size_t statusReads;  // of the chip status: how long the poll waited
        std::size_t acknowledged;  // event acknowledges written
    };
    const Case cases[] = {
        {"no event", {0x00}, {6}, {0x00}, 0, 0, 0, 1, 0},
        {"a frame for this unit", {0x01}, {6}, {0x00}, 1, 0, 0, 1, 1},
        {"a broadcast frame", {0x01}, {10}, {0x00}, 1, 0, 0, 1, 1},
        {"a frame for another unit", {0x01}, {6}, {0x10}, 0, 0, 0, 1, 1},
        {"transmission done is no received frame", {0x01}, {3}, {0x00}, 0, 0, 0, 1, 1},
        {"receive buffer full", {0x01}, {5}, {0x00}, 0, 1, 0, 1, 1},
        {"receive buffer full, broadcast", {0x01}, {9}, {0x00}, 0, 1, 0, 1, 1},
        {"receive stopped 7", {0x01}, {7}, {0x00}, 0, 0, 1, 1, 1},
        {"receive stopped 12", {0x01}, {12}, {0x00}, 0, 0, 1, 1, 1},
        // Between events (4 and 8) the chip is waited for until it reports the next event
        // or its event register moves on; the frame that follows is then taken.
        {"between events (4) until the next event", {0x01, 0x00, 0x00, 0x01}, {4, 4, 4, 6},
         {0x00}, 1, 0, 0, 4, 2},
        {"between events (8) until the register moves on", {0x01, 0x00, 0x00}, {8, 8, 8, 6},
         {0x00}, 1, 0, 0, 4, 2},
        {"between events, then no frame", {0x01, 0x00, 0x01}, {4, 4, 3}, {0x00}, 0, 0, 0, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        FakePorts ports(card, 0x260);
        platform::SetPortIo(&ports);
        brondel::UseDirectPorts(0x260);
        card.setChipRegister(brondel::chipreg::kStatus, c.status);
        card.setChipRegister(brondel::chipreg::kEvent, c.event);
        card.setChipRegister(brondel::chipreg::kStatus2, c.status2);
        // Started at -1, a value the poll is not expected to give, so the zeros below show that
        // both outputs are written even when there is no event.
        int rbfFull = -1, stopped = -1;
        EXPECT_EQ(brondel::PollChipEvent(rbfFull, stopped), c.result);
        EXPECT_EQ(rbfFull, c.rbfFull);
        EXPECT_EQ(stopped, c.stopped);
        std::size_t statusReads = 0;
        for (const ChipOp &op : card.chipOps())
            if (op.kind == ChipOp::Read && op.chipRegister == brondel::chipreg::kStatus)
                ++statusReads;
        EXPECT_EQ(statusReads, c.statusReads);
        std::size_t acknowledged = 0;
        // Only writes of this value count, since offset 12 also receives others, such as the 0 and
        // 2 of InitChip.
        for (const PortWriteRecord &w : card.writesTo(12))
            if (w.value == brondel::kChipEventSeen)
                ++acknowledged;
        EXPECT_EQ(acknowledged, c.acknowledged);
    }
}

// A chip that stays between events is given up after the time-out, and no frame is taken.
TEST_F(ChipTest, ChipBetweenEventsIsGivenUpAfterTheTimeOut)
{
    // After the first read the status stays 0 and the event stays 4, so neither condition that
    // ends the wait can come about.
    card_.setChipRegister(brondel::chipreg::kStatus, {0x01, 0x00});
    card_.setChipRegister(brondel::chipreg::kEvent, {4});
    int rbfFull = -1, stopped = -1;
    const std::uint32_t start = platform::TickCount();
    EXPECT_EQ(brondel::PollChipEvent(rbfFull, stopped), 0);
    // Unsigned subtraction keeps the elapsed time right even if the tick counter wraps during the
    // wait.
    EXPECT_GE(platform::TickCount() - start, brondel::kCardTimeoutMs);
    EXPECT_EQ(rbfFull, 0);
    EXPECT_EQ(stopped, 0);
}

TEST_F(ChipTest, FieldAvailableFollowsTheEmptyBit)
{
    // The fixture's card is new and holds no field, so the answer must be no before the push;
    // otherwise the second check would prove nothing.
    EXPECT_FALSE(brondel::FieldAvailable());
    card_.pushField(1, 0, 0);
    EXPECT_TRUE(brondel::FieldAvailable());
}

}  // namespace
