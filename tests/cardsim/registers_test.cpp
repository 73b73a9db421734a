// The card's register file, chip access protocol, driver requests and adapters.
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "cardaccess.h"
#include "cardsim/simcard.h"
#include "platform/device.h"
#include "platform/ports.h"

namespace cardsim {
namespace {

using testing::CardAccess;

const char *QuietBus = "mode 1\n";

std::shared_ptr<SimCard> Quiet(ClockMode clock = ClockMode::Deterministic)
{
    std::string error;
    auto card = testing::MakeCard(QuietBus, &error, clock);
    EXPECT_TRUE(card) << error;
    return std::shared_ptr<SimCard>(std::move(card));
}

TEST(CardRegisters, StatusCarriesVersionAndIdleBits)
{
    auto card = Quiet();
    const std::uint16_t s = card->readRegister(reg::Status);
    EXPECT_EQ((s >> 4) & 0xF, 1);          // hardware major
    EXPECT_EQ((s >> 8) & 0xFF, 0x02);      // hardware minor
    EXPECT_TRUE(s & status::ChipReady);
    EXPECT_TRUE(s & status::BufferEmpty);
    EXPECT_FALSE(s & status::Overflow);
}

TEST(CardRegisters, AnswersOnlyAtItsBase)
{
    auto card = Quiet();
    EXPECT_EQ(card->portIn(0x260 + 10) & 0xFFF0, status::HardwareVersion);
    EXPECT_EQ(card->portIn(0x300 + 10), 0xFFFF);
    EXPECT_EQ(card->portIn(0x25E), 0xFFFF);
    EXPECT_EQ(card->portIn(0x260 + 22), 0xFFFF);
    card->portOut(0x300, 6);  // another base: ignored
    EXPECT_EQ(card->modeRegister(), 0);
    card->portOut(0x260, 5);
    EXPECT_EQ(card->modeRegister(), 5);

    SimOptions o;
    o.scenarioPath = "";
    o.ioBase = 0x300;
    auto other = SimCard::create(o, nullptr);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->portIn(0x260 + 10), 0xFFFF);
    EXPECT_EQ(other->portIn(0x300 + 10) & 0xFFF0, status::HardwareVersion);
}

TEST(CardRegisters, WritableRegistersKeepTheirValues)
{
    auto card = Quiet();
    card->writeRegister(reg::Mode, 6);
    card->writeRegister(reg::ExtTrigger, 0x0809);
    card->writeRegister(reg::NoiseIndex, 3);
    card->writeRegister(reg::NoiseValue, 0xF);
    card->writeRegister(reg::NoiseIndex, 16);
    card->writeRegister(reg::NoiseValue, 4);
    EXPECT_EQ(card->modeRegister(), 6);
    EXPECT_EQ(card->triggerRegister(), 0x0809);
    EXPECT_EQ(card->noiseRegister(3), 0xF);
    EXPECT_EQ(card->noiseRegister(16), 4);
    EXPECT_EQ(card->noiseRegister(2), 0);
}

TEST(ChipAccess, ReadyBitDropsForAnAccessAndReturnsOnTheNextStatusRead)
{
    auto card = Quiet();
    card->writeRegister(reg::ChipAccess, 3);
    card->writeRegister(reg::ChipPort, 0x18);
    EXPECT_FALSE(card->readRegister(reg::Status) & status::ChipReady);
    EXPECT_TRUE(card->readRegister(reg::Status) & status::ChipReady);
    // Released: the chip port does nothing.
    card->writeRegister(reg::ChipAccess, 0);
    card->writeRegister(reg::ChipPort, 0x20);
    EXPECT_TRUE(card->readRegister(reg::Status) & status::ChipReady);
}

TEST(ChipAccess, InitChipSetsOwnAddressAndModeAndRuns)
{
    struct Case {
        std::uint16_t address;
        unsigned mode;
        std::uint8_t reg20, reg30;
    } cases[] = {
        {0x111, 1, 0x15, 0x11},
        {0x1F1, 0, 0x11, 0x1F},
        {0xABC, 2, 0xC9, 0xAB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        auto card = Quiet();
        CardAccess a(*card);
        const int busyReads = a.initChip(c.address, c.mode);
        EXPECT_GE(busyReads, 1);  // bit 1 showed the set-up before it cleared
        EXPECT_LT(busyReads, 100);
        EXPECT_EQ(card->chipRegister(0x20), c.reg20);
        EXPECT_EQ(card->chipRegister(0x30), c.reg30);
        EXPECT_EQ(card->chipOwnAddress(), c.address);
        EXPECT_EQ(card->chipRegister(0x40), 0xF0);
        EXPECT_EQ(card->chipRegister(0x50), 0xFF);
        EXPECT_EQ(card->chipRegister(0x60), 0x7F);
        EXPECT_EQ(card->chipRegister(0x10), 0x20);
        EXPECT_EQ(card->chipRegister(0x00), 0x10);
        EXPECT_EQ(a.readChip(0x18) & 0x4B, 0);  // idle: no event, no set-up, not busy
    }
}

TEST(ChipAccess, DataPortReadsBackWhatASelectedRegisterHolds)
{
    auto card = Quiet();
    CardAccess a(*card);
    a.writeChip(0x40, 0x30);
    a.select(0x40);
    // A data access to a writable register writes it; the port shows the written value.
    a.writeData(0x50);
    EXPECT_EQ(card->readRegister(reg::ChipPort) & 0xFF, 0x50);
    EXPECT_EQ(card->chipRegister(0x40), 0x50);
}

TEST(DriverRequests, PortReadAnswersInBytesTwoAndThree)
{
    auto card = Quiet();
    std::uint8_t in[6] = {10, 0, 0xAA, 0xAA, 0xAA, 0xAA};
    std::uint8_t out[6] = {0x55, 0x55, 0, 0, 0x55, 0x55};
    ASSERT_TRUE(card->driverRequest(RequestPortRead, in, 6, out, 6));
    std::uint16_t value;
    std::memcpy(&value, out + 2, 2);
    EXPECT_EQ(value & 0xFFF0, status::HardwareVersion);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(out[1], 0x55);
}

TEST(DriverRequests, PortWriteTakesTheValueFromBytesFourAndFive)
{
    auto card = Quiet();
    const std::uint8_t in[6] = {2, 0, 0xFF, 0xFF, 0x09, 0x08};
    std::uint8_t out[6] = {};
    ASSERT_TRUE(card->driverRequest(RequestPortWrite, in, 6, out, 6));
    EXPECT_EQ(card->triggerRegister(), 0x0809);
}

TEST(DriverRequests, VersionAndRefusals)
{
    auto card = Quiet();
    std::uint8_t version[2] = {};
    ASSERT_TRUE(card->driverRequest(RequestDriverVersion, version, 2, version, 2));
    EXPECT_EQ(version[0], DriverVersionLow);
    EXPECT_EQ(version[1], DriverVersionHigh);

    std::uint8_t buf[6] = {};
    EXPECT_FALSE(card->driverRequest(0x222008, buf, 6, buf, 6));
    EXPECT_FALSE(card->driverRequest(RequestPortRead, buf, 6, buf, 2));   // no room for the answer
    EXPECT_FALSE(card->driverRequest(RequestPortWrite, buf, 4, buf, 6));  // no value
    EXPECT_FALSE(card->driverRequest(RequestDriverVersion, buf, 2, buf, 1));
}

TEST(Adapters, DeviceAndPortsReachTheCard)
{
    auto card = Quiet();
    auto device = MakeDriverDevice(card);
    std::uint8_t in[6] = {10, 0}, out[6] = {};
    ASSERT_TRUE(device->request(RequestPortRead, in, 6, out, 6));
    EXPECT_EQ(out[2] & 0xF0, 0x10);

    auto ports = MakePortIo(card);
    EXPECT_TRUE(ports->enable(0x260, reg::Span));
    ports->out16(0x262, 0x0102);
    EXPECT_EQ(card->triggerRegister(), 0x0102);
    EXPECT_EQ(ports->in16(0x26A) & 0xFFF0, status::HardwareVersion);
    EXPECT_EQ(ports->in16(0x30A), 0xFFFF);
}

TEST(SimOptionsTest, ReadsTheEnvironment)
{
    struct Case {
        const char *clock, *scale, *seed;
        ClockMode wantClock;
        double wantScale;
        std::optional<std::uint64_t> wantSeed;
    } cases[] = {
        {"deterministic", "2.5", "42", ClockMode::Deterministic, 2.5, 42},
        {"free", "0", "0x10", ClockMode::FreeRunning, 1.0, 16},
        {"realtime", "abc", "x", ClockMode::RealTime, 1.0, std::nullopt},
        {"bogus", "-1", "", ClockMode::RealTime, 1.0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clock);
        setenv("BRONDEL_SCENARIO", "/some/file.scn", 1);
        setenv("BRONDEL_SIM_CLOCK", c.clock, 1);
        setenv("BRONDEL_SIM_SCALE", c.scale, 1);
        setenv("BRONDEL_SIM_SEED", c.seed, 1);
        const SimOptions o = SimOptions::fromEnvironment();
        EXPECT_EQ(o.scenarioPath, "/some/file.scn");
        EXPECT_EQ(o.clock, c.wantClock);
        EXPECT_DOUBLE_EQ(o.timeScale, c.wantScale);
        EXPECT_EQ(o.seed, c.wantSeed);
    }
    for (const char *v : {"BRONDEL_SCENARIO", "BRONDEL_SIM_CLOCK", "BRONDEL_SIM_SCALE", "BRONDEL_SIM_SEED"})
        unsetenv(v);
    const SimOptions o = SimOptions::fromEnvironment();
    EXPECT_TRUE(o.scenarioPath.empty());
    EXPECT_EQ(o.clock, ClockMode::RealTime);
    EXPECT_FALSE(o.seed);
}

}  // namespace
}  // namespace cardsim

namespace cardsim {
namespace {

// The value and status registers show the oldest buffered field until its time is read,
// then the next one; an empty buffer, and a restart that empties it, show zeros.
TEST(FieldRegisters, ShowTheOldestFieldUntilItsTimeIsRead)
{
    std::string error;
    std::shared_ptr<SimCard> card = testing::MakeCard("raw\n"
                                                      "field 0 1 00 0101\n"
                                                      "field 1 190 08 0202\n"
                                                      "field 2 440 10 0303\n"
                                                      "end\n",
                                                      &error);
    ASSERT_TRUE(card) << error;
    CardAccess a(*card);
    auto shown = [&] {
        return std::pair{card->readRegister(reg::FieldValue), card->readRegister(reg::FieldStatus)};
    };
    EXPECT_EQ(shown(), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
    a.run(1);
    a.status();
    ASSERT_EQ(card->fieldsBuffered(), 3u);
    const std::pair<std::uint16_t, std::uint16_t> want[] = {{1, 0x00}, {0x190, 0x09}, {0x440, 0x12}};
    const std::uint16_t times[] = {0x0101, 0x0202};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown(), want[i]);
        EXPECT_EQ(shown(), want[i]);  // reading them takes nothing away
        EXPECT_EQ(card->readRegister(reg::FieldTime), times[i]);
    }
    EXPECT_EQ(shown(), want[2]);
    a.stop(1);
    a.run(1);  // a new run empties the buffer
    EXPECT_EQ(card->fieldsBuffered(), 0u);
    EXPECT_EQ(shown(), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
    EXPECT_EQ(card->readRegister(reg::FieldTime), 0);
}

// The test hooks reach the card from another thread while the capture loop's reads go on.
// Polls the field registers `reads` times in the order the capture reads them; returns how
// many start fields it took.
int ReadFieldsAsTheCaptureDoes(SimCard &card, int reads)
{
    int starts = 0;
    for (int i = 0; i < reads; ++i) {
        if (card.readRegister(reg::Status) & status::BufferEmpty)
            continue;
        card.readRegister(reg::FieldValue);
        starts += (card.readRegister(reg::FieldStatus) & 7) == 0;
        card.readRegister(reg::FieldTime);
    }
    return starts;
}

TEST(Concurrency, HooksFromAnotherThreadWhileFieldsAreRead)
{
    SimOptions o;
    o.clock = ClockMode::FreeRunning;
    std::shared_ptr<SimCard> card = SimCard::create(o, nullptr);
    ASSERT_TRUE(card);
    card->writeRegister(reg::Mode, 5);
    std::thread other([card] {
        for (int i = 0; i < 500; ++i) {
            card->injectFrameToCard(card->simulatedTimeUs(), 0x190, 0xF, {0x11, 0x22}, true);
            card->setTriggerInput(1, i % 2 == 0);
            (void)card->fieldsBuffered();
            (void)card->modeRegister();
        }
    });
    const int starts = ReadFieldsAsTheCaptureDoes(*card, 20000);
    other.join();
    EXPECT_GT(starts, 100);
    card->advanceUs(2000000);  // the injected frames still waiting go out
    bool injected = false;
    for (const BusFrame &f : card->busLog())
        injected = injected || (f.from == 0x190 && f.to == 0xFFF && f.broadcast);
    EXPECT_TRUE(injected);
}

TEST(Concurrency, PollingAndVersionQueriesFromTwoThreads)
{
    SimOptions o;
    o.clock = ClockMode::FreeRunning;
    std::shared_ptr<SimCard> card = SimCard::create(o, nullptr);
    ASSERT_TRUE(card);
    card->writeRegister(reg::Mode, 5);
    std::thread other([card] {
        for (int i = 0; i < 2000; ++i) {
            std::uint8_t v[2] = {};
            card->driverRequest(RequestDriverVersion, v, 2, v, 2);
            EXPECT_EQ(v[1], DriverVersionHigh);
            (void)card->busLog().size();
        }
    });
    const int starts = ReadFieldsAsTheCaptureDoes(*card, 20000);
    other.join();
    EXPECT_GT(starts, 100);
}

}  // namespace
}  // namespace cardsim
