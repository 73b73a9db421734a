// The bus conditions carried from one run to the next: what the editors set is written at
// exit (the event actions to the profile, the tables to velmora.trd and velmora.frd), the
// next start hands it to the card again, and velmora-cli captures by the same files.
#include <gtest/gtest.h>

// Standard library
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// System
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <QLineEdit>
#include <QPushButton>

#include "ceventactiondlg.h"
#include "ceventpage.h"
#include "cframeconddlg.h"
#include "cframepage.h"
#include "ctriggerconddlg.h"
#include "ctriggerpage.h"
#include "support/programdriver.h"

namespace velmora {
namespace {

using test::ControlById;
using test::ProgramDriver;
using test::ProgramGui;
using test::WhenModal;

const std::string kGateway = std::string(VELMORA_APP_FIXTURES) + "/gateway.scn";

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConditionsRestartGui : public ProgramGui {
protected:
    std::unique_ptr<ProgramDriver> startOnGatewayBus()
    {
        auto p = onLibrary();
        EXPECT_TRUE(p->start({"--card", "sim", "--scenario", kGateway}));
        EXPECT_TRUE(p->waitForStartupTick());
        EXPECT_TRUE(p->main().card().isOpen());
        return p;
    }

    static void setText(QWidget *page, int id, const char *text)
    {
        auto *edit = ControlById<QLineEdit>(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromLatin1(text));
    }

    // velmora-cli in the same settings folder; its frame lines.
    std::string cliCapture(const std::string &frames)
    {
        const std::string out = home.path() + "/cli.out";
        const std::string command = std::string("'") + VELMORA_CLI_PATH + "' capture --card sim --scenario '" +
                                    kGateway + "' --conditions --frames " + frames + " >'" + out + "' 2>&1";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadFile(out);
        return ReadFile(out);
    }
};

TEST_F(ConditionsRestartGui, WhatTheEditorsSetServesTheNextStartAndTheCommandLine)
{
    {
        auto p = startOnGatewayBus();
        // Condition 0: frames from the gateway; Monitor Start on event 0; frame B to 440.
        auto edited = WhenModal<CTriggerCondDlg>([](CTriggerCondDlg &dialog) {
            setText(dialog.page(0), 1019, "1C6");
            test::Control<QPushButton>(&dialog, 1)->click();
        });
        p->mainButton(command::TriggerButton)->click();
        ASSERT_TRUE(*edited);
        edited = WhenModal<CEventActionDlg>([](CEventActionDlg &dialog) {
            ControlById<QAbstractButton>(dialog.page(0), 1038)->click();
            test::Control<QPushButton>(&dialog, 1)->click();
        });
        p->mainButton(command::EventActionButton)->click();
        ASSERT_TRUE(*edited);
        edited = WhenModal<CFrameCondDlg>([](CFrameCondDlg &dialog) {
            QWidget *page = dialog.page(1);
            setText(page, 1027, "111");
            setText(page, 1028, "440");
            setText(page, 1029, "F");
            setText(page, 1031, "2");
            setText(page, 1030, "01 02");
            setText(page, 1032, "250");
            setText(page, 1033, "7");
            QTest::keyClick(&dialog, Qt::Key_Escape);  // kept in the table all the same
        });
        p->mainButton(command::FrameButton)->click();
        ASSERT_TRUE(*edited);
        p->exit();
        p->destroy();
    }
    const std::string triggers = ReadFile(home.path() + "/velmora.trd");
    EXPECT_EQ(triggers.substr(0, 42), "TRD2\r\n0 0 0 0 0 0 0 _ 1C6 ___ _ __ \r\n1 0 0");
    EXPECT_EQ(std::count(triggers.begin(), triggers.end(), '\n'), 12);
    const std::string frames = ReadFile(home.path() + "/velmora.frd");
    EXPECT_NE(frames.find("\r\n1 250 7 0 111 440 F 02 01 02 \r\n2 100 0 "), std::string::npos) << frames;
    IniProfile profile(home.profilePath());
    EXPECT_EQ(profile.readString("EactMstart", "Ev0", ""), "0");
    EXPECT_EQ(profile.readString("EactMstart", "Enable", ""), "1");
    EXPECT_EQ(profile.readString("EventE", "Trig0", "<none>"), "<none>")
        << "the external trigger is written only by its dialog";

    // The next start captures from the gateway's first frame on, as the first run would.
    std::uint32_t firstSlave = 0;
    {
        auto p = startOnGatewayBus();
        p->showTraceAndStartMonitoring();
        ASSERT_TRUE(p->waitForRecords(3));
        p->clickTrace(1020);
        const std::vector<FrameRecord> records = p->records();
        ASSERT_GE(records.size(), 3u);
        EXPECT_EQ(records[0].master, 0x1C6);
        firstSlave = records[0].slave;
        p->exit();
        p->destroy();
    }
    EXPECT_EQ(ReadFile(home.path() + "/velmora.trd"), triggers) << "written back unchanged";

    const std::string lines = cliCapture("3");
    EXPECT_EQ(lines.substr(0, 26), "00001 0000000000 1 1C6 110") << lines;
    EXPECT_EQ(firstSlave, 0x110u);
}

TEST_F(ConditionsRestartGui, PipesInPlaceOfTheStoredFilesNeitherBlockTheStartNorTheExit)
{
    // Nobody writes or reads these pipes: a read or a write of one would wait for ever.
    for (const char *name : {"velmora.INI", "velmora.trd", "velmora.frd"})
        ASSERT_EQ(mkfifo((home.path() + "/" + name).c_str(), 0600), 0) << name;
    {
        auto p = startOnGatewayBus();
        p->showTraceAndStartMonitoring();
        ASSERT_TRUE(p->waitForRecords(1));
        p->clickTrace(1020);
        p->exit();
        p->destroy();
    }
    for (const char *name : {"velmora.INI", "velmora.trd", "velmora.frd"})
        EXPECT_TRUE(std::filesystem::is_fifo(home.path() + "/" + name)) << name;
}

// The same pipes, each with a reader waiting on it: the start says in one message which files
// it passed over and why, goes on with the defaults, and the exit save writes into none of
// them (a write to a pipe with a reader would go through).
TEST_F(ConditionsRestartGui, PipesInPlaceOfTheStoredFilesAreSaidAndGetNothingAtExit)
{
    const char *const names[] = {"velmora.INI", "velmora.trd", "velmora.frd"};
    std::vector<int> readers;
    for (const char *name : names) {
        const std::string path = home.path() + "/" + name;
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << name;
        readers.push_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_GE(readers.back(), 0) << name;
    }
    {
        auto p = startOnGatewayBus();
        ASSERT_EQ(messages.texts(), std::vector<std::string>{"Settings files not used!!"});
        EXPECT_EQ(messages.shown[0].first, MessageOwner::MainWindow);
        const std::string folder = home.path() + "/";
        EXPECT_EQ(messages.details[0],
                  folder + "velmora.INI: not a regular file (a named pipe); the settings are "
                           "neither read nor kept\n"
                  + folder + "velmora.trd: not a regular file (a named pipe); the trigger "
                             "conditions start empty and are not saved at exit\n"
                  + folder + "velmora.frd: not a regular file (a named pipe); the frames to "
                             "send start empty and are not saved at exit");
        EXPECT_TRUE(p->mainButton(command::TriggerButton)->isEnabled()) << "the start went on";
        p->showTraceAndStartMonitoring();
        ASSERT_TRUE(p->waitForRecords(1));
        p->clickTrace(1020);
        p->exit();
        p->destroy();
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        char byte = 0;
        EXPECT_LE(::read(readers[i], &byte, 1), 0) << names[i] << " got what the exit saved";
        ::close(readers[i]);
        EXPECT_TRUE(std::filesystem::is_fifo(home.path() + "/" + names[i])) << names[i];
    }
}

}  // namespace
}  // namespace velmora
