// Runs velmora-cli as a user does, on the simulated card (the test environment sets the
// deterministic clock, so every run of a scenario gives the same frames).

#include <gtest/gtest.h>

// Standard library
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../support/testtime.h"
#include "support/cliprocess.h"

// System
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using namespace velmora::clitest;

// The frame text line: seq, time, broadcast, master, slave, control, length, data entries,
// each field followed by its mark.
const std::regex kFrameLine(
    R"(^(\d{5,}) (\d{10}) [01][ pat][0-9A-F]{3}[ pat][0-9A-F]{3}[ pat][0-9A-F][ pat][0-9A-F]{2}[ pat]([0-9A-F]{2}[ pat])*$)");

class CliProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("VELMORA_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // `shell` comes before the program on the shell's command line (settings, limits).
    Result run(const std::vector<std::string> &args, const std::string &shell = "") const
    {
        std::string command = shell + Quote(VELMORA_CLI_PATH);
        for (const std::string &arg : args)
            command += ' ' + Quote(arg);
        return RunCommand(command, dir_);
    }

    fs::path dir_;
};

TEST_F(CliProgram, CaptureNumbersFramesFromOneAndTimesThemFromTheFirst)
{
    const Result r = run({"capture", "--card", "sim", "--frames", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 100u) << r.out;
    unsigned long previousTime = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, kFrameLine)) << lines[i];
        EXPECT_EQ(std::stoul(m[1]), i + 1) << lines[i];
        const unsigned long time = std::stoul(m[2]);
        EXPECT_GE(time, previousTime) << "Lapse time goes back at " << lines[i];
        previousTime = time;
    }
    EXPECT_EQ(lines[0].substr(0, 17), "00001 0000000000 ");
}

TEST_F(CliProgram, IntervalTimesAddUpToLapseTimes)
{
    const Result lapse = run({"capture", "--card", "sim", "--frames", "50"});
    const Result interval = run({"capture", "--card", "sim", "--frames", "50", "--interval"});
    ASSERT_EQ(lapse.status, 0) << lapse.err;
    ASSERT_EQ(interval.status, 0) << interval.err;
    const auto a = Lines(lapse.out), b = Lines(interval.out);
    ASSERT_EQ(a.size(), 50u);
    ASSERT_EQ(b.size(), 50u);
    unsigned long sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::stoul(b[i].substr(6, 10));
        EXPECT_EQ(std::stoul(a[i].substr(6, 10)), sum) << a[i] << " / " << b[i];
        // Everything after the time is the same frame.
        EXPECT_EQ(a[i].substr(16), b[i].substr(16));
    }
}

TEST_F(CliProgram, InfoPrintsTheVersionTexts)
{
    struct Case {
        const char *card;
        const char *driverLine;  // regular expression
    };
    const Case cases[] = {
        {"sim", R"(Korvex Driver Version [ 0-9]\d\.\d+)"},
        {"sim-ports", "Korvex have not Driver"},
    };
    for (const Case &c : cases) {
        const Result r = run({"info", "--card", c.card});
        ASSERT_EQ(r.status, 0) << c.card << ": " << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 4u) << r.out;
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Korvex H/W Version [0-9A-F]\.[0-9A-F]{2})")))
            << lines[0];
        EXPECT_EQ(lines[1], "Korvex DLL Version  1.4");
        EXPECT_TRUE(std::regex_match(lines[2], std::regex(c.driverLine))) << lines[2];
        EXPECT_EQ(lines[3], "Simulated bus: no card is attached");
    }
}

TEST_F(CliProgram, ACardThatDoesNotOpenIsAnInitializeError)
{
    const std::vector<std::vector<std::string>> commands = {
        {"info", "--card", "sim-ports", "--io-address", "300"},
        {"capture", "--card", "sim-ports", "--io-address", "0x300", "--frames", "1"},
        {"send", "--card", "sim-ports", "--io-address", "300h", "--slave", "1F1"},
    };
    for (const auto &args : commands) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("Korvex Initialize Error!!"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliProgram, ABadScenarioNamesItsFileAndLine)
{
    const fs::path scenario = dir_ / "bad.scn";
    std::ofstream(scenario) << "# a scenario with a mistake on its second line\n"
                               "no-such-statement 1 2 3\n";
    const Result r = run({"capture", "--card", "sim", "--scenario", scenario, "--frames", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(scenario.string() + ":2:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Korvex Initialize Error!!"), std::string::npos) << r.err;
}

TEST_F(CliProgram, BadArgumentsAreRefusedBeforeTheCardOpens)
{
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"capture", "--frames", "0"}, "--frames: '0' is not a whole number from 1"},
        {{"capture", "--frames", "ten"}, "--frames: 'ten'"},
        {{"capture", "--seconds", "-1"}, "--seconds: '-1'"},
        {{"capture", "--mode", "3"}, "--mode: '3' is not a whole number from 0 to 2"},
        {{"capture", "--output", "run.doc"}, "--output: 'run.doc' does not end in .ie2"},
        {{"capture", "--colour"}, "unknown option '--colour'"},
        {{"info", "--io-address", "3G0"}, "--io-address: '3G0' is not a hexadecimal number"},
        {{"info", "--card", "simulated"}, "--card: 'simulated' is not one of"},
        {{"send", "--data", "01"}, "--slave is required"},
        {{"send", "--slave", "1000"}, "--slave: '1000' is not a hexadecimal number from 0 to FFF"},
        {{"send", "--slave", "1F1", "--data", "01 123"}, "--data: '01 123'"},
        {{"send", "--slave", "1F1", "--control", "10"}, "--control: '10'"},
        {{"send", "--slave", "1F1", "--count", "-2"}, "--count: '-2'"},
        {{"convert", "a.ie2"}, "missing argument OUT"},
        {{"convert", "a.txt", "b.ie2"}, "IN: 'a.txt' does not end in .ie2 or .iel"},
        {{"convert", "a.csv", "b.ie2"}, "IN: 'a.csv' does not end in .ie2 or .iel"},
        {{"convert", "a.ie2", "b.json"}, "OUT: 'b.json' does not end in .ie2"},
        {{"capture", "--format", "xml"}, "--format: 'xml' is not one of text, csv, json"},
        {{"capture", "--fields", "seq,colour"}, "--fields: 'colour' is no field; the fields are seq, time,"},
        {{"show", "a.ie2", "--fields", "seq,,time"}, "--fields: an empty field name in 'seq,,time'"},
        {{"capture", "--output", "a.csv", "--fields", "seq"}, "--format and --fields are for the terminal"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
    };
    for (const Case &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Korvex"), std::string::npos) << r.err;
    }
}

TEST_F(CliProgram, HelpExplainsEveryOption)
{
    struct Case {
        const char *command;
        std::vector<const char *> options;
    };
    const Case cases[] = {
        {"info", {"--card", "--io-address"}},
        {"capture",
         {"--card", "--scenario", "--mode", "--io-address", "--frames", "--seconds",
          "--interval", "--output"}},
        {"send",
         {"--card", "--scenario", "--slave", "--broadcast", "--master", "--control", "--data",
          "--count", "--interval", "--capture"}},
        {"convert", {"IN", "OUT"}},
        {"show", {"FILE"}},
    };
    for (const Case &c : cases) {
        const Result r = run({c.command, "--help"});
        EXPECT_EQ(r.status, 0) << c.command;
        for (const char *option : c.options)
            EXPECT_NE(r.out.find(option), std::string::npos) << c.command << " " << option;
    }
}

// Columns on a terminal: every UTF-8 byte but a continuation byte starts a character.
std::size_t Columns(const std::string &line)
{
    return std::size_t(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TEST_F(CliProgram, EveryHelpFitsEightyColumnsAndNamesTheTimeUnit)
{
    const Result main = run({"--help"});
    ASSERT_EQ(main.status, 0);
    // The commands as the program's own help lists them: "  name   what it does".
    std::vector<std::string> commands;
    const std::regex commandLine(R"(^  ([a-z]+) +\S.*)");
    for (const std::string &line : Lines(main.out)) {
        std::smatch m;
        if (std::regex_match(line, m, commandLine))
            commands.push_back(m[1]);
    }
    ASSERT_GE(commands.size(), 6u) << main.out;
    std::vector<std::pair<std::string, std::string>> helps = {{"velmora-cli", main.out}};
    for (const std::string &command : commands) {
        const Result r = run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        helps.emplace_back(command, r.out);
    }
    for (const auto &[command, help] : helps) {
        for (const std::string &line : Lines(help))
            EXPECT_LE(Columns(line), 80u) << command << ": " << line;
    }
    // Where frames and their times are printed or stored, the unit is named.
    for (const auto &[command, help] : helps) {
        if (command == "velmora-cli" || command == "capture" || command == "show" ||
            command == "convert" || command == "send") {
            EXPECT_NE(help.find("µs"), std::string::npos) << command;
        }
    }

    const Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex(R"(^velmora-cli \(Velmora\) \d+\.\d+\n)")))
        << version.out;
}

TEST_F(CliProgram, CaptureAndShowPrintTheSameFramesInEveryFormat)
{
    const fs::path ie2 = dir_ / "run.ie2", csv = dir_ / "run.csv";
    const std::string errors = std::string(VELMORA_SCENARIO_DIR) + "/errors.scn";
    const std::vector<std::string> card = {"--card", "sim", "--scenario", errors, "--frames", "80"};
    auto capture = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"capture"};
        args.insert(args.end(), card.begin(), card.end());
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    };
    ASSERT_EQ(capture({"--output", ie2.string()}).status, 0);
    ASSERT_EQ(run({"convert", ie2, csv}).status, 0);
    const std::vector<std::vector<std::string>> formats = {
        {"--format", "csv"},
        {"--format", "json"},
        {"--format", "text", "--fields", "seq,time,master,data"},
        {"--format", "csv", "--fields", "data_marks,seq"},
    };
    for (const auto &format : formats) {
        SCOPED_TRACE(format.back());
        const Result live = capture(format);
        std::vector<std::string> showArgs = {"show", ie2.string()};
        showArgs.insert(showArgs.end(), format.begin(), format.end());
        const Result shown = run(showArgs);
        ASSERT_EQ(live.status, 0) << live.err;
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(live.out, shown.out);
    }

    // The CSV on the terminal is the CSV file, with the terminal's line ends.
    std::string csvShown = run({"show", ie2, "--format", "csv"}).out;
    std::string crlf;
    for (char c : csvShown)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ReadFile(csv), crlf);
    EXPECT_EQ(Lines(csvShown).size(), 81u);
    EXPECT_NE(csvShown.find(",a,"), std::string::npos) << "the errors bus marks some fields";

    // The chosen fields in text: the values of the frame text, separated by tabs.
    const auto text = Lines(run({"show", ie2}).out);
    const auto fields = Lines(run({"show", ie2, "--fields", "seq,time,broadcast"}).out);
    ASSERT_EQ(text.size(), fields.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(fields[i], std::to_string(std::stoul(text[i].substr(0, 5))) + "\t" +
                                 std::to_string(std::stoul(text[i].substr(6, 10))) + "\t" +
                                 text[i].substr(17, 1));
    }
    const auto json = Lines(run({"show", ie2, "--format", "json", "--fields", "seq,master"}).out);
    ASSERT_EQ(json.size(), text.size());
    EXPECT_EQ(json[0], R"({"seq":1,"master":"0x)" + text[0].substr(19, 3) + R"("})");

    // With a names file the names follow the fields, as text that may need quoting.
    const std::string namesFile = std::string(VELMORA_SCENARIO_DIR) + "/../names/scenarios.ini";
    const auto named = Lines(run({"show", ie2, "--format", "csv", "--fields", "master,slave",
                                  "--names", namesFile}).out);
    ASSERT_EQ(named.size(), 81u);
    EXPECT_EQ(named[0], "master,slave,master_name,slave_name,command");
    EXPECT_NE(std::find(named.begin(), named.end(), "0x190,0x440,Head unit,Amplifier,"), named.end());
    const auto namedJson = Lines(run({"show", ie2, "--format", "json", "--fields", "master",
                                      "--names", namesFile}).out);
    EXPECT_NE(std::find(namedJson.begin(), namedJson.end(),
                        R"({"master":"0x190","master_name":"Head unit","slave_name":"Amplifier","command":""})"),
              namedJson.end());

    // Written during the capture or converted after it, the pcapng file is the same.
    const fs::path live = dir_ / "live.pcapng", converted = dir_ / "converted.pcapng";
    ASSERT_EQ(capture({"--output", live.string()}).status, 0);
    ASSERT_EQ(run({"convert", ie2, converted}).status, 0);
    EXPECT_EQ(ReadFile(live), ReadFile(converted));
    EXPECT_GT(ReadFile(live).size(), 80u * 32u);
}

TEST_F(CliProgram, SendShowsItsOwnFramesOnTheBus)
{
    const Result r = run({"send", "--card", "sim", "--slave", "1F1", "--data", "01 02", "--count",
                          "3", "--interval", "100", "--capture"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The card sends from its own address 111; no unit 1F1 is on the default bus, so the
    // slave address is not acknowledged and each frame ends after its header.
    const std::regex own(R"(^\d{5} (\d{10}) 1 111 1F1.*)");
    std::vector<unsigned long> times;
    for (const std::string &line : Lines(r.out)) {
        EXPECT_TRUE(std::regex_match(line, kFrameLine)) << line;
        std::smatch m;
        if (std::regex_match(line, m, own))
            times.push_back(std::stoul(m[1]));
    }
    ASSERT_EQ(times.size(), 3u) << r.out;
    EXPECT_LT(times[0], times[1]);
    EXPECT_LT(times[1], times[2]);
}

TEST_F(CliProgram, SendWithoutCaptureWaitsForTheEndOfSending)
{
    const Result r = run({"send", "--card", "sim", "--slave", "440", "--control", "E",
                          "--count", "2", "--interval", "10"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliProgram, CaptureToATraceFileConvertsToATextLog)
{
    const fs::path ie2 = dir_ / "run.ie2", txt = dir_ / "run.txt";
    const Result capture = run({"capture", "--card", "sim", "--frames", "1000", "--output", ie2});
    ASSERT_EQ(capture.status, 0) << capture.err;
    const Result convert = run({"convert", ie2, txt});
    ASSERT_EQ(convert.status, 0) << convert.err;

    const std::string log = ReadFile(txt);
    auto lines = Lines(log);
    ASSERT_GE(lines.size(), 2u);
    // CR LF line ends and an empty line at the end.
    EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
    EXPECT_EQ(lines.front(), "  Seq   Time     B Ms  Sl  C Sz E Data\r");
    EXPECT_EQ(lines.back(), "\r");
    EXPECT_EQ(lines.size(), 1u + 1000u + 1u);
}

TEST_F(CliProgram, ShowPrintsASavedCaptureAsItWasCaptured)
{
    const fs::path ie2 = dir_ / "run.ie2", iel = dir_ / "run.iel";
    const Result terminal = run({"capture", "--card", "sim", "--frames", "200"});
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    ASSERT_EQ(run({"capture", "--card", "sim", "--frames", "200", "--output", ie2}).status, 0);
    const Result shown = run({"show", ie2});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, terminal.out);

    // The old trace file holds times below 1000000 only: the first second of the default
    // bus survives it unchanged, a longer capture is written with a warning.
    const Result shortCapture = run({"capture", "--card", "sim", "--frames", "15", "--output", iel});
    ASSERT_EQ(shortCapture.status, 0) << shortCapture.err;
    EXPECT_EQ(shortCapture.err, "");
    const Result old = run({"show", iel});
    ASSERT_EQ(old.status, 0) << old.err;
    const auto lines = Lines(terminal.out);
    std::string first15;
    for (std::size_t i = 0; i < 15; ++i)
        first15 += lines[i] + "\n";
    EXPECT_EQ(old.out, first15);

    const Result longConvert = run({"convert", ie2, iel});
    EXPECT_EQ(longConvert.status, 0) << longConvert.err;
    EXPECT_NE(longConvert.err.find("records do not fit"), std::string::npos) << longConvert.err;
}

TEST_F(CliProgram, FileCommandsReportFilesTheyCannotUse)
{
    const fs::path notTrace = dir_ / "plain.ie2";
    std::ofstream(notTrace) << "hello\r\n";
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"show", (dir_ / "missing.ie2").string()}, "File not found!!"},
        {{"show", notTrace.string()}, "Illegal format or Old format file!!"},
        {{"convert", notTrace.string(), (dir_ / "out.txt").string()}, "Illegal format or Old format file!!"},
        {{"convert", notTrace.string(), notTrace.string()}, "IN and OUT are the same file"},
        {{"capture", "--card", "sim", "--frames", "1", "--output", (dir_ / "no/such/dir/x.ie2").string()},
         "cannot create"},
    };
    for (const Case &c : cases) {
        const Result r = run(c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(CliProgram, AnOutputFileIsReplacedOnlyByACompleteOne)
{
    const fs::path target = dir_ / "keep.ie2", trace = dir_ / "in.ie2", bad = dir_ / "bad.scn";
    const std::string before = "TRC2\r\n\r\n";
    std::ofstream(bad) << "mode 9\n";
    // Long frames as fast as the card is read, and files that cannot grow beyond 20 KB.
    const std::string fast = "BRONDEL_SIM_CLOCK=free ";
    // The programs handle the limit themselves: nothing here ignores SIGXFSZ for them.
    signal(SIGXFSZ, SIG_DFL);
    const std::string fullDisk = "ulimit -f 40; ";
    const std::string busy = std::string(VELMORA_SCENARIO_DIR) + "/bench-32byte.scn";
    ASSERT_EQ(run({"capture", "--card", "sim", "--scenario", busy, "--frames", "2000", "--output",
                   trace.string()}, fast).status, 0);
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string shell;
        int status;
        const char *message;
    } cases[] = {
        {"a bad scenario", {"capture", "--card", "sim", "--scenario", bad.string(), "--output", target.string()},
         "", 1, "bad.scn:1: bus mode must be 0, 1 or 2"},
        {"no card", {"capture", "--card", "sim-ports", "--io-address", "300", "--output", target.string()},
         "", 1, "Korvex Initialize Error!!"},
        {"capture on a full disk", {"capture", "--card", "sim", "--scenario", busy, "--output", target.string()},
         fast + fullDisk, 4, "failed: File too large; the file is left as it was"},
        {"convert on a full disk", {"convert", trace.string(), target.string()}, fullDisk, 4,
         "failed: File too large; the file is left as it was"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(target, std::ios::binary) << before;
        const Result r = run(c.args, c.shell);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(target), before);
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"bad.scn", "in.ie2", "keep.ie2", "stderr", "stdout"}));
    }
    // Interrupted by its time limit, a capture is complete: it takes the file's place.
    const Result timed = run({"capture", "--card", "sim", "--seconds", "0.2", "--output", target.string()}, fast);
    EXPECT_EQ(timed.status, 0) << timed.err;
    EXPECT_TRUE(ReadFile(target).starts_with("TRC2\r\n0 0 0 00001 ")) << ReadFile(target).substr(0, 40);
}

TEST_F(CliProgram, InputsThatAreNoRegularFilesAreRefusedBeforeTheyBlockOrNeverEnd)
{
    // A named pipe that nobody writes would block each reader for ever; /dev/zero would
    // never end. Each command says so and ends at once.
    const fs::path pipe = dir_ / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const char *name : {"pipe.ie2", "pipe.iel", "pipe.trd", "pipe.frd", "pipe.bqm", "pipe.scn"})
        fs::create_symlink(pipe, dir_ / name);
    fs::create_symlink("/dev/zero", dir_ / "zero.iel");
    const auto at = [&](const char *name) { return (dir_ / name).string(); };
    const std::string out = at("out.ie2");
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"show", at("pipe.ie2")}, "Not a regular file (a named pipe)!!"},
        {{"show", at("zero.iel")}, "Not a regular file (a character device)!!"},
        {{"convert", at("pipe.iel"), out}, "Not a regular file (a named pipe)!!"},
        {{"convert", at("zero.iel"), out}, "Not a regular file (a character device)!!"},
        {{"capture", "--card", "sim", "--frames", "1", "--triggers", at("pipe.trd")}, "not a regular file (a named pipe)"},
        {{"capture", "--card", "sim", "--frames", "1", "--scenario", at("pipe.scn")}, "not a regular file (a named pipe)"},
        {{"capture", "--card", "sim", "--frames", "1", "--scenario", "/dev/zero"}, "not a regular file (a character device)"},
        {{"send", "--card", "sim", "--frames", at("pipe.frd"), "--slot", "A"}, "not a regular file (a named pipe)"},
        {{"macro", at("pipe.bqm"), "--card", "sim"}, "not a regular file (a named pipe)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // A reader that blocked would be stopped here, with the status 124.
        const Result r = run(c.args, "timeout 60 ");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.status, 124) << "blocked";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(out));

    // The stored settings and conditions: said, passed over, and the capture goes on.
    ASSERT_EQ(mkfifo((dir_ / "velmora.INI").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir_ / "velmora.trd").c_str(), 0600), 0);
    const Result r = run({"capture", "--card", "sim", "--frames", "1", "--conditions"}, "timeout 60 ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("velmora.INI: not a regular file (a named pipe)"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 1u);
}

TEST_F(CliProgram, ACaptureKilledWhileItWritesLeavesTheEarlierFileWholeAndNoLitter)
{
    const fs::path target = dir_ / "keep.ie2";
    const std::string before = "TRC2\r\n\r\n";
    std::ofstream(target, std::ios::binary) << before;
    setenv("BRONDEL_SIM_CLOCK", "free", 1);
    const pid_t pid = Spawn({VELMORA_CLI_PATH, "capture", "--card", "sim", "--output", target.string()}, 1,
                            (dir_ / "stdout").string());
    unsetenv("BRONDEL_SIM_CLOCK");
    ASSERT_GT(pid, 0);
    // The new file, open in the folder and already holding frames, is not yet in the folder.
    const auto writtenSoFar = [&] {
        std::error_code ec;
        for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            const std::string file = fs::read_symlink(fd.path(), ec).string();
            if (file.starts_with(dir_.string() + "/") && file != target.string() &&
                fs::file_size(fd.path(), ec) > 100000)
                return true;
        }
        return false;
    };
    WaitUntil(writtenSoFar, std::chrono::seconds(30));
    EXPECT_TRUE(writtenSoFar());
    kill(pid, SIGKILL);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw));
    EXPECT_EQ(ReadFile(target), before);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keep.ie2", "stdout"}));
}

TEST_F(CliProgram, SendWithNoOrEmptyDataSendsAFrameWithoutData)
{
    // Two frames: the first is on the bus well before the sending ends, whatever the load.
    for (const std::vector<std::string> &data : {std::vector<std::string>{}, {"--data", ""}}) {
        std::vector<std::string> args = {"send", "--card", "sim", "--slave", "440", "--count", "2",
                                         "--interval", "10", "--capture"};
        args.insert(args.end(), data.begin(), data.end());
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(" 1 111 440 F 00 "), std::string::npos) << r.out;
    }
}

TEST_F(CliProgram, CtrlCStopsACaptureCleanly)
{
    const std::string out = (dir_ / "stdout").string();
    const pid_t pid = Spawn({VELMORA_CLI_PATH, "capture", "--card", "sim"}, 1, out);
    ASSERT_GT(pid, 0);
    // Wait until five frames came, then interrupt.
    WaitUntil([&] { return Lines(ReadFile(out)).size() >= 5; }, std::chrono::seconds(30));
    const int raw = InterruptAndWait(pid);
    ASSERT_NE(raw, -1);
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const auto lines = Lines(ReadFile(out));
    ASSERT_GE(lines.size(), 5u);
    for (const std::string &line : lines)
        EXPECT_TRUE(std::regex_match(line, kFrameLine)) << line;
}

TEST_F(CliProgram, SecondsLimitTheCapture)
{
    // Frames as fast as the card is read: the capture is busy when its time is up.
    const auto start = std::chrono::steady_clock::now();
    const Result r = run({"capture", "--card", "sim", "--seconds", "0.5"}, "BRONDEL_SIM_CLOCK=free ");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(took, std::chrono::milliseconds(500));
    // Ended by the limit, not by anything else: far less than a run without one would take.
    EXPECT_LT(took, velmoratest::Scaled(std::chrono::seconds(60)));
    const auto lines = Lines(r.out);
    EXPECT_FALSE(lines.empty());
    for (const std::string &line : lines)
        EXPECT_TRUE(std::regex_match(line, kFrameLine)) << line;

    // The capture after a send ends on its own time limit too (a moment after the sending),
    // however busy the bus.
    const auto sendStart = std::chrono::steady_clock::now();
    const Result send = run({"send", "--card", "sim", "--slave", "440", "--count", "2", "--interval", "10",
                             "--capture"}, "BRONDEL_SIM_CLOCK=free ");
    EXPECT_LT(std::chrono::steady_clock::now() - sendStart, velmoratest::Scaled(std::chrono::seconds(15)));
    EXPECT_EQ(send.status, 0) << send.err;
    EXPECT_NE(send.out.find(" 1 111 440 F 00 "), std::string::npos);
}

// A reader at the other end of a pipe sees each frame while the capture goes on, not when it
// ends: two frames, then a quiet bus, on the real-time clock.
TEST_F(CliProgram, CaptureLinesReachAPipeWhileTheCaptureRuns)
{
    const fs::path scenario = dir_ / "two.scn";
    std::ofstream(scenario) << "raw\n"
                               "gap 300\n"
                               "field 0 1 00 1000\nfield 1 190 00 0000\nfield 2 440 00 1100\n"
                               "field 3 F 00 1110\nfield 4 1 00 1120\nfield 5 11 00 1130\n"
                               "field 5 00 20 1140\n"
                               "gap 10\n"
                               "field 0 1 00 3000\nfield 1 190 00 0000\nfield 2 440 00 3100\n"
                               "field 3 F 00 3110\nfield 4 1 00 3120\nfield 5 22 00 3130\n"
                               "field 5 00 20 3140\n"
                               "end\n";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::vector<std::string> args = {VELMORA_CLI_PATH, "capture", "--card", "sim", "--scenario",
                                     scenario.string(), "--seconds", "120"};
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("BRONDEL_SIM_CLOCK=", 0) != 0)
            env.emplace_back(*e);
    }
    env.emplace_back("BRONDEL_SIM_CLOCK=realtime");
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);

    std::string text;
    const auto giveUp = std::chrono::steady_clock::now() + velmoratest::Scaled(std::chrono::seconds(30));
    while (Lines(text).size() < 2 && std::chrono::steady_clock::now() < giveUp) {
        char buffer[512];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int raw = 0;
    EXPECT_EQ(waitpid(pid, &raw, WNOHANG), 0) << "the capture ended before its lines came";
    kill(pid, SIGINT);
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    close(pipeFds[0]);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_EQ(lines[0], "00001 0000000000 1 190 440 F 01 11 ");
    EXPECT_EQ(lines[1], "00002 0000008192 1 190 440 F 01 22 ");
}

}  // namespace
