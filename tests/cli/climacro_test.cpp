// velmora-cli macro as a user runs it: the example macros of macros/ against the scenarios
// they are written for, the exit statuses, and where each kind of output goes. The bus runs
// on the real-time clock here, as the macros' own times do.

#include <gtest/gtest.h>

// Standard library
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

// System
#include <stdlib.h>
#include <sys/wait.h>

#include "hostilemacros.h"
#include "support/cliprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora::clitest;

const fs::path kSource = VELMORA_SOURCE_DIR;

class CliMacro : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-cli-macro-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("VELMORA_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs "velmora-cli macro MACRO --card sim ARGS..." on `scenario` (in scenarios/).
    Result run(const std::string &macro, const std::vector<std::string> &args,
               const std::string &scenario = "answers.scn") const
    {
        std::string command = Quote(VELMORA_CLI_PATH) + " macro " + Quote(macro) +
                              " --card sim --scenario " + Quote(kSource / "scenarios" / scenario);
        for (const std::string &arg : args)
            command += ' ' + Quote(arg);
        return RunCommand(command, dir_);
    }

    std::string example(const char *name) const { return kSource / "macros" / name; }

    // Writes a macro of the test's own.
    std::string write(const std::string &text, const std::string &name = "test.bqm") const
    {
        const fs::path path = dir_ / name;
        std::ofstream(path) << text;
        return path;
    }

    fs::path dir_;
};

TEST_F(CliMacro, AnswerRepliesToEachRequest)
{
    const Result r = run(example("answer.bqm"), {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const std::regex line(R"(request (\d) from 1C6: 31 ([0-9A-F]{2}), answered 32 ([0-9A-F]{2}))");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
        EXPECT_EQ(m[1], std::to_string(i + 1));
        EXPECT_EQ(m[2], m[3]) << "the answer carries the request's byte";
    }
}

TEST_F(CliMacro, PingReportsEachAnswerTime)
{
    const Result r = run(example("ping.bqm"), {});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    const std::regex ping(R"(ping (\d): 178 answered in (\d+) ms)");
    int total = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, ping)) << lines[i];
        EXPECT_EQ(m[1], std::to_string(i + 1));
        const int ms = std::stoi(m[2]);
        // The unit answers 4 to 8 ms after the ping's end; the two frames take about 5 ms.
        EXPECT_GE(ms, 4) << lines[i];
        total += ms;
    }
    char average[64];
    std::snprintf(average, sizeof average, "average %.1f ms over 5 pings", total / 5.0);
    EXPECT_EQ(lines[5], average);
}

TEST_F(CliMacro, TheAmplifierAnswersTheCardsVolumeRequest)
{
    // A request as a macro would write it with control 3: the card sends it as F.
    const std::string macro = write(
        "local sent = now()\n"
        "send{slave = 0x440, control = 3, data = {0x30}}\n"
        "while now() - sent < 1000 do\n"
        "  local a = recv(100)\n"
        "  if a and a.slave == 0x440 then print(string.format('volume %02X %d', a.data[1], #a.data)) return end\n"
        "end\n"
        "fail('no answer')\n");
    const Result r = run(macro, {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{"volume 20 2"});
}

TEST_F(CliMacro, StatusCountsTheFramesEachSecondUntilStopped)
{
    const Result r = run(example("status.bqm"), {"--seconds", "3.5"});
    EXPECT_EQ(r.status, 130) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // answers.scn: 1C6 sends the card two frames a second, 110 one broadcast a second.
    const std::regex status(R"( *(\d)\.\d s  (\d+) frames  110:(\d+) 1C6:(\d+))");
    int previous = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, status)) << lines[i];
        EXPECT_EQ(m[1], std::to_string(i + 1));
        const int total = std::stoi(m[2]);
        EXPECT_EQ(total, std::stoi(m[3]) + std::stoi(m[4]));
        EXPECT_NEAR(std::stoi(m[4]), 2 * (static_cast<int>(i) + 1), 1) << lines[i];
        EXPECT_GT(total, previous);
        previous = total;
    }
}

TEST_F(CliMacro, KeySendChoosesTheFrameByTheDigit)
{
    const Result r = run(example("keysend.bqm"), {"--keys", "1 2 UP up DOWN 7 F9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "1: sent 60 01 to 440", "2: sent 60 02 to 440", "UP: volume 11",
                                "UP: volume 12", "DOWN: volume 11", "7: no frame for this key",
                                "F9: end"}));
}

TEST_F(CliMacro, ExitStatusAndStreamOfEachOutcome)
{
    struct Case {
        const char *macro;
        std::vector<std::string> args;
        int status;
        const char *out;  // regular expressions over the whole stream
        const char *err;
    };
    const Case cases[] = {
        {"print('a')\nprint('b')\n", {}, 0, "a\nb\n", ""},
        {"x = = 1\n", {}, 5, "", "LOAD ERR \\[1\\] : unexpected symbol near '='\n"},
        {"print('a')\nlocal t = nil\nprint(t.x)\n", {}, 6, "a\n",
         "macro error: test.bqm:3: attempt to index a nil value \\(local 't'\\)\n"},
        {"fail('no unit', 5)\n", {}, 6, "", "macro failed: test.bqm:1: no unit\t5\n"},
        {"os.execute('true')\n", {}, 6, "", "macro error: test.bqm:1: .*field 'execute'.*\n"},
        {"sleep(100000)\n", {"--seconds", "0.2"}, 130, "", ""},
        // Once a second kind appears, every line carries its window's name.
        {"print('one')\nstatus('two')\nkeylog('three')\nprint('four')\n", {}, 0,
         "one\nTeiki Window: two\nKey Window: three\nMessage Window: four\n", ""},
        {"print('x')\n", {"--keys", "5 F10"}, 2, "", ".*unknown key 'F10'[\\s\\S]*"},
        {"print('x')\n", {"--address", "1000"}, 2, "", ".*--address[\\s\\S]*"},
        {"print(now() >= 0)\n", {"--times"}, 0, "0\\.0\\d\\d true\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.macro);
        const Result r = run(write(c.macro), c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << r.out;
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
    }
    const Result missing = run((dir_ / "none.bqm").string(), {});
    EXPECT_EQ(missing.status, 5);
    EXPECT_EQ(missing.err, "LOAD ERR [-1] : cannot open none.bqm: No such file or directory\n");
}

// Written to a file, every line arrives, in order: the macro waits while the lines are written.
TEST_F(CliMacro, APrintFloodIntoAFileKeepsEveryLine)
{
    const Result r = run(write("for i = 1, 1000000 do print(i) end\n"), {});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1000000u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != std::to_string(i + 1)) {
            ADD_FAILURE() << "line " << i + 1 << " is " << lines[i];
            break;
        }
    }
}

// A print of 20 MiB of line feeds is cut into its lines as they go out, never all at once,
// and --seconds still ends it.
TEST_F(CliMacro, APrintOf20MiBStaysWithinTheMemoryBound)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer keeps freed memory and shadows it: resident memory says nothing";
#endif
    // The macro's 64 MiB, its output queues and the program itself, with room to spare.
    constexpr long kBoundKiB = 150 * 1024;
    const pid_t pid = SpawnCaught({VELMORA_CLI_PATH, "macro",
                                   write("print(string.rep('\\n', 20 * 1024 * 1024))\n"),
                                   "--card", "sim", "--seconds", "1"},
                                  dir_ / "stdout", dir_ / "stderr");
    ASSERT_GT(pid, 0);
    long peakKiB = 0;
    const int raw = WaitForExit(pid, std::chrono::seconds(30), &peakKiB);
    ASSERT_TRUE(WIFEXITED(raw)) << "did not end by itself";
    EXPECT_EQ(WEXITSTATUS(raw), 130) << ReadFile(dir_ / "stderr");
    EXPECT_LT(peakKiB, kBoundKiB);
    EXPECT_GT(Lines(ReadFile(dir_ / "stdout")).size(), 0u);
}

// Every hostile macro ends with the status of how it ends: --seconds stops those that run
// on, the others end by themselves.
TEST_F(CliMacro, EveryHostileMacroEndsAtTheLimit)
{
    const std::string silentBus = write("mode 1\n", "silent.scn");
    for (const ostriktest::HostileMacro &macro : ostriktest::kHostileMacros) {
        SCOPED_TRACE(macro.name);
        std::vector<std::string> args = {VELMORA_CLI_PATH, "macro", write(macro.source),
                                         "--card", "sim", "--scenario", silentBus};
        if (macro.end == ostriktest::HostileEnd::RunsOn)
            args.insert(args.end(), {"--seconds", "0.3"});
        const pid_t pid = SpawnCaught(args, dir_ / "stdout", dir_ / "stderr");
        ASSERT_GT(pid, 0);
        const int raw = WaitForExit(pid, std::chrono::seconds(20));
        ASSERT_TRUE(WIFEXITED(raw)) << "did not end by itself";
        const int expected = macro.end == ostriktest::HostileEnd::RunsOn  ? 130
                             : macro.end == ostriktest::HostileEnd::Quits ? 0
                                                                          : 6;
        EXPECT_EQ(WEXITSTATUS(raw), expected) << ReadFile(dir_ / "stderr");
        EXPECT_EQ(ReadFile(dir_ / "stdout").find("went on"), std::string::npos);
    }
}

TEST_F(CliMacro, CtrlCAbortsTheMacro)
{
    const std::string out = (dir_ / "stdout").string();
    const pid_t pid = Spawn({VELMORA_CLI_PATH, "macro",
                             write("print('running')\nwhile true do sleep(10) end\n"), "--card", "sim"},
                            1, out);
    ASSERT_GT(pid, 0);
    WaitUntil([&] { return ReadFile(out) == "running\n"; }, std::chrono::seconds(10));
    const int raw = InterruptAndWait(pid);
    ASSERT_NE(raw, -1);
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 130);
    EXPECT_EQ(ReadFile(out), "running\n");
}

TEST_F(CliMacro, HelpNamesTheOptionsAndStatuses)
{
    const Result r = run("--help", {});
    EXPECT_EQ(r.status, 0);
    for (const char *part : {"--address HEX", "--seconds S", "--keys", "docs/macros.md", "130"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

}  // namespace
