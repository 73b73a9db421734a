#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "cardopening.h"
#include "iniprofile.h"
#include "support/fakes.h"

namespace velmora {
namespace {

class CardOpeningTest : public ::testing::Test {
protected:
    CardOpeningTest() : functions(card.functions())
    {
        link.functions = &functions;
        request.dialogAccepted = true;
        request.card = "sim";
        request.notifyWindow = &window;
        request.pushCardOpenConditions = [this] { card.calls.push_back("push"); };
    }
    bool open() { return OpenCard(request, state, link, sink, profile); }

    test::FakeCard card;
    CardFunctions functions;
    CardLink link;
    TraceState state;
    test::RecordingSink sink;
    test::MapProfile profile;
    NotifyWindow window{};
    CardOpenRequest request;
};

TEST_F(CardOpeningTest, OpensWithTheSettingsAndWritesThemBack)
{
    request.settings.MaxSize = 0x7800;
    request.settings.TMode = 1;
    request.settings.IoAdr = 0x3A0;
    EXPECT_FALSE(open());
    EXPECT_EQ(link.CardHandle, test::FakeCard::handle());
    EXPECT_EQ(card.lastOpen.ioBase, 0x3A0);
    EXPECT_EQ(card.lastOpen.mode, 1);
    EXPECT_EQ(card.lastOpen.traceMode, 1);
    EXPECT_EQ(card.lastOpen.depth, 56988);
    EXPECT_EQ(card.lastOpen.window, &window);
    EXPECT_EQ(card.lastOpen.message, 1124u);
    EXPECT_EQ(state.TraceCapacity, 56988);
    EXPECT_EQ(state.TraceMode, 1);
    EXPECT_EQ(card.calls, (std::vector<std::string>{"Open", "push"}));
    EXPECT_EQ(profile.values["Config/MaxSize"], "30720");
    EXPECT_EQ(profile.values["Config/IoAdr"], "3A0");
    EXPECT_EQ(profile.values["Config/TMode"], "1");
    EXPECT_EQ(profile.values["Config/Card"], "sim");
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(CardOpeningTest, ASizeOfZeroIsPassedOn)
{
    request.settings.MaxSize = 0;
    EXPECT_FALSE(open());
    EXPECT_EQ(card.lastOpen.depth, 0);
}

TEST_F(CardOpeningTest, FailuresShowTheirMessageAndWriteNothing)
{
    struct Case {
        bool accepted;
        std::uint32_t size;
        bool openFails;
        const char *message;  // null: none
        int opens;
    } cases[] = {
        {false, 2000, false, nullptr, 0},
        {true, 30721, false, "Too Large Buffer Size!!", 0},
        {true, 0xFFFFFFFF, false, "Too Large Buffer Size!!", 0},
        {true, 2000, true, "Korvex Initialize Error!!", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        test::FakeCard fresh;
        CardFunctions f = fresh.functions();
        CardLink l{&f, nullptr};
        fresh.openFails = c.openFails;
        test::RecordingSink s;
        test::MapProfile p;
        request.dialogAccepted = c.accepted;
        request.settings.MaxSize = c.size;
        EXPECT_TRUE(OpenCard(request, state, l, s, p));
        EXPECT_EQ(l.CardHandle, nullptr);
        EXPECT_EQ(fresh.opens, c.opens);
        EXPECT_TRUE(p.values.empty());
        if (c.message) {
            ASSERT_EQ(s.shown.size(), 1u);
            EXPECT_EQ(s.shown[0].first, MessageOwner::System);
            EXPECT_EQ(s.shown[0].second, c.message);
        } else {
            EXPECT_TRUE(s.shown.empty());
        }
    }
}

TEST(IniProfile, ReadsAnOlderFileWithCrLfLineEnds)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("velmora.INI").toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        out << "[Config]\r\nTMode=1\r\nMode=2\r\nMaxSize=0x7800\r\nIoAdr=3A0\r\n"
               "Ascroll=1\r\n\r\n[Macro]\r\nMadr=110\r\n";
    }
    IniProfile profile(path);
    EXPECT_EQ(profile.readString("Config", "Mode", "x"), "2");
    EXPECT_EQ(profile.readString("Config", "IoAdr", "x"), "3A0");
    EXPECT_EQ(profile.readString("Macro", "Madr", "x"), "110");
    EXPECT_EQ(profile.readString("Config", "Dtime", "0"), "0");
    const ConfigSettings s = ConfigSettings::read(profile);
    EXPECT_EQ(s.TMode, 1);
    EXPECT_EQ(s.MaxSize, 30720u);
    EXPECT_EQ(s.IoAdr, 0x3A0);
}

TEST(IniProfile, ANamedPipeIsNeitherReadNorWritten)
{
    // Reading a pipe that nobody writes would block the program's start for ever.
    QTemporaryDir dir;
    const std::string path = dir.filePath("velmora.INI").toStdString();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    IniProfile profile(path);
    EXPECT_EQ(profile.problem(), path + ": not a regular file (a named pipe)");
    EXPECT_EQ(profile.readString("Config", "Mode", "1"), "1");
    EXPECT_FALSE(profile.writeString("Config", "Mode", "2"));
    EXPECT_FALSE(profile.flush());
    EXPECT_EQ(IniProfile(dir.filePath("new.INI").toStdString()).problem(), "");
}

TEST(IniProfile, WritesPlainIniInTheProgramDirectory)
{
    QTemporaryDir dir;
    setenv("VELMORA_HOME", dir.path().toLocal8Bit().constData(), 1);
    EXPECT_EQ(IniProfile::defaultPath(), dir.filePath("velmora.INI").toStdString());
    {
        IniProfile profile;
        ConfigSettings s;
        s.IoAdr = 0x2C;
        s.write(profile);
        profile.writeString("EactMstart", "Ev", "1, 2");
        profile.writeString("Config", "Card", "sim-ports");
    }
    std::ifstream in(dir.filePath("velmora.INI").toStdString());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Config]"), std::string::npos);
    EXPECT_NE(text.find("IoAdr=02C"), std::string::npos);
    EXPECT_NE(text.find("MaxSize=2000"), std::string::npos);
    EXPECT_NE(text.find("Card=sim-ports"), std::string::npos);
    EXPECT_EQ(text.find("@"), std::string::npos);
    IniProfile again;
    EXPECT_EQ(again.readString("EactMstart", "Ev", ""), "1, 2");
    unsetenv("VELMORA_HOME");
}

}  // namespace
}  // namespace velmora
