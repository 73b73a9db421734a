// velmora-cli with the stored bus conditions, on the deterministic simulated bus: a capture
// started, stopped and highlighted by the example conditions, by the default files the
// analyser writes at exit, and a stored send frame sent with its interval and count.

#include <gtest/gtest.h>

// Standard library
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// System
#include <stdlib.h>
#include <sys/wait.h>

#include "eventpagelogic.h"
#include "iniprofile.h"
#include "storedconditions.h"
#include "support/cliprocess.h"
#include "support/fakes.h"
#include "triggerpagelogic.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace clitest;

const fs::path kExamples = fs::path(VELMORA_SCENARIOS) / "conditions";

// The frame line's master and slave: "SSSSS TTTTTTTTTT B MMMm SSSs ...".
std::string Addresses(const std::string &line)
{
    return line.size() < 26 ? std::string() : line.substr(19, 3) + " " + line.substr(23, 3);
}

bool IsVolumeChange(const std::string &line)
{
    return Addresses(line) == "190 440" && line.find(" F 02 60 ") != std::string::npos;
}

bool Highlighted(const std::string &line)
{
    return line.size() >= 2 && line.compare(line.size() - 2, 2, " H") == 0;
}

class ConditionsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-cli-conditions-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        setenv("VELMORA_HOME", home_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home_); }

    Result run(const std::vector<std::string> &args) const
    {
        std::string command = Quote(VELMORA_CLI_PATH);
        for (const std::string &arg : args)
            command += ' ' + Quote(arg);
        return RunCommand(command, home_);
    }

    Result capture(std::vector<std::string> extra, const char *frames = "12") const
    {
        std::vector<std::string> args = {"capture", "--card", "sim", "--scenario",
                                         (kExamples / "volume.scn").string(), "--frames", frames};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    void useExampleProfile() const { fs::copy_file(kExamples / "velmora.INI", home_ / "velmora.INI"); }

    fs::path home_;
};

// Every window of passed frames starts with a volume change and holds it and the three frames
// after it; the navigation unit's frames, and only they, are highlighted.
void ExpectExampleWindows(const std::vector<std::string> &lines)
{
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        if (i % 4 == 0) {
            EXPECT_TRUE(IsVolumeChange(lines[i]));
        }
        EXPECT_EQ(Highlighted(lines[i]), lines[i].substr(19, 3) == "178");
    }
}

TEST_F(ConditionsCli, TheExampleConditionsStartStopAndHighlightTheCapture)
{
    useExampleProfile();
    const Result r = capture({"--conditions", "--triggers", (kExamples / "volume.trd").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ExpectExampleWindows(lines);
    // The bus ran 1.5 s before the first volume change, so the capture skipped its frames.
    const Result plain = capture({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(IsVolumeChange(Lines(plain.out).at(0)));
    EXPECT_EQ(plain.out.find(" H\n"), std::string::npos) << "no highlight without the conditions";
    EXPECT_EQ(ReadFile(home_ / "velmora.INI"), ReadFile(kExamples / "velmora.INI"))
        << "the profile is only read";
    EXPECT_FALSE(fs::exists(home_ / "velmora.trd"));

    // The default trigger file serves when no other is named.
    fs::copy_file(kExamples / "volume.trd", home_ / "velmora.trd");
    const Result byDefault = capture({"--conditions"});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_EQ(byDefault.out, r.out);
}

TEST_F(ConditionsCli, AFreshProfileLetsEveryFramePass)
{
    const Result stored = capture({"--conditions"}, "30");
    const Result plain = capture({}, "30");
    ASSERT_EQ(stored.status, 0) << stored.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(stored.out, plain.out);
    EXPECT_EQ(Lines(stored.out).size(), 30u);
    EXPECT_FALSE(fs::exists(home_ / "velmora.INI")) << "nothing is written";
}

TEST_F(ConditionsCli, HighlightedFramesKeepTheirFlagInASavedTrace)
{
    useExampleProfile();
    const fs::path trace = home_ / "run.ie2";
    const Result r = capture({"--triggers", (kExamples / "volume.trd").string(), "--output", trace.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> fileLines = Lines(ReadFile(trace));
    ASSERT_EQ(fileLines.size(), 14u) << "header, 12 records, empty line";
    int highlighted = 0;
    for (std::size_t i = 1; i <= 12; ++i)
        highlighted += fileLines[i].rfind("1 ", 0) == 0 ? 1 : 0;
    EXPECT_GT(highlighted, 0);
    const Result shown = run({"show", trace.string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    ExpectExampleWindows(Lines(shown.out));
}

TEST_F(ConditionsCli, TheDefaultFilesTheAnalyserWritesAtExitServeTheCapture)
{
    // The analyser's own steps: load at the start-up tick, edit, save at exit.
    {
        IniProfile profile((home_ / "velmora.INI").string());
        StoredConditions conditions(profile, home_.string() + "/");
        test::FakeCard fake;
        const CardFunctions functions = fake.functions();
        CardLink card;
        card.functions = &functions;
        card.CardHandle = test::FakeCard::handle();
        conditions.startupLoad(card);
        TriggerPageLogic trigger(conditions.tables().triggers);
        TriggerPageControls t = trigger.loadCondition(4);
        t.master = "190";
        t.slave = "440";
        trigger.storeCondition(t);
        EventPageLogic start(conditions.tables().actions);
        EventPageControls a = start.loadAction(0);
        a.rows[0] = start.clickChoice(0, 4);
        start.storeAction(a);
        conditions.exitSave();
        ASSERT_TRUE(conditions.defaultFilesWritten());
    }
    const Result r = capture({"--conditions"}, "3");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(IsVolumeChange(lines[0])) << lines[0];
    // Without a Monitor Stop every frame after the start passes: the same bus without the
    // conditions shows the same frames after the first volume change.
    const std::vector<std::string> plain = Lines(capture({}, "20").out);
    std::size_t k = 0;
    while (k < plain.size() && !IsVolumeChange(plain[k]))
        ++k;
    ASSERT_LT(k + 2, plain.size());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].substr(16), plain[k + i].substr(16)) << i;
}

TEST_F(ConditionsCli, ATriggerFileThatCannotServeIsRefusedBeforeTheCardOpens)
{
    const fs::path frames = kExamples / "volume.frd";
    struct Case {
        std::string path;
        const char *message;
    };
    const Case cases[] = {{(home_ / "none.trd").string(), "cannot open the trigger file"},
                          {frames.string(), "is no trigger data file"}};
    for (const Case &c : cases) {
        const Result r = capture({"--conditions", "--triggers", c.path});
        EXPECT_EQ(r.status, 4);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ConditionsCli, LinesWithoutAnIndexAreNamedInAWarning)
{
    const fs::path triggers = home_ / "few.trd";
    std::ofstream(triggers, std::ios::binary) << "TRD2\r\n12 0 0 0 0 0 0 _ 190 \r\nx\r\n\r\n";
    const Result r = capture({"--triggers", triggers.string()}, "1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: 1 line of " + triggers.string() + " without a condition index 0 to 9"),
              std::string::npos)
        << r.err;
}

TEST_F(ConditionsCli, AStoredSendFrameGoesOutWithItsIntervalAndCount)
{
    const Result r = run({"send", "--card", "sim", "--scenario", (kExamples / "volume.scn").string(),
                          "--frames", (kExamples / "volume.frd").string(), "--slot", "A", "--capture"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<unsigned long> times;
    int answers = 0;
    for (const std::string &line : Lines(r.out)) {
        if (Addresses(line) == "111 178") {
            EXPECT_NE(line.find(" F 02 41 01 "), std::string::npos) << line;
            times.push_back(std::stoul(line.substr(6, 10)));
        }
        answers += Addresses(line) == "178 111" ? 1 : 0;
    }
    ASSERT_EQ(times.size(), 3u) << r.out;
    EXPECT_EQ(answers, 3) << r.out;
    for (std::size_t i = 1; i < times.size(); ++i) {
        // 200 ms in microseconds, and a little more for the frame itself and the card's wait.
        EXPECT_GE(times[i] - times[i - 1], 200000u);
        EXPECT_LT(times[i] - times[i - 1], 230000u);
    }
}

// A stored frame with the count 0 repeats until Ctrl-C; the command says so, else a user
// would take the silent command for a hung one.
TEST_F(ConditionsCli, AStoredFrameWithoutACountSaysItRunsUntilCtrlC)
{
    const fs::path file = home_ / "endless.frd";
    std::ofstream(file, std::ios::binary) << "FRD2\r\n2 50 0 1 111 178 F 02 41 01 \r\n";
    const std::string err = (home_ / "stderr").string();
    const pid_t pid =
        Spawn({VELMORA_CLI_PATH, "send", "--card", "sim", "--frames", file.string(), "--slot", "C"}, 2, err);
    ASSERT_GT(pid, 0);
    const std::string note = "velmora-cli send: frame C goes out every 50 ms until Ctrl-C (its count is 0)\n";
    WaitUntil([&] { return ReadFile(err).find(note) != std::string::npos; }, std::chrono::seconds(30));
    int raw = 0;
    EXPECT_EQ(waitpid(pid, &raw, WNOHANG), 0) << "the sending ended by itself";
    raw = InterruptAndWait(pid);
    ASSERT_NE(raw, -1);
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "Ctrl-C is how this sending ends";
    EXPECT_EQ(ReadFile(err), note);
}

// A frame file's interval and count are taken as the Frame editor takes them: a count of -1
// is 999 transmissions (not 4294967295), an interval above 9999 ms is 9999 ms.
TEST_F(ConditionsCli, AStoredIntervalAndCountAreCutAsTheFrameEditorCutsThem)
{
    const fs::path file = home_ / "odd.frd";
    std::ofstream(file, std::ios::binary) << "FRD2\r\n3 0 -1 1 111 178 F 02 41 01 \r\n"
                                             "4 20000 1 1 111 178 F 02 41 02 \r\n";
    const struct {
        const char *slot;
        std::size_t sent;
        const char *warning;
    } cases[] = {
        {"D", 999, "frame D's interval 0 ms and count 4294967295 are taken as 0 ms and 999"},
        {"E", 1, "frame E's interval 20000 ms and count 1 are taken as 9999 ms and 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        const Result r = run({"send", "--card", "sim", "--frames", file.string(), "--slot", c.slot, "--capture"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("until Ctrl-C"), std::string::npos) << r.err;
        std::size_t sent = 0;
        for (const std::string &line : Lines(r.out))
            sent += Addresses(line) == "111 178" ? 1 : 0;
        // Back to back, the last frames may still be on the bus when the sending ends.
        EXPECT_LE(sent, c.sent);
        EXPECT_GE(sent + 5, c.sent);
    }
}

// The letters name the frames of the file from A (index 0) to Z (index 25), either case; the
// characters around them are no frame.
TEST_F(ConditionsCli, TheSlotLetterChoosesItsFrameFromAToZ)
{
    const fs::path file = home_ / "ends.frd";
    std::ofstream(file, std::ios::binary) << "FRD2\r\n0 0 1 1 111 178 F 02 41 0A \r\n"
                                             "24 0 1 1 111 178 F 02 41 18 \r\n"
                                             "25 0 1 1 111 178 F 02 41 19 \r\n";
    const struct {
        const char *slot;
        const char *data;  // the frame that goes out, none: refused
    } cases[] = {
        {"A", "41 0A"}, {"a", "41 0A"}, {"Y", "41 18"}, {"Z", "41 19"}, {"z", "41 19"},
        {"@", nullptr}, {"[", nullptr}, {"`", nullptr}, {"{", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        const Result r = run({"send", "--card", "sim", "--frames", file.string(), "--slot", c.slot, "--capture"});
        if (!c.data) {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("is no send frame (A to Z)"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> sent;
        for (const std::string &line : Lines(r.out)) {
            if (Addresses(line) == "111 178")
                sent.push_back(line.substr(line.find(" F 02 ") + 6, 5));
        }
        EXPECT_EQ(sent, std::vector<std::string>{c.data}) << r.out;
    }
}

TEST_F(ConditionsCli, SendFramesOptionsAreCheckedBeforeTheCardOpens)
{
    const std::string file = (kExamples / "volume.frd").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {{"send", "--frames", file, "--slot", "1"}, 2, "--slot: '1' is no send frame (A to Z)"},
        {{"send", "--frames", file, "--slot", "AA"}, 2, "is no send frame"},
        {{"send", "--frames", file, "--slave", "178"}, 2, "--slave cannot be combined with --frames"},
        {{"send", "--slave", "178", "--slot", "B"}, 2, "--slot needs --frames"},
        {{"send", "--frames", (home_ / "none.frd").string()}, 4, "cannot open the frame file"},
        {{"send", "--frames", (kExamples / "volume.trd").string()}, 4, "is no frame data file"},
    };
    for (const Case &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace velmora
