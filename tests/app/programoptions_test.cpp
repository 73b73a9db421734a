#include <cstdlib>

#include <gtest/gtest.h>

#include "programoptions.h"
#include "cardlibrary.h"
#include "maincommandstate.h"
#include "versiontexts.h"

namespace velmora {
namespace {

TEST(ProgramOptions, ReadsCardAndScenarioInBothSpellings)
{
    ProgramOptions o;
    std::string error;
    ASSERT_TRUE(ParseProgramOptions({"--card", "sim-ports", "--scenario=busy.scn"}, o, error));
    EXPECT_EQ(o.card, "sim-ports");
    EXPECT_EQ(o.scenario, "busy.scn");
    ProgramOptions p;
    ASSERT_TRUE(ParseProgramOptions({"--card=driver", "--scenario", "a b.scn", "--names=n.ini"}, p, error));
    EXPECT_EQ(p.card, "driver");
    EXPECT_EQ(p.scenario, "a b.scn");
    EXPECT_EQ(p.names, "n.ini");
}

TEST(ProgramOptions, RefusesWhatItDoesNotKnow)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--card", "usb"}, {"--card"}, {"--card="}, {"--scenario"}, {"--names"}, {"--verbose"}, {"file"}};
    for (const auto &args : bad) {
        ProgramOptions o;
        std::string error;
        EXPECT_FALSE(ParseProgramOptions(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(CardChoice, OptionThenProfileThenDevice)
{
    EXPECT_EQ(ResolveCard(std::string("ports"), "sim", false), "ports");
    EXPECT_EQ(ResolveCard(std::nullopt, "sim-ports", true), "sim-ports");
    EXPECT_EQ(ResolveCard(std::nullopt, "", true), "driver");
    EXPECT_EQ(ResolveCard(std::nullopt, "garbage", false), "sim");
    EXPECT_TRUE(IsSimulatedCard("sim"));
    EXPECT_TRUE(IsSimulatedCard("sim-ports"));
    EXPECT_FALSE(IsSimulatedCard("driver"));
    EXPECT_TRUE(UsesDirectPorts("ports"));
    EXPECT_FALSE(UsesDirectPorts("sim"));
}

TEST(CardChoice, ExportsTheChoiceToTheLibrary)
{
    unsetenv("BRONDEL_SCENARIO");
    ExportCardChoice("sim-ports", std::nullopt);
    EXPECT_STREQ(std::getenv("BRONDEL_CARD"), "sim-ports");
    EXPECT_EQ(std::getenv("BRONDEL_SCENARIO"), nullptr);
    ExportCardChoice("sim", std::string("x.scn"));
    EXPECT_STREQ(std::getenv("BRONDEL_SCENARIO"), "x.scn");
}

std::int32_t ReturnsSeven() { return 7; }

TEST(CardLibrary, BindsEveryImportedOrdinalAndRefusesGaps)
{
    BQ_OrdinalEntry table[BQ_ORDINAL_COUNT + 1] = {};
    for (int i = 1; i <= BQ_ORDINAL_COUNT; ++i)
        table[i] = {i, "op", reinterpret_cast<void (*)(void)>(&ReturnsSeven)};
    CardFunctions f;
    std::string error;
    ASSERT_TRUE(CardLibrary::bind(table, f, error)) << error;
    EXPECT_EQ(reinterpret_cast<void *>(f.MonStart), reinterpret_cast<void *>(&ReturnsSeven));
    EXPECT_NE(f.GetDllVer, nullptr);

    // The numbers the program does not import may be missing ...
    for (int unused : {7, 14, 20, 21, 24, 25})
        table[unused] = {unused, nullptr, nullptr};
    EXPECT_TRUE(CardLibrary::bind(table, f, error));
    // ... an imported one may not, nor may an entry carry another number.
    for (int missing : {2, 13, 28}) {
        BQ_OrdinalEntry broken[BQ_ORDINAL_COUNT + 1];
        std::copy(std::begin(table), std::end(table), broken);
        broken[missing].function = nullptr;
        CardFunctions g;
        EXPECT_FALSE(CardLibrary::bind(broken, g, error));
        EXPECT_NE(error.find(std::to_string(missing)), std::string::npos);
        EXPECT_EQ(g.Open, nullptr);
    }
    table[5].ordinal = 6;
    EXPECT_FALSE(CardLibrary::bind(table, f, error));
    EXPECT_FALSE(CardLibrary::bind(nullptr, f, error));
}

TEST(CardLibrary, LoadReportsAMissingFile)
{
    std::string error;
    EXPECT_EQ(CardLibrary::load("/nonexistent/libbrondel.so", error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(MainCommandState, StatesOfTheMainWindow)
{
    MainCommandState s;
    for (int id : command::Buttons)
        EXPECT_FALSE(s.isEnabled(id)) << id;
    for (int id : command::MenuItems)
        EXPECT_EQ(s.isEnabled(id), id == command::VersionInformation) << id;
    EXPECT_FALSE(s.monitorState(2));  // nothing before the start-up tick

    s.startupDone();
    for (int id : command::MenuItems)
        EXPECT_TRUE(s.isEnabled(id)) << id;

    EXPECT_TRUE(s.monitorState(1));
    for (int id : command::Buttons)
        EXPECT_EQ(s.isEnabled(id), id == 1038 || id == 1044) << id;
    for (int id : command::MenuItems)
        EXPECT_EQ(s.isEnabled(id), id < 32772 || id > 32776) << id;
    for (std::uintptr_t other : {0u, 3u})
        EXPECT_FALSE(s.monitorState(other));
    EXPECT_EQ(s.phase(), MainCommandState::Phase::Monitoring);
    EXPECT_TRUE(s.monitorState(2));
    EXPECT_TRUE(s.isEnabled(1039));
}

TEST(VersionTexts, Formats)
{
    CardVersions v;
    v.hardwareMajor = 1;
    v.hardwareMinor = 5;
    v.libraryMajor = 2;
    v.libraryMinor = 3;
    VersionTexts t = FormatVersionTexts(v);
    EXPECT_EQ(t.hardware, "Korvex H/W Version 1.05");
    EXPECT_EQ(t.library, "Korvex DLL Version  2.3");
    EXPECT_EQ(t.driver, "Korvex have not Driver");
    v.driverPresent = true;
    v.driverMajor = 16;
    v.driverMinor = 1;
    EXPECT_EQ(FormatVersionTexts(v).driver, "Korvex Driver Version 16.1");
    EXPECT_EQ(FormatVersionTexts(CardVersions{}).hardware, "Korvex H/W Version 0.00");
}

}  // namespace
}  // namespace velmora
