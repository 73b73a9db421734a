// velmora-cli capture: monitors the bus and prints (or saves) every frame.

// Standard library
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

// Card library
#include "brondel.h"

// Program logic
#include "programoptions.h"

#include "capturerecorder.h"
#include "cardoptions.h"
#include "cardrunner.h"
#include "cardwaveforms.h"
#include "commands.h"
#include "monitoring.h"
#include "namesoption.h"
#include "optionparser.h"
#include "optionvalues.h"
#include "storedconditionsloader.h"
#include "terminalframesink.h"
#include "terminaloutput.h"
#include "tracefileformatchoice.h"
#include "tracefileframesink.h"

namespace velmora::cli {

namespace {

constexpr double kMaxSeconds = 31'536'000;  // a year
constexpr std::uint64_t kMaxFrames = 1'000'000'000'000ull;

struct CaptureSettings {
    CardOptions card;
    std::optional<std::uint64_t> frames;
    std::optional<double> seconds;
    TimeMode timeMode = TimeMode::Lapse;
    std::optional<std::string> output;
    TraceFileFormat outputFormat = TraceFileFormat::Data;
    bool storedConditions = false;
    std::optional<std::string> triggerFile;
    std::optional<NameTable> names;
    TerminalOutput terminal;
    std::optional<std::string> waveOut;  // the simulated bus's own waveform
};

OptionParser CaptureParser()
{
    std::vector<OptionDefinition> specs = CardOptionDefinitions(kWithScenario | kWithMode);
    specs.push_back({"frames", "N", "stop after N frames"});
    specs.push_back({"seconds", "S", "stop after S seconds (fractions allowed: 0.5)"});
    specs.push_back({"interval", "",
                     "show the time since the previous frame (Interval) instead of the\n"
                     "time since the first frame (Lapse)"});
    specs.push_back({"conditions", "",
                     "capture by the stored bus conditions, as the analyser does: the\n"
                     "external trigger, noise and event actions from the profile, the\n"
                     "trigger table from velmora.trd (both in the settings folder)"});
    specs.push_back({"triggers", "FILE",
                     "with --conditions (which it implies), the trigger table from this\n"
                     "trigger data file (.trd) instead of velmora.trd"});
    specs.push_back({"output", "FILE",
                     "write the frames to FILE instead of the terminal, in the format of its "
                     "extension: a trace data file (.ie2), an old trace file (.iel), a text "
                     "log (.txt), CSV (.csv) or pcapng for Wireshark (.pcapng)"});
    for (OptionDefinition &option : TerminalOutputOptionDefinitions())
        specs.push_back(std::move(option));
    specs.push_back({"wave-out", "FILE",
                     "with a simulated card: write the simulated bus's own waveform to FILE\n"
                     "(.vcd, .sr, .csv or .bin, by its extension), for a logic analyser's tools\n"
                     "or --card logic"});
    specs.push_back(NamesOptionDefinition(
        "append the unit and command names of this names file (docs/names.md) to each\n"
        "frame on the terminal; with --fields or csv or json as the values master_name,\n"
        "slave_name and command"));
    return OptionParser(
        "capture [--card CARD] [--scenario FILE] [--mode 0|1|2]\n"
        "                   [--io-address HEX] [--frames N] [--seconds S] [--interval]\n"
        "                   [--output FILE] [--conditions] [--triggers FILE.trd]\n"
        "                   [--format text|csv|json] [--fields F1,F2,..] [--names FILE]\n"
        "                   [--wave-out FILE] [--wave FILE|- [--wave-... options]]",
        "Opens the card, lets every frame pass, starts monitoring and prints one line per\n"
        "frame: sequence number (1 to 30000, then 1 again), time in µs (the card's timer,\n"
        "since the first frame), broadcast bit, master, slave, control, length and data,\n"
        "each followed by its error mark (p parity, a acknowledge, t timing); a\n"
        "highlighted frame ends in \" H\". --format and --fields choose other lines.\n"
        "With --conditions the stored event actions decide instead which frames pass\n"
        "(Monitor Start and Stop, Qualify) and which are highlighted, and the noise\n"
        "frame and external trigger are set as stored; nothing is written back.\n"
        "Stops after N frames, after S seconds or on Ctrl-C, whichever comes first. Card\n"
        "reports go to standard error; exit status 0 on success, 1 when the card fails, 2\n"
        "for bad arguments, 3 when a card report stopped the capture early, 4 when the\n"
        "output file or the trigger file failed.",
        std::move(specs));
}

bool ReadCaptureSettings(const ParsedOptions &parsed, CaptureSettings &out, std::string &error)
{
    if (!ReadCardOptions(parsed, out.card, error))
        return false;
    if (parsed.has("frames")) {
        std::uint64_t frames = 0;
        if (!ReadDecimalOption(parsed, "frames", 1, kMaxFrames, frames, error))
            return false;
        out.frames = frames;
    }
    if (!ReadSecondsOption(parsed, "seconds", kMaxSeconds, out.seconds, error))
        return false;
    if (parsed.has("interval"))
        out.timeMode = TimeMode::Interval;
    out.storedConditions = parsed.has("conditions") || parsed.has("triggers");
    if (const std::string *triggers = parsed.value("triggers"))
        out.triggerFile = *triggers;
    if (!ReadTerminalOutput(parsed, out.terminal, error))
        return false;
    if (const std::string *waveOut = parsed.value("wave-out")) {
        if (!IsSimulatedCard(EffectiveCard(out.card))) {
            error = "--wave-out writes the simulated bus's waveform: it needs --card sim or sim-ports";
            return false;
        }
        out.waveOut = *waveOut;
    }
    if (const std::string *output = parsed.value("output")) {
        if (parsed.has("format") || parsed.has("fields")) {
            error = "--format and --fields are for the terminal; --output writes the format of "
                    "its extension";
            return false;
        }
        auto format = TraceFormatOfPath(*output);
        if (!format) {
            error = "--output: " + UnknownTraceFormatMessage(*output);
            return false;
        }
        out.output = *output;
        out.outputFormat = *format;
    }
    // A trace file keeps the frames exactly as captured; names are for the terminal lines.
    if (out.output && parsed.has("names")) {
        error = "--names adds names to the terminal lines; it cannot go with --output";
        return false;
    }
    return true;
}

}  // namespace

int RunCapture(const Arguments &args)
{
    const OptionParser parser = CaptureParser();
    ParsedOptions parsed;
    if (const std::optional<int> status = ParseCommandArguments("capture", parser, args, parsed))
        return *status;
    std::string error;
    CaptureSettings settings;
    if (!ReadCaptureSettings(parsed, settings, error))
        return UsageError("capture", error);
    if (!LoadNamesOption("capture", parsed, settings.names))
        return kExitFileFailure;

    if (settings.triggerFile) {
        std::size_t skipped = 0;
        if (!CheckTriggerFile(*settings.triggerFile, error, skipped)) {
            std::fprintf(stderr, "velmora-cli capture: %s\n", error.c_str());
            return kExitFileFailure;
        }
        if (skipped > 0)
            std::fprintf(stderr,
                         "velmora-cli capture: warning: %zu %s of %s without a condition index 0 to 9 passed over\n",
                         skipped, skipped == 1 ? "line" : "lines", settings.triggerFile->c_str());
    }

    std::unique_ptr<FrameSink> sink;
    TraceFileFrameSink *fileSink = nullptr;
    if (settings.output) {
        auto file = std::make_unique<TraceFileFrameSink>(*settings.output, settings.outputFormat);
        if (!file->isOpen()) {
            std::fprintf(stderr, "velmora-cli capture: %s\n", file->error().c_str());
            return kExitFileFailure;
        }
        fileSink = file.get();
        sink = std::move(file);
    } else {
        sink = std::make_unique<TerminalFrameSink>(settings.terminal, stdout,
                                                   settings.names ? &*settings.names : nullptr);
    }
    CaptureRecorder recorder(*sink, settings.timeMode, settings.frames);

    if (settings.waveOut)
        setenv("BRONDEL_WAVE_OUT", settings.waveOut->c_str(), 1);
    CardRunner runner(settings.card);
    if (!runner.open())
        return kExitCardFailure;
    if (settings.storedConditions)
        HandOverStoredConditions(runner.session(), settings.triggerFile);
    const bool started = settings.storedConditions ? BQ_MonStart(runner.session()) != 0
                                                   : StartMonitoring(runner.session());
    if (!started) {
        std::fprintf(stderr, "velmora-cli capture: the card library refused Monitor Start\n");
        return kExitCardFailure;
    }
    const auto deadline = CardRunner::DeadlineAfter(settings.seconds);

    int status = kExitOk;
    bool sessionOver = false;
    // A waveform file's capture is over at its end.
    const auto handleUntil =
        LogicCardOpen() ? HandleNotificationsUntilWaveformEnds : HandleNotificationsUntil;
    handleUntil(runner, &recorder, deadline, [&](NotificationResult result) {
        switch (result) {
        case NotificationResult::Continue:
        case NotificationResult::SendingEnded:
            return true;
        case NotificationResult::LimitReached:
            return false;
        case NotificationResult::CaptureStopped:
            status = kExitCaptureCut;
            return false;
        case NotificationResult::SinkFailed:
            if (!sink->error().empty())
                status = kExitFileFailure;
            return false;
        case NotificationResult::Fatal:
            status = kExitCardFailure;
            sessionOver = true;
            return false;
        }
        return false;
    });
    if (!sessionOver)
        BQ_MonStop(runner.session());
    PrintWaveReport("capture");
    if (settings.waveOut && !FinishBusWaveform("capture", *settings.waveOut))
        status = kExitFileFailure;
    runner.close();
    if (!sink->finish() && !sink->error().empty())
        status = kExitFileFailure;
    if (fileSink && !fileSink->warning().empty())
        std::fprintf(stderr, "velmora-cli capture: warning: %s\n", fileSink->warning().c_str());
    if (!sink->error().empty())
        std::fprintf(stderr, "velmora-cli capture: %s\n", sink->error().c_str());
    else if (settings.output)
        std::printf("%llu frames written to %s\n",
                    static_cast<unsigned long long>(recorder.frames()), settings.output->c_str());
    return status;
}

}  // namespace velmora::cli
