// velmora-cli stats: the statistics of a trace file, or of a capture from the card, as the
// Statistics window shows them: the totals and one row per master → slave pair.

// Standard library
#include <cstdio>
#include <optional>
#include <string>

// Card library
#include "brondel.h"

// Statistics
#include "busstatistics.h"
#include "statisticstable.h"

// Trace files
#include "tracerecordsink.h"

#include "capturerecorder.h"
#include "cardoptions.h"
#include "cardrunner.h"
#include "commands.h"
#include "monitoring.h"
#include "namesoption.h"
#include "optionparser.h"
#include "optionvalues.h"
#include "tracefileloader.h"

namespace velmora::cli {

namespace {

constexpr double kMaxSeconds = 31'536'000;  // a year
constexpr std::uint64_t kMaxFrames = 1'000'000'000'000ull;

OptionParser StatsParser()
{
    std::vector<OptionDefinition> specs = CardOptionDefinitions(kWithScenario | kWithMode);
    specs.push_back({"seconds", "S", "with --card: capture for S seconds (fractions allowed)"});
    specs.push_back({"frames", "N", "with --card: capture N frames"});
    specs.push_back({"interval", "",
                     "the file's times are the time since the previous frame\n"
                     "(Interval); default: read from the times themselves"});
    specs.push_back({"lapse", "", "the file's times are the time since the first frame (Lapse)"});
    specs.push_back(NamesOptionDefinition(
        "show the unit names of this names file (docs/names.md) in\n"
        "the table"));
    specs.push_back({"json", "", "print one JSON object instead of the table"});
    return OptionParser(
        "stats FILE [--mode 0|1|2] [--interval|--lapse] [--names FILE] [--json]\n"
        "       velmora-cli stats --card CARD [--scenario FILE] [--mode 0|1|2]\n"
        "                 [--io-address HEX] [--seconds S] [--frames N] [--names FILE]\n"
        "                 [--json]",
        "Prints the statistics of the trace FILE (.ie2 or .iel), or of a capture from the\n"
        "card that lets every frame pass and runs for S seconds, N frames or until Ctrl-C:\n"
        "frames, frames/s, bus load (the busy time from each frame's field timing in the\n"
        "card's mode, --mode, default 1) and frames with parity, acknowledge and timing\n"
        "errors, then one row per master -> slave pair: frames, frames/s, data bytes, first\n"
        "and last time (s), errors by kind, smallest and largest time between two frames\n"
        "(ms); --json gives every time in microseconds (µs), the card timer's unit. Exit\n"
        "status 0 on success, 1 when the card fails, 2 for bad arguments, 3 when a card\n"
        "report stopped the capture early, 4 when a file could not be read.",
        std::move(specs), {"[FILE]"});
}

// Hands each captured frame, numbered as the trace numbers it, to the statistics.
class StatisticsFrameSink final : public FrameSink {
public:
    explicit StatisticsFrameSink(BusStatistics &statistics) : statistics_(statistics) {}
    bool add(const FrameRecord &record) override
    {
        statistics_.add(record);
        return true;
    }
    bool finish() override { return true; }
    const std::string &error() const override { return error_; }

private:
    BusStatistics &statistics_;
    std::string error_;
};

// The records of a file into statistics of both time modes at once, and the guess of which
// the file holds, so the file is read once.
class StatisticsRecordSink final : public TraceRecordSink {
public:
    StatisticsRecordSink(BusStatistics &lapse, BusStatistics &interval)
        : lapse_(lapse), interval_(interval) {}
    void clearRecords() override {}
    void appendRecord(const FrameRecord &record) override
    {
        lapse_.add(record);
        interval_.add(record);
        guess_.add(record.time);
    }
    TimeMode guessedMode() const { return guess_.mode(); }

private:
    BusStatistics &lapse_;
    BusStatistics &interval_;
    TimeModeGuess guess_;
};

int Print(const BusStatistics &statistics, const std::optional<NameTable> &names, bool json)
{
    const NameTable *table = names ? &*names : nullptr;
    const std::string text = json ? StatisticsJson(statistics, table) : StatisticsText(statistics, table);
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) == EOF) {
        std::perror("velmora-cli stats: cannot write the statistics");
        return kExitFileFailure;
    }
    return kExitOk;
}

int StatsOfFile(const std::string &path, const ParsedOptions &parsed, int mode,
                const std::optional<NameTable> &names)
{
    BusStatistics lapse(mode);
    BusStatistics interval(mode);
    lapse.reset(TimeMode::Lapse);
    interval.reset(TimeMode::Interval);
    StatisticsRecordSink sink(lapse, interval);
    std::size_t skipped = 0;
    std::string error;
    if (!LoadTraceFile(path, sink, skipped, error)) {
        std::fprintf(stderr, "velmora-cli stats: %s\n", error.c_str());
        return kExitFileFailure;
    }
    if (skipped > 0)
        std::fprintf(stderr, "velmora-cli stats: %zu line(s) of '%s' held no record\n", skipped,
                     path.c_str());
    const TimeMode timeMode = parsed.has("interval") ? TimeMode::Interval
                              : parsed.has("lapse")  ? TimeMode::Lapse
                                                     : sink.guessedMode();
    return Print(timeMode == TimeMode::Interval ? interval : lapse, names, parsed.has("json"));
}

int StatsOfCard(const ParsedOptions &parsed, const CardOptions &card,
                const std::optional<NameTable> &names)
{
    std::string error;
    std::optional<double> seconds;
    std::optional<std::uint64_t> frames;
    if (!ReadSecondsOption(parsed, "seconds", kMaxSeconds, seconds, error))
        return UsageError("stats", error);
    if (parsed.has("frames")) {
        std::uint64_t n = 0;
        if (!ReadDecimalOption(parsed, "frames", 1, kMaxFrames, n, error))
            return UsageError("stats", error);
        frames = n;
    }
    BusStatistics statistics(card.mode);
    statistics.reset(TimeMode::Lapse);
    StatisticsFrameSink sink(statistics);
    CaptureRecorder recorder(sink, TimeMode::Lapse, frames);
    CardRunner runner(card);
    if (!runner.open())
        return kExitCardFailure;
    if (!StartMonitoring(runner.session())) {
        std::fprintf(stderr, "velmora-cli stats: the card library refused Monitor Start\n");
        return kExitCardFailure;
    }
    if (!seconds && !frames)
        std::fprintf(stderr, "velmora-cli stats: capturing until Ctrl-C\n");
    int status = kExitOk;
    bool sessionOver = false;
    HandleNotificationsUntil(runner, &recorder, CardRunner::DeadlineAfter(seconds),
                             [&](NotificationResult result) {
                                 switch (result) {
                                 case NotificationResult::Continue:
                                 case NotificationResult::SendingEnded:
                                     return true;
                                 case NotificationResult::CaptureStopped:
                                     status = kExitCaptureCut;
                                     return false;
                                 case NotificationResult::Fatal:
                                     status = kExitCardFailure;
                                     sessionOver = true;
                                     return false;
                                 case NotificationResult::LimitReached:
                                 case NotificationResult::SinkFailed:
                                     return false;
                                 }
                                 return false;
                             });
    if (!sessionOver)
        BQ_MonStop(runner.session());
    runner.close();
    const int printed = Print(statistics, names, parsed.has("json"));
    return status != kExitOk ? status : printed;
}

}  // namespace

int RunStats(const Arguments &args)
{
    const OptionParser parser = StatsParser();
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("stats", parser, args, parsed))
        return *status;
    std::string error;
    CardOptions card;
    if (!ReadCardOptions(parsed, card, error))
        return UsageError("stats", error);
    const bool fromFile = !parsed.positional().empty();
    if (fromFile == parsed.has("card"))
        return UsageError("stats", fromFile ? "give a trace FILE or --card, not both"
                                            : "give a trace FILE or --card CARD");
    static constexpr const char *kCardOnly[] = {"scenario", "io-address", "seconds", "frames"};
    static constexpr const char *kFileOnly[] = {"interval", "lapse"};
    for (const char *option : kCardOnly) {
        if (fromFile && parsed.has(option))
            return UsageError("stats", std::string("--") + option + " goes with --card only");
    }
    for (const char *option : kFileOnly) {
        if (!fromFile && parsed.has(option))
            return UsageError("stats", std::string("--") + option + " goes with a trace FILE only");
    }
    if (parsed.has("interval") && parsed.has("lapse"))
        return UsageError("stats", "--interval and --lapse exclude each other");
    std::optional<NameTable> names;
    if (!LoadNamesOption("stats", parsed, names))
        return kExitFileFailure;
    return fromFile ? StatsOfFile(parsed.positional()[0], parsed, card.mode, names)
                    : StatsOfCard(parsed, card, names);
}

}  // namespace velmora::cli
