// velmora-cli stats, and the names that capture, show and stats take with --names, run as a
// user runs them on the deterministic simulated card; the JSON goes to Python's json module.

#include <gtest/gtest.h>

// Standard library
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/cliprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora::clitest;

const std::string kScenarioNames = std::string(VELMORA_SOURCE_DIR) + "/names/scenarios.ini";

class CliStats : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-cli-stats-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("VELMORA_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result run(const std::vector<std::string> &args, const std::string &after = "") const
    {
        std::string command = Quote(VELMORA_CLI_PATH);
        for (const std::string &arg : args)
            command += ' ' + Quote(arg);
        return RunCommand(command + after, dir_);
    }
    // A capture of the default bus saved as a trace data file.
    fs::path capture(const char *name, int frames, bool interval = false) const
    {
        const fs::path path = dir_ / name;
        std::vector<std::string> args = {"capture", "--card", "sim", "--frames", std::to_string(frames),
                                         "--output", path.string()};
        if (interval)
            args.push_back("--interval");
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }

    fs::path dir_;
};

TEST_F(CliStats, CountsEveryFrameOnceAndReadsIntervalTracesAsLapseOnes)
{
    const fs::path lapse = capture("lapse.ie2", 300);
    const fs::path interval = capture("interval.ie2", 300, true);
    const Result text = run({"stats", lapse.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("300 frames in ", 0), 0u) << text.out;
    // The rows' frames add up to the total.
    std::smatch m;
    const std::regex row(R"(^([0-9A-F]{3})\s+([0-9A-F]{3})\s+(\d+)\s)");
    unsigned long sum = 0;
    for (const std::string &line : Lines(text.out)) {
        if (std::regex_search(line, m, row))
            sum += std::stoul(m[3]);
    }
    EXPECT_EQ(sum, 300u) << text.out;

    // The JSON is what Python reads; the Interval trace gives the same statistics.
    const std::string check =
        " --json | python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "assert d[\"frames\"]==300 and sum(p[\"frames\"] for p in d[\"pairs\"])==300; "
        "print(json.dumps(d, sort_keys=True))'";
    const Result fromLapse = run({"stats", lapse.string()}, check);
    const Result fromInterval = run({"stats", interval.string()}, check);
    ASSERT_EQ(fromLapse.status, 0) << fromLapse.err;
    ASSERT_EQ(fromInterval.status, 0) << fromInterval.err;
    EXPECT_EQ(fromLapse.out, fromInterval.out);
    // Told that the Interval times are Lapse ones, the statistics differ.
    const Result forced = run({"stats", interval.string(), "--lapse"}, check);
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out, fromLapse.out);
}

TEST_F(CliStats, StatisticsOfACaptureFromTheCard)
{
    const Result r = run({"stats", "--card", "sim", "--frames", "200", "--names", kScenarioNames},
                         " --json | python3 -c 'import json,sys; d=json.load(sys.stdin); "
                         "print(d[\"frames\"], d[\"mode\"], "
                         "sorted({p[\"masterName\"] for p in d[\"pairs\"] if p[\"masterName\"]}))'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 6), "200 1 ") << r.out;
    EXPECT_NE(r.out.find("'Head unit'"), std::string::npos) << r.out;
    // The table with names in its last column.
    const Result table = run({"stats", "--card", "sim", "--frames", "50", "--names", kScenarioNames});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("(mode 1)"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Names\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Display \xE2\x86\x92 All units"), std::string::npos) << table.out;
}

TEST_F(CliStats, NamesFollowTheFrameTextWhichStaysAsItWas)
{
    const fs::path trace = capture("run.ie2", 120);
    const Result plain = run({"show", trace.string()});
    const Result named = run({"show", trace.string(), "--names", kScenarioNames});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err, "");
    const auto plainLines = Lines(plain.out);
    const auto namedLines = Lines(named.out);
    ASSERT_EQ(plainLines.size(), namedLines.size());
    std::size_t withNames = 0;
    for (std::size_t i = 0; i < plainLines.size(); ++i) {
        ASSERT_EQ(namedLines[i].substr(0, plainLines[i].size()), plainLines[i]);
        const std::string rest = namedLines[i].substr(plainLines[i].size());
        if (!rest.empty()) {
            EXPECT_TRUE(std::regex_match(rest, std::regex("  \\S.* \xE2\x86\x92 .*"))) << rest;
            ++withNames;
        }
    }
    EXPECT_GT(withNames, plainLines.size() / 2);
    EXPECT_NE(named.out.find("Gateway \xE2\x86\x92 Display: Gateway status"), std::string::npos);

    // The same lines from the card.
    const Result captured = run({"capture", "--card", "sim", "--frames", "120", "--names", kScenarioNames});
    ASSERT_EQ(captured.status, 0) << captured.err;
    EXPECT_EQ(captured.out, named.out);
}

TEST_F(CliStats, BadNamesFilesAreReportedAndRefused)
{
    const fs::path trace = capture("run.ie2", 20);
    const fs::path someBad = dir_ / "some-bad.ini";
    std::ofstream(someBad) << "[units]\n1C6 = Gateway\nnot an entry\n110 = \n[commands 110]\n31 = Status\n";
    const Result r = run({"show", trace.string(), "--names", someBad.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: " + someBad.string() + ":3: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(someBad.string() + ":4: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Gateway \xE2\x86\x92 110: Status"), std::string::npos) << r.out;

    const fs::path huge = dir_ / "huge.ini";
    std::ofstream(huge) << "[units]\n110 = Display\n";
    fs::resize_file(huge, 100u << 20);
    const fs::path binary = dir_ / "binary.ini";
    std::ofstream(binary, std::ios::binary) << std::string("[units]\n110 = \0\x01\x02", 15);
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"show", trace.string(), "--names", huge.string()}, "larger than 1 MiB"},
        {{"stats", trace.string(), "--names", binary.string()}, "NUL bytes"},
        {{"capture", "--card", "sim", "--frames", "1", "--names", (dir_ / "none.ini").string()}, "cannot be opened"},
    };
    for (const Case &c : cases) {
        const Result refused = run(c.args);
        EXPECT_EQ(refused.status, 4) << c.message;
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    }
}

TEST_F(CliStats, ArgumentsThatDoNotGoTogetherAreRefused)
{
    const fs::path trace = capture("run.ie2", 5);
    const std::vector<std::string> cases[] = {
        {"stats"},
        {"stats", trace.string(), "--card", "sim"},
        {"stats", trace.string(), "--seconds", "1"},
        {"stats", "--card", "sim", "--interval"},
        {"stats", trace.string(), "--interval", "--lapse"},
        {"stats", trace.string(), "--mode", "3"},
        {"capture", "--card", "sim", "--names", kScenarioNames, "--output", (dir_ / "x.ie2").string()},
    };
    for (const auto &args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.size() << ": " << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "x.ie2"));
}

}  // namespace
