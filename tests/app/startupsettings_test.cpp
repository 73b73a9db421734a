#include <string>

#include <gtest/gtest.h>

#include "configsettings.h"
#include "initdialogvalues.h"
#include "support/fakes.h"

namespace velmora {
namespace {

TEST(ConfigSettings, EmptyProfileGivesDefaultsAndWritesThemBack)
{
    test::MapProfile profile;
    const ConfigSettings s = ConfigSettings::read(profile);
    EXPECT_EQ(s.TMode, 0);
    EXPECT_EQ(s.Mode, 1);
    EXPECT_EQ(s.MaxSize, 2000u);
    EXPECT_EQ(s.IoAdr, 0x260);
    s.write(profile);
    EXPECT_EQ(profile.values["Config/TMode"], "0");
    EXPECT_EQ(profile.values["Config/Mode"], "1");
    EXPECT_EQ(profile.values["Config/MaxSize"], "2000");
    EXPECT_EQ(profile.values["Config/IoAdr"], "260");
}

TEST(ConfigSettings, ProfileTextIsReadLeniently)
{
    struct Case {
        const char *key;
        const char *text;
        std::int64_t expected;
    } cases[] = {
        {"TMode", " +1xyz", 1},       {"TMode", "abc", 0},       {"Mode", "0x2", 2},
        {"Mode", "010", 8},           {"MaxSize", "0x7800", 30720},
        {"MaxSize", "-1", 0xFFFFFFFF}, {"MaxSize", "99999999999", 0xFFFFFFFF},
        {"IoAdr", "3A0h", 0x3A0},     {"IoAdr", "10000", 0},     {"IoAdr", "0x2C0", 0x2C0},
    };
    for (const Case &c : cases) {
        test::MapProfile profile;
        profile.values[std::string("Config/") + c.key] = c.text;
        const ConfigSettings s = ConfigSettings::read(profile);
        const std::int64_t got = std::string(c.key) == "TMode" ? s.TMode
            : std::string(c.key) == "Mode"                     ? s.Mode
            : std::string(c.key) == "MaxSize"                  ? s.MaxSize
                                                               : s.IoAdr;
        EXPECT_EQ(got, c.expected) << c.key << "=" << c.text;
    }
}

TEST(ConfigSettings, OnlyTheFirst99CharactersCount)
{
    test::MapProfile profile;
    profile.values["Config/MaxSize"] = std::string(98, ' ') + "12";
    EXPECT_EQ(ConfigSettings::read(profile).MaxSize, 1u);
}

TEST(ConfigSettings, SizeCheckAndCapacity)
{
    EXPECT_TRUE(ConfigSettings::isSizeAccepted(30720));
    EXPECT_FALSE(ConfigSettings::isSizeAccepted(30721));
    EXPECT_FALSE(ConfigSettings::isSizeAccepted(0xFFFFFFFF));
    EXPECT_TRUE(ConfigSettings::isSizeAccepted(0));
    EXPECT_EQ(ConfigSettings::traceCapacity(0), 0);
    EXPECT_EQ(ConfigSettings::traceCapacity(1), 2);         // 1024 / 552 rounded up
    EXPECT_EQ(ConfigSettings::traceCapacity(2000), 3711);   // (2048000 + 551) / 552
    EXPECT_EQ(ConfigSettings::traceCapacity(30720), 56988);
}

TEST(InitDialogValues, ControlsShowTheSettings)
{
    ConfigSettings s;
    s.TMode = 7;
    s.Mode = 5;
    s.MaxSize = 0xFFFFFFFF;
    s.IoAdr = 0x2A;
    const InitDialogControls c = ControlsForSettings(s);
    EXPECT_FALSE(c.overWrite);
    EXPECT_EQ(c.modeButton, 0);
    EXPECT_EQ(c.sizeText, "-1");
    EXPECT_EQ(c.ioText, "02A");
    // ... and what comes back from them
    const ConfigSettings back = SettingsFromControls(c);
    EXPECT_EQ(back.TMode, 0);
    EXPECT_EQ(back.Mode, 0);
    EXPECT_EQ(back.MaxSize, 0xFFFFFFFFu);
    EXPECT_EQ(back.IoAdr, 0x2A);
}

TEST(InitDialogValues, ModesOneAndTwoAndOverWriteRoundTrip)
{
    for (int mode : {1, 2}) {
        ConfigSettings s;
        s.TMode = 1;
        s.Mode = mode;
        const ConfigSettings back = SettingsFromControls(ControlsForSettings(s));
        EXPECT_EQ(back.TMode, 1);
        EXPECT_EQ(back.Mode, mode);
        EXPECT_EQ(back.MaxSize, 2000u);
        EXPECT_EQ(back.IoAdr, 0x260);
    }
}

TEST(InitDialogValues, IoAddressRowOnlyForDirectPortAccess)
{
    EXPECT_TRUE(IoAddressRowVisible(std::nullopt));
    EXPECT_TRUE(IoAddressRowVisible(ReportedSystemVersion{4, 0, true}));
    EXPECT_FALSE(IoAddressRowVisible(ReportedSystemVersion{4, 10, true}));
    EXPECT_FALSE(IoAddressRowVisible(ReportedSystemVersion{4, 0, false}));
    EXPECT_FALSE(IoAddressRowVisible(ReportedSystemVersion{5, 1, false}));
}

TEST(InitDialogValues, TheCardRowsFollowTheCardChosenInTheDialog)
{
    struct Case {
        const char *card;       // chosen in the dialog
        const char *startCard;  // the dialog opened with it
        bool startIoAddressRow;
        bool waveRow, ioAddressRow;
    } cases[] = {
        {"sim", "sim", false, false, false},
        {"sim-ports", "sim", false, false, true},
        {"ports", "driver", false, false, true},
        {"sim", "sim-ports", true, false, false},
        {"driver", "ports", true, false, false},
        {"logic", "sim", false, true, false},
        {"logic", "sim-ports", true, true, false},
        // The card the dialog opened with keeps the row its system version gave (here a
        // version query that failed, which shows the row).
        {"sim", "sim", true, false, true},
        {"sim-ports", "sim-ports", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.startCard) + " to " + c.card);
        const CardRows rows = RowsForCard(c.card, c.startCard, c.startIoAddressRow);
        EXPECT_EQ(rows.waveRowEnabled, c.waveRow);
        EXPECT_EQ(rows.ioAddressRowVisible, c.ioAddressRow);
    }
}

}  // namespace
}  // namespace velmora
